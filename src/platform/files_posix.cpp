// Replacing a file safely on POSIX systems.
#ifndef _WIN32
#include "platform/files.h"

namespace torvane {

bool prepareReplacement(const char*, FileReplacement&, const FaultPlan&) { return false; }
bool commitReplacement(FileReplacement&, std::span<const uint8_t>) { return false; }
void abandonReplacement(FileReplacement&) {}

}  // namespace torvane
#endif
