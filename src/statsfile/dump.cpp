#include "statsfile/dump.h"

namespace torvane {

void renderStatsFile(const RunState&, std::string&) {}

bool dumpStats(const char* path, const RunState& state, Console& console) {
  (void)path;
  (void)state;
  console.print("\nDumping weapon stats...");
  return false;
}

}  // namespace torvane
