// The make command: the whole stats file of the identified build.
#pragma once

#include <string>

#include "base/console.h"
#include "run_state.h"

namespace torvane {

// Appends the complete stats file, with LF line ends, to `out`.
void renderStatsFile(const RunState& state, std::string& out);

// Writes the stats file to `path` (CR LF line ends on every platform) with its
// progress and error messages. A path that names the executable or one of the
// build's description files is refused. False when the file could not be
// written whole.
bool dumpStats(const char* path, const char* executablePath, const RunState& state,
               Console& console);

}  // namespace torvane
