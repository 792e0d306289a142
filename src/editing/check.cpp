#include "editing/check.h"

#include <cstdint>
#include <vector>

#include "editing/change_list.h"
#include "statsfile/patch_reader.h"

namespace torvane {

namespace {

// The read of a patch up to its save, then check's report instead of the save.
template <typename Read>
bool checkAfter(Read read, RunState& state, Console& console) {
  ConstBytes image = state.image.bytes();
  const std::vector<uint8_t> loaded(image.begin(), image.end());
  if (!read()) return false;
  console.print(changeReport(listChanges(state.version, loaded, state.image.bytes())));
  return true;
}

}  // namespace

bool checkStatsFile(const char* textPath, RunState& state, Console& console) {
  return checkAfter([&] { return readStatsFile(textPath, state, console); }, state, console);
}

bool checkStatsFileBytes(std::string_view bytes, RunState& state, Console& console) {
  return checkAfter([&] { return applyStatsFileBytes(bytes, state, console); }, state, console);
}

}  // namespace torvane
