// The check command: the dry run of the patch.
#pragma once

#include <string_view>
#include <vector>

#include "editing/change_list.h"

#include "base/console.h"
#include "run_state.h"
#include "statsfile/name_saving.h"

namespace torvane {

// Everything the patch does before its save (readStatsFile), then the report
// of every value that the save would change (editing/change_list.h) instead
// of the save. Nothing is written. False when the patch would fail before its
// save.
bool checkStatsFile(const char* textPath, RunState& state, Console& console);

// The same for a stats file's bytes held in memory (a file that could be read
// only once), in any encoding patch reads.
bool checkStatsFileBytes(std::string_view bytes, RunState& state, Console& console);

// With --names: the strings the edited description tables change, settled
// as the save settles them (warnings included), as ItemText changes in file
// order. Without: none.
std::vector<Change> listNameChanges(RunState& state, Console& console);

// A saved string as check's change line tells it.
Change itemTextChange(NameChange name);

// check's report of `loaded` against the image now, with the name changes.
std::string checkReport(ConstBytes loaded, RunState& state, Console& console);

}  // namespace torvane
