/*
 * Keeps an editing session on one opened game and turns cell edits into a patched image. The
 * opened state stays as it was, the current state shows the edits, and the scratch state is where
 * each patch run happens before its result is swapped in. Edits always start from the last base,
 * which is the opened game or the state after the latest imported stats file, so a new list of
 * edits replaces the old one. Cells whose text changes are gathered in changedCells for the
 * caller. startEditing must run first, because the other functions read the bases and sheets it
 * sets up.
 */
#include "editing/stats_editor.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "editing/check.h"
#include "editing/stats_text.h"
#include "image/weapon_attachments.h"
#include "statsfile/dump.h"
#include "statsfile/name_saving.h"
#include "statsfile/stats_layout.h"

namespace torvane {

namespace {

ExecutableImage copyOf(const ExecutableImage& image) {
  ExecutableImage copy;
  copyImage(image, copy);
  return copy;
}

// The image edits start from: the opened one until a stats file was imported.
const ExecutableImage& lastBaseImage(const StatsEditor& editor) {
  // The first base carries only a sheet, as startEditing leaves its image and descriptions empty.
  // With one base, the image has to come from the opened state.
  return editor.bases.size() == 1 ? editor.opened.image : editor.bases.back().image;
}

// The names and descriptions edits start from: the opened ones until a
// stats file was imported over edits of them.
const DescriptionTables& lastBaseDescriptions(const StatsEditor& editor) {
  return editor.bases.size() == 1 ? editor.opened.descriptions : editor.bases.back().descriptions;
}

void copyTables(const DescriptionTables& from, DescriptionTables& to) {
  copyDescriptionTable(from.items, to.items);
  copyDescriptionTable(from.shop, to.shop);
}

// The scratch state set to `image` and `descriptions` with empty buckets, as
// a patch run starts.
void prepareScratch(StatsEditor& editor, const ExecutableImage& image,
                    const DescriptionTables& descriptions) {
  // The scratch may still hold a former current image from a swap, or the remains of a run that
  // failed, so what a run starts from is set anew here.
  RunState& scratch = editor.scratch;
  scratch.version = editor.opened.version;
  copyImage(image, scratch.image);
  copyTables(descriptions, scratch.descriptions);
  scratch.buckets = AttachmentBuckets{};
  // Saving of names is off unless the caller turns it on afterwards, as patchInScratch does. An
  // import leaves it off.
  scratch.nameSaving.saves = false;
  scratch.nameSaving.refused.reset();
}

// What `patch --names` does with `text` over `image` and `descriptions`,
// short of saving: true when the scratch state holds the result, its names
// and descriptions settled against the files as opened, as the save settles
// them.
bool patchInScratch(StatsEditor& editor, const ExecutableImage& image,
                    const DescriptionTables& descriptions, std::string_view text,
                    Console& console) {
  // This must come before saves is set, because it switches saving off again.
  prepareScratch(editor, image, descriptions);
  RunState& scratch = editor.scratch;
  scratch.nameSaving.saves = true;
  // The names to settle against are those of the opened files, even when the run itself starts
  // from the descriptions of a later base.
  copyTables(editor.opened.descriptions, scratch.nameSaving.asLoaded);
  // On failure the scratch may be half patched, so callers must not take it as the current state.
  if (!applyStatsText(text, scratch, console)) return false;
  settleNameChanges(scratch, console);
  return true;
}

// The current state becomes the scratch's image (and its names, with them).
void takeScratchAsCurrent(StatsEditor& editor, bool withNames) {
  // Swapping avoids a copy and leaves the old current image in the scratch, where the next
  // prepareScratch overwrites it. The sheet is updated after the swap, since it compares its old
  // cells with the new image.
  std::swap(editor.current.image, editor.scratch.image);
  updateStatsSheet(editor.currentSheet, editor.current.image.bytes(), editor.changedCells);
  // Without names the current descriptions stay, and what the run did to the scratch's own is
  // dropped.
  if (!withNames) return;
  std::swap(editor.current.descriptions, editor.scratch.descriptions);
  updateSheetNames(editor.currentSheet, editor.current.descriptions, editor.changedCells);
}

void makeBaseCurrent(StatsEditor& editor) {
  const ExecutableImage& base = lastBaseImage(editor);
  // Copies into the buffer that the current image already owns, so that buffer must hold at least
  // base.size bytes. Both images descend from the one opened file.
  std::memcpy(editor.current.image.data.get(), base.data.get(), base.size);
  updateStatsSheet(editor.currentSheet, editor.current.image.bytes(), editor.changedCells);
  copyTables(lastBaseDescriptions(editor), editor.current.descriptions);
  updateSheetNames(editor.currentSheet, editor.current.descriptions, editor.changedCells);
}

// Compares the place only: two edits of one cell match whatever their texts.
bool sameCell(const CellEdit& a, const CellEdit& b) { return a.row == b.row && a.column == b.column; }

}  // namespace

// Takes over the opened state and starts with one base and no edits. The state is moved in first,
// since the character set, the sheet and the copies below are all read from it.
void startEditing(StatsEditor& editor, RunState&& opened) {
  editor.opened = std::move(opened);
  editor.charset = gameCharsetOf(editor.opened.record());
  editor.bases.clear();
  editor.edits.clear();
  EditBase base;
  base.sheet = readStatsSheet(editor.opened.version, editor.opened.image.bytes(),
                              editor.opened.descriptions);
  editor.bases.push_back(std::move(base));
  editor.current.version = editor.opened.version;
  copyDescriptionTable(editor.opened.descriptions.items, editor.current.descriptions.items);
  copyDescriptionTable(editor.opened.descriptions.shop, editor.current.descriptions.shop);
  editor.current.image = copyOf(editor.opened.image);
  // The current image is a plain copy of the opened one, so the base's sheet fits it without
  // reading the image again.
  editor.currentSheet = editor.bases.back().sheet;
  editor.changedCells.clear();
}

std::string editedStatsText(const StatsEditor& editor, const std::vector<CellEdit>& edits) {
  return statsTextWithEdits(editor.bases.back().sheet, edits);
}

// Needs only a sheet, not an editor, so rebuildChanges can also use it to write the opened sheet
// with no edits.
std::string statsTextWithEdits(const StatsSheet& sheet, const std::vector<CellEdit>& edits) {
  return textWithEdits(sheetTextOf(sheet), edits);
}

// Replaces the whole list of edits. Each is checked, repeats and shared bytes are settled, and the
// resulting text is patched over the last base into the scratch. The current state and the stored
// edits change only if that works.
EditResult setEdits(StatsEditor& editor, std::vector<CellEdit> edits) {
  EditResult result;
  const StatsSheet& baseSheet = editor.bases.back().sheet;
  std::vector<CellEdit> kept;
  for (CellEdit& edit : edits) {
    CellType type = cellType(baseSheet, edit.row, edit.column);
    CellEntry entry = checkCellText(type, edit.text);
    if (!entry.accepted) {
      // One refused cell refuses the whole list. Nothing in the editor has been touched yet, not
      // even changedCells.
      result.outcome = EditOutcome::Refused;
      result.messages = entry.reason;
      return result;
    }
    // A later edit of the same cell replaces the earlier one.
    auto same = std::find_if(kept.begin(), kept.end(),
                             [&](const CellEdit& k) { return sameCell(k, edit); });
    // The old entry is erased and the new one added at the end, so the list stays in order of the
    // latest edit. Editing A, B and then A again leaves B, A, and A counts as the later where both
    // meet on one byte.
    if (same != kept.end()) kept.erase(same);
    kept.push_back({edit.row, edit.column, std::move(entry.text)});
  }
  // A cell on the bytes of an edited one takes its value: the later edit's
  // where two edits meet on one byte.
  const SheetText baseText = sheetTextOf(baseSheet);
  std::vector<CellEdit> shared = sharedByteEdits(baseText, kept);
  for (CellEdit& edit : shared) {
    auto same = std::find_if(kept.begin(), kept.end(),
                             [&](const CellEdit& k) { return sameCell(k, edit); });
    if (same != kept.end()) kept.erase(same);
    // Tells the caller which cells took a value through a shared byte and not by their own edit.
    result.sharedCells.push_back({edit.row, edit.column});
    kept.push_back(std::move(edit));
  }
  // Edits that give the base's own text are dropped only now, so that they still count above where
  // they share a byte with another edit.
  std::erase_if(kept, [&](const CellEdit& edit) {
    return edit.text == baseSheet.rows[static_cast<size_t>(edit.row)].cells[static_cast<size_t>(edit.column - 1)];
  });
  editor.changedCells.clear();
  // With nothing left to change, the base itself becomes current and no patch run is needed.
  if (kept.empty()) {
    editor.edits.clear();
    makeBaseCurrent(editor);
    return result;
  }
  Console console;
  std::string text = textWithEdits(baseText, kept);
  if (!patchInScratch(editor, lastBaseImage(editor), lastBaseDescriptions(editor), text,
                      console)) {
    // The current image, its sheet and the earlier edits stay as they were, and changedCells is
    // empty.
    result.outcome = EditOutcome::Failed;
    result.messages = console.captured();
    return result;
  }
  takeScratchAsCurrent(editor, true);
  editor.edits = std::move(kept);
  result.messages = console.captured();
  return result;
}

// Patches a whole stats file over the current state, edits included, and makes the result a new
// base. Later edits then start from it until dropLastImport removes it.
EditResult importStatsText(StatsEditor& editor, std::string_view text) {
  EditResult result;
  editor.changedCells.clear();
  Console console;
  // An imported file's names are read as plain patch reads them: not saved.
  prepareScratch(editor, editor.current.image, editor.current.descriptions);
  bool read = applyStatsFileBytes(text, editor.scratch, console);
  // Copied before the outcome is tested, so a failed import also tells what was read of the file.
  result.itemNames = editor.scratch.itemNames;
  result.statsFile = editor.scratch.statsFile;
  if (!read) {
    result.outcome = EditOutcome::Failed;
    result.messages = console.captured();
    return result;
  }
  takeScratchAsCurrent(editor, false);
  // The edits are already in the image that becomes the new base, so keeping them would list them
  // a second time.
  editor.edits.clear();
  EditBase base{copyOf(editor.current.image), editor.currentSheet, {}};
  copyTables(editor.current.descriptions, base.descriptions);
  editor.bases.push_back(std::move(base));
  result.messages = console.captured();
  return result;
}

// Goes back to the base before the last import and applies the given edits there. The first base
// is never removed, so without an import only the edits are replaced.
EditResult dropLastImport(StatsEditor& editor, std::vector<CellEdit> edits) {
  if (editor.bases.size() > 1) editor.bases.pop_back();
  editor.edits.clear();
  editor.changedCells.clear();
  // Done before the edits are tried: if they are refused or fail, the editor rests on the plain
  // base and not on the dropped import.
  makeBaseCurrent(editor);
  // Moved aside because setEdits clears changedCells when it gets past its checks, which would
  // lose the cells that this step changed.
  std::vector<CellRef> dropped = std::move(editor.changedCells);
  EditResult result = setEdits(editor, std::move(edits));
  // Both steps' cells; a cell changed back and forth is told once more than needed.
  editor.changedCells.insert(editor.changedCells.begin(), dropped.begin(), dropped.end());
  return result;
}

std::string currentStatsFile(const StatsEditor& editor) {
  std::string text;
  renderStatsFile(editor.current, text, LineEnds::CrLf);
  return text;
}

// Lists the differences from the opened game. Those in the image and those in the names are found
// separately, then merged into one list.
std::vector<Change> currentChanges(const StatsEditor& editor) {
  std::vector<Change> changes = listChanges(editor.opened.version, editor.opened.image.bytes(),
                                            editor.current.image.bytes());
  std::vector<Change> names;
  for (NameChange& name : currentNameChanges(editor)) names.push_back(itemTextChange(std::move(name)));
  mergeItemTextChanges(changes, std::move(names));
  return changes;
}

std::vector<NameChange> currentNameChanges(const StatsEditor& editor) {
  return differingNames(editor.opened.descriptions, editor.current.descriptions);
}

// Checks a typed text without changing the editor. Beyond the general check, it refuses a
// description that could not replace the stored text.
CellEntry checkEditorEntry(const StatsEditor& editor, int32_t row, int32_t column,
                           std::string_view typed) {
  const CellType type = cellType(editor.currentSheet, row, column);
  CellEntry entry = checkCellEntry(type, editor.charset, typed);
  if (!entry.accepted || type.storage != CellStorage::Description) return entry;
  // A new text over wide-character text would not be saved: refused here.
  const ItemTextField& text = kItemTextFields[static_cast<size_t>(column - kFirstValueColumn)];
  // Sheets of one build have the same rows in the same order, so an index into the current sheet
  // also fits the opened one.
  const SheetRow& opened = editor.bases.front().sheet.rows[static_cast<size_t>(row)];
  const DescriptionTable& table =
      text.shop ? editor.opened.descriptions.shop : editor.opened.descriptions.items;
  // Typing the opened text again is accepted, since it replaces nothing. The length passed on
  // counts the terminator as well.
  if (entry.text != opened.cells[static_cast<size_t>(column - 1)] &&
      holdsWideCharacters(table, opened.number, text.field, entry.text.size() + 1)) {
    entry.accepted = false;
    entry.reason =
        "the stored text holds wide characters, which the stats file cannot carry: it would be "
        "left as it is";
    entry.warning.clear();
  }
  return entry;
}

// Patches the opened game with its own unedited stats text and lists what differs, which is what
// writing the file back changes by itself. It uses only the scratch, so the current state stays. A
// failed run gives an empty list, the same as no differences.
std::vector<Change> rebuildChanges(StatsEditor& editor) {
  Console quiet;
  if (!patchInScratch(editor, editor.opened.image, editor.opened.descriptions,
                      statsTextWithEdits(editor.bases.front().sheet, {}), quiet))
    return {};
  return listChanges(editor.opened.version, editor.opened.image.bytes(),
                     editor.scratch.image.bytes());
}

// Finds the edit that puts a change back, by giving the changed cell the text it had when opened.
// The result is returned without an edit when no single cell can do that.
UndoingEdit undoingEdit(const StatsEditor& editor, const Change& change) {
  const StatsSheet& openedSheet = editor.bases.front().sheet;
  UndoingEdit undo;
  int32_t row = -1;
  int32_t column = change.column;
  switch (change.kind) {
    case ChangeKind::ItemField:
    case ChangeKind::TableEntry:
    case ChangeKind::AmmoName:
    case ChangeKind::SoundString:
    case ChangeKind::BurstString:
      row = sheetRowIndex(openedSheet, change.keyword, change.row);
      // Sound and burst rows keep their string in column 2, so the column in the change is set
      // aside. Ammo names keep theirs, as those rows have more than one name column.
      if (change.kind == ChangeKind::SoundString || change.kind == ChangeKind::BurstString)
        column = 2;
      break;
    case ChangeKind::AttachmentAdded:
    case ChangeKind::AttachmentRemoved: {
      std::optional<int> kind = attachmentKindOf(change.attachmentItem);
      // An attachment has a cell only if it is one of the flag kinds and the weapon's row has flag
      // columns in this build.
      if (!kind || !hasAttachmentColumns(openedSheet.version, change.weapon) || change.weapon < 0)
        return undo;
      row = sheetRowIndex(openedSheet, kItemKeyword, change.weapon);
      // The flag columns follow the order of the kinds, so kind 4 lies four columns after the
      // first: 63 + 4 = 67.
      column = kFirstFlagColumn + *kind;
      break;
    }
    case ChangeKind::ItemText: row = sheetRowIndex(openedSheet, change.keyword, change.row); break;
    // A flag says only whether an attachment fits, not its place in the list, so no cell can
    // restore an order.
    case ChangeKind::AttachmentsReordered: return undo;
  }
  // Must come before the row is used as an index, because it is -1 when the opened sheet has no
  // matching row.
  if (!cellType(openedSheet, row, column).editable()) return undo;
  undo.exists = true;
  undo.edit = {row, column,
               openedSheet.rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column - 1)]};
  return undo;
}

}  // namespace torvane
