#include "statsfile/patch_reader.h"

namespace torvane {

ParseOutcome parseStatsText(std::string_view, RunState&, Console&) { return ParseOutcome::Failed; }

bool applyStatsFile(const char*, const char*, RunState&, Console&) { return false; }

}  // namespace torvane
