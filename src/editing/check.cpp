/*
 * Runs the read half of a patch and then prints a report of differences where the save would have
 * come. The image bytes are copied before the read, so the edited image can be compared with them
 * afterwards, and the name changes from the description tables are merged into that list. Both
 * entry points differ in their source alone, a path or bytes in memory, and share checkAfter for
 * the order of steps.
 */
#include "editing/check.h"

#include <cstdint>
#include <vector>

#include "editing/change_list.h"
#include "statsfile/name_saving.h"
#include "statsfile/patch_reader.h"
#include "statsfile/stats_layout.h"

namespace torvane {

namespace {

// The read of a patch up to its save, then check's report instead of the save.
template <typename Read>
bool checkAfter(Read read, RunState& state, Console& console) {
  ConstBytes image = state.image.bytes();
  // A real copy is needed: the read edits the image behind this view, so comparing against the
  // view would find no changes.
  const std::vector<uint8_t> loaded(image.begin(), image.end());
  if (!read()) return false;
  console.print(checkReport(loaded, state, console));
  return true;
}

}  // namespace

std::vector<Change> listNameChanges(RunState& state, Console& console) {
  std::vector<Change> changes;
  if (!state.nameSaving.saves) return changes;
  for (NameChange& name : settleNameChanges(state, console))
    changes.push_back(itemTextChange(std::move(name)));
  return changes;
}

Change itemTextChange(NameChange name) {
  Change change;
  change.kind = ChangeKind::ItemText;
  change.keyword = kItemKeyword;
  change.row = name.item;
  change.column = name.column;
  change.heading = name.heading;
  change.oldText = std::move(name.oldText);
  change.newText = std::move(name.newText);
  return change;
}

std::string checkReport(ConstBytes loaded, RunState& state, Console& console) {
  std::vector<Change> changes = listChanges(state.version, loaded, state.image.bytes());
  mergeItemTextChanges(changes, listNameChanges(state, console));
  return changeReport(changes);
}

bool checkStatsFile(const char* textPath, RunState& state, Console& console) {
  return checkAfter([&] { return readStatsFile(textPath, state, console); }, state, console);
}

bool checkStatsFileBytes(std::string_view bytes, RunState& state, Console& console) {
  return checkAfter([&] { return applyStatsFileBytes(bytes, state, console); }, state, console);
}

}  // namespace torvane
