#include "editing/check.h"

#include <cstdint>
#include <vector>

#include "editing/change_list.h"
#include "statsfile/patch_reader.h"

namespace torvane {

bool checkStatsFile(const char* textPath, RunState& state, Console& console) {
  ConstBytes image = state.image.bytes();
  const std::vector<uint8_t> loaded(image.begin(), image.end());
  if (!readStatsFile(textPath, state, console)) return false;
  console.print(changeReport(listChanges(state.version, loaded, state.image.bytes())));
  return true;
}

}  // namespace torvane
