// Editing a build's stats in memory: cell edits and imported stats files over
// the executable as it was opened. Every state is what `patch --names` makes of
// a stats file: the edited cells go into the stats text of the state they were
// made in, and the one patch reader and attachment rebuild turn that text into
// the image and the description tables, so saving writes exactly what
// `patch --names` of that file writes. An imported file's names are read as
// plain `patch` reads them: they change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editing/change_list.h"
#include "editing/stats_cells.h"
#include "run_state.h"
#include "statsfile/name_saving.h"
#include "statsfile/patch_reader.h"

namespace torvane {

// An image taken as the starting point of edits: the opened executable, or
// the result of an import.
struct EditBase {
  ExecutableImage image;  // empty for the first base: that is `opened.image`
  StatsSheet sheet;
  DescriptionTables descriptions;  // empty for the first base: `opened.descriptions`
};

struct StatsEditor {
  RunState opened;  // as loaded: image, descriptions; never changed
  GameCharset charset = GameCharset::Windows1252;
  std::vector<EditBase> bases;  // bases[0] is the opened image; each import adds one
  std::vector<CellEdit> edits;  // over the last base, differing from its sheet
  RunState current;             // the last base with the edits, names and descriptions too
  StatsSheet currentSheet;
  std::vector<CellRef> changedCells;  // the cells the last change of state changed
  RunState scratch;             // where the patch reader works
};

// Takes over a loaded run state (version, image, description tables).
void startEditing(StatsEditor& editor, RunState&& opened);

// The stats text of the last base with `edits` in place: the stats file
// `make` writes for the base, CR LF line ends, with the edited cells' texts.
std::string editedStatsText(const StatsEditor& editor, const std::vector<CellEdit>& edits);

// The stats text of `sheet` with `edits` in place: what the editors of any
// front end hand to the patch reader.
std::string statsTextWithEdits(const StatsSheet& sheet, const std::vector<CellEdit>& edits);

enum class EditOutcome {
  Applied,
  Refused,  // an edit names no editable cell or a text its cell refuses
  Failed,   // the patch reader failed on the text; nothing changed
};

struct EditResult {
  EditOutcome outcome = EditOutcome::Applied;
  std::string messages;  // what the patch reader and the rebuild printed
  // Cells that setEdits set because they lie on the bytes of an edited cell
  // (in some builds two item class cells do), each given the value of those
  // bytes; a cell that was edited too is among them when a later edit on its
  // bytes gave it another value.
  std::vector<CellRef> sharedCells;
  NameComparison itemNames;  // an import's item names against the game's
  StatsFileFindings statsFile;  // what an imported file tells of itself
};

// Replaces the edits over the last base. Every item class cell on the bytes
// of an edited cell is set too, to the value those bytes take (the later
// edit's where two meet, see sharedByteEdits), so that the state holds each
// edit. Edits equal to the base's cell are then dropped; with none left the
// state is the base itself. Every call that changes the state sets
// changedCells.
EditResult setEdits(StatsEditor& editor, std::vector<CellEdit> edits);

// Reads a stats file (any layout and encoding patch reads) over the current
// state, as a patch of the current executable would, and makes the result the
// new base with no edits. A failing file changes nothing.
EditResult importStatsText(StatsEditor& editor, std::string_view text);

// Drops the last import and makes `edits` the edits over the base before it.
EditResult dropLastImport(StatsEditor& editor, std::vector<CellEdit> edits);

// The stats file `make` would write for the current state, CR LF line ends.
std::string currentStatsFile(const StatsEditor& editor);

// Every value the current state changes in the opened executable and
// description files, as `check --names` lists it.
std::vector<Change> currentChanges(const StatsEditor& editor);

// The names and descriptions whose text differs from the opened files'.
std::vector<NameChange> currentNameChanges(const StatsEditor& editor);

// What was typed (UTF-8) for a cell, checked as checkCellEntry checks it, and
// a name or description also as the save of names judges it: a new text over
// a string stored with wide characters is refused.
CellEntry checkEditorEntry(const StatsEditor& editor, int32_t row, int32_t column,
                           std::string_view typed);

// The changes that a patch of the opened executable's own stats file makes:
// its weapon attachment table rewritten from the flags (entries no item can
// use dropped, the same pairs in the rebuild's order). Every state made by
// an edit or an import holds them, as every save does; no edit made them.
std::vector<Change> rebuildChanges(StatsEditor& editor);

// The edit that takes a change back: its cell set to what the opened
// executable's stats file holds there. Nothing for the changes that no cell
// takes back (a pair that names no attachment kind or no weapon, and a new
// order of the same pairs).
struct UndoingEdit {
  bool exists = false;
  CellEdit edit;
};
UndoingEdit undoingEdit(const StatsEditor& editor, const Change& change);


}  // namespace torvane
