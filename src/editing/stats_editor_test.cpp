#include "editing/stats_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "image/weapon_attachments.h"
#include "statsfile/dump.h"
#include "support/synthetic_game.h"

namespace torvane {
namespace {

constexpr int kGold = 0;         // "V1.12 (JA2 Gold)"
constexpr int kV107 = 2;         // "V1.07"
constexpr int kUnfinished = 14;  // "UB V1.01"

int32_t rowIndexOf(const StatsSheet& sheet, std::string_view label) {
  for (size_t i = 0; i < sheet.rows.size(); ++i)
    if (sheet.rows[i].cells[0] == label) return static_cast<int32_t>(i);
  return -1;
}

// The edit as a person makes it in the dumped file: the row found by its first
// cell, the cell by counting tabs.
std::string editedByHand(std::string text, std::string_view label, int32_t column,
                         std::string_view value) {
  std::string opening = "\n" + std::string(label) + "\t";
  size_t at = text.find(opening);
  EXPECT_NE(at, std::string::npos) << label;
  at += 1;
  for (int32_t c = 1; c < column; ++c) at = text.find('\t', at) + 1;
  size_t end = text.find_first_of("\t\n", at);
  if (end == std::string::npos) end = text.size();
  else if (text[end] == '\n' && text[end - 1] == '\r') --end;  // CR LF: the CR of the line end
  text.replace(at, end - at, value);
  return text;
}

// What `patch` makes of `text` over the executable of `version`.
ExecutableImage patched(int version, std::string_view text, const ExecutableImage* over = nullptr) {
  RunState state;
  testing::loadSyntheticRunState(state, version);
  if (over != nullptr) std::memcpy(state.image.data.get(), over->data.get(), over->size);
  Console console;
  EXPECT_EQ(parseStatsText(text, state, console), ParseOutcome::Completed) << console.captured();
  rebuildWeaponAttachments(state.image.bytes(), state.record(), state.buckets, console);
  return std::move(state.image);
}

bool sameBytes(const ExecutableImage& a, const ExecutableImage& b) {
  return a.size == b.size && std::memcmp(a.data.get(), b.data.get(), a.size) == 0;
}

struct Edit {
  const char* label;
  int32_t column;
  const char* text;
};

CellEdit cellEdit(const StatsEditor& editor, const Edit& edit) {
  int32_t row = rowIndexOf(editor.bases.back().sheet, edit.label);
  EXPECT_GE(row, 0) << edit.label;
  return {row, edit.column, edit.text};
}

std::vector<CellEdit> cellEdits(const StatsEditor& editor, const std::vector<Edit>& edits) {
  std::vector<CellEdit> out;
  for (const Edit& edit : edits) out.push_back(cellEdit(editor, edit));
  return out;
}

void startSynthetic(StatsEditor& editor, int version,
                    const testing::SyntheticContent& content = {}) {
  RunState state;
  testing::loadSyntheticRunState(state, version, 1, content);
  startEditing(editor, std::move(state));
}

// A field of each storage type, both ends of the flags, a table entry, an
// ammunition name, Sound and Burst strings.
const std::vector<Edit> kEditOfEachKind = {
    {"Item 3", 15, "250"},     // Damage, unsigned 8-bit
    {"Item 3", 19, "65535"},   // Range, unsigned 16-bit
    {"Item 5", 42, "-128"},    // Durability, signed 8-bit
    {"Item 6", 62, "-32768"},  // BR's Fire Rate, signed 16-bit
    {"Item 4", 63, "1"},       // Silencer?
    {"Item 4", 64, "0"},       // Laser Scope?
    {"Item 7", 70, "1"},       // Barrel Extender?
    {"Attach 2", 3, "300"},
    {"Combine3 4", 5, "65535"},
    {"AmmoName 4", 3, "9mm JHP"},
    {"Sound 5", 2, ""},
    {"Burst 15", 2, "short"},  // the last row, ended by the end of the file
};

TEST(StatsEditor, EditsGiveWhatPatchMakesOfTheEditedFile) {
  for (int version : {kGold, kV107, kUnfinished}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    StatsEditor editor;
    startSynthetic(editor, version);
    std::string byHand;
    renderStatsFile(editor.opened, byHand, LineEnds::CrLf);
    for (const Edit& edit : kEditOfEachKind)
      byHand = editedByHand(byHand, edit.label, edit.column, edit.text);
    EditResult result = setEdits(editor, cellEdits(editor, kEditOfEachKind));
    ASSERT_EQ(result.outcome, EditOutcome::Applied) << result.messages;
    EXPECT_EQ(editedStatsText(editor, editor.edits), byHand);
    EXPECT_TRUE(sameBytes(editor.current.image, patched(version, byHand)));
    // The grid shows the new state, and the stats file is make's of it.
    EXPECT_EQ(editor.currentSheet.rows[3].cells[14], "250");
    std::string dump;
    renderStatsFile(editor.current, dump);
    EXPECT_EQ(renderStatsSheet(editor.currentSheet, LineEnds::Lf), dump);
    std::string crlf = currentStatsFile(editor);
    std::string lf = crlf;
    std::erase(lf, '\r');
    EXPECT_EQ(lf, dump);
    EXPECT_EQ(crlf.substr(crlf.size() - 16), "\r\nBurst 15\tshort");
  }
}

// Names that hold tabs and line ends shift their rows in the file: edits of
// the rows behind them still land in their cells, and where patch cannot read
// the file back the editor says so and changes nothing.
TEST(StatsEditor, EditsLandBehindNamesThatHoldSeparators) {
  testing::SyntheticContent separators;
  separators.separatorsInStrings = true;
  RunState state;
  testing::loadSyntheticRunState(state, kGold, 1, separators);
  StatsEditor editor;
  startEditing(editor, std::move(state));
  std::string byHand;
  renderStatsFile(editor.opened, byHand, LineEnds::CrLf);
  byHand = editedByHand(byHand, "Item 350", 40, "1234");
  byHand = editedByHand(byHand, "Attach 0", 2, "7");
  std::vector<CellEdit> edits = cellEdits(editor, {{"Attach 0", 2, "7"}, {"Item 350", 40, "1234"}});
  EXPECT_EQ(editedStatsText(editor, edits), byHand);
  EditResult result = setEdits(editor, edits);
  EXPECT_EQ(result.outcome, EditOutcome::Failed);
  EXPECT_NE(result.messages.find("Error while parsing! ("), std::string::npos) << result.messages;
  EXPECT_TRUE(editor.edits.empty());
  EXPECT_TRUE(sameBytes(editor.current.image, editor.opened.image));
  // The messages are those of `patch` of the same file, line ends included.
  RunState cli;
  testing::loadSyntheticRunState(cli, kGold, 1, separators);
  Console console;
  EXPECT_FALSE(applyStatsText(byHand, cli, console));
  EXPECT_EQ(result.messages, console.captured());
}

std::string storedString(const ExecutableImage& image, int32_t offset, int32_t room) {
  std::string text;
  appendStoredString(text, image.bytes(), offset, 1, room);
  return text;
}

// The editor's executable is always what `patch` of its own stats file, as
// downloaded, writes: strings that end with a CR keep it through an edit
// elsewhere, and control characters typed into a string are saved.
TEST(StatsEditor, TheExecutableIsWhatPatchOfTheDownloadedStatsFileWrites) {
  for (int version : {kGold, kUnfinished}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    RunState state;
    testing::loadSyntheticRunState(state, version);
    const VersionRecord& record = state.record();
    storeString(state.image.bytes(), soundStringOffset(record, 5), "boom\r");
    storeString(state.image.bytes(), burstStringOffset(record, 15), "last\r");  // the file's end
    int32_t name = ammoNameRowOffset(record, AmmoNameTable::B, 4);
    for (uint8_t c : std::string("9mm\r")) {
      storeU8(state.image.bytes(), name, c);
      name += 2;
    }
    storeU8(state.image.bytes(), name, 0);
    ExecutableImage opened;
    copyImage(state.image, opened);
    StatsEditor editor;
    startEditing(editor, std::move(state));

    ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 15, "250"}})).outcome,
              EditOutcome::Applied);
    EXPECT_EQ(storedString(editor.current.image, soundStringOffset(record, 5), kSoundRoom), "boom\r");
    EXPECT_EQ(storedString(editor.current.image, burstStringOffset(record, 15), kBurstRoom), "last\r");
    for (const Change& change : currentChanges(editor))
      EXPECT_EQ(change.kind == ChangeKind::ItemField || change.kind == ChangeKind::AttachmentRemoved,
                true)
          << changeLine(change);
    EXPECT_TRUE(sameBytes(editor.current.image, patched(version, currentStatsFile(editor), &opened)));

    const char kControls[] = "a\x01\v\f\x1B\x1F\rz\r";
    ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 15, "250"}, {"Sound 7", 2, kControls},
                                                  {"AmmoName 4", 3, "\r\x02"}}))
                  .outcome,
              EditOutcome::Applied);
    EXPECT_EQ(storedString(editor.current.image, soundStringOffset(record, 7), kSoundRoom), kControls);
    EXPECT_TRUE(sameBytes(editor.current.image, patched(version, currentStatsFile(editor), &opened)));
  }
}

TEST(StatsEditor, WithoutEditsTheStateIsTheOpenedExecutable) {
  StatsEditor editor;
  startSynthetic(editor, kGold);
  EXPECT_TRUE(sameBytes(editor.current.image, editor.opened.image));
  // An edit typed back to the cell's value is no edit: not even the
  // attachment table is rebuilt.
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 15, "250"}})).outcome, EditOutcome::Applied);
  EXPECT_FALSE(sameBytes(editor.current.image, editor.opened.image));
  std::string original = editor.bases[0].sheet.rows[3].cells[14];
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 15, original.c_str()}})).outcome,
            EditOutcome::Applied);
  EXPECT_TRUE(editor.edits.empty());
  EXPECT_TRUE(sameBytes(editor.current.image, editor.opened.image));
}

TEST(StatsEditor, TheLastEditOfACellStands) {
  StatsEditor editor;
  startSynthetic(editor, kGold);
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 15, "1"}, {"Item 3", 15, "2"}})).outcome,
            EditOutcome::Applied);
  ASSERT_EQ(editor.edits.size(), 1u);
  EXPECT_EQ(editor.currentSheet.rows[3].cells[14], "2");
}

TEST(StatsEditor, RefusedEditsChangeNothing) {
  const std::vector<Edit> kRefused[] = {
      {{"Item 3", 15, "256"}},
      {{"Item 3", 15, "abc"}},
      {{"Item 70", 15, "5"}},        // n/a: no weapon in this build
      {{"Item 3", 2, "New\tname"}},  // a tab would end the cell
      {{"Item 3", 1, "Item 4"}},
      {{"AmmoName 4", 3, "a name much too long"}},
      {{"Sound 5", 2, "with\ttab"}},
      {{"Item 3", 71, "1"}},
  };
  for (const std::vector<Edit>& edits : kRefused) {
    SCOPED_TRACE(edits[0].text);
    StatsEditor editor;
    startSynthetic(editor, kGold);
    ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 4", 15, "9"}})).outcome, EditOutcome::Applied);
    ExecutableImage before;
    before.data = std::make_unique<uint8_t[]>(editor.current.image.size);
    before.size = editor.current.image.size;
    std::memcpy(before.data.get(), editor.current.image.data.get(), before.size);
    std::vector<CellEdit> all = cellEdits(editor, {{"Item 4", 15, "9"}});
    all.push_back(cellEdit(editor, edits[0]));
    EditResult result = setEdits(editor, all);
    EXPECT_EQ(result.outcome, EditOutcome::Refused);
    EXPECT_FALSE(result.messages.empty());
    EXPECT_EQ(editor.edits.size(), 1u);
    EXPECT_TRUE(sameBytes(editor.current.image, before));
  }
}

// A name is an edit as any other: its cell, its change line as check --names
// prints it, its undo; an import over it keeps it, as the file's names are
// read as plain patch reads them, and dropping the import brings the base back.
TEST(StatsEditor, NamesAreEditedAndListedAsCheckNamesListsThem) {
  StatsEditor editor;
  testing::SyntheticContent narrow;
  narrow.narrowCharacters = true;
  startSynthetic(editor, kGold, narrow);
  const int32_t row = rowIndexOf(editor.currentSheet, "Item 3");
  const std::string old = editor.currentSheet.rows[static_cast<size_t>(row)].cells[1];
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 2, "Scoped Rifle"}})).outcome,
            EditOutcome::Applied);
  EXPECT_EQ(editor.currentSheet.rows[static_cast<size_t>(row)].cells[1], "Scoped Rifle");
  ASSERT_EQ(editor.changedCells.size(), 1u);
  EXPECT_EQ(editor.changedCells[0].row, row);
  EXPECT_EQ(editor.changedCells[0].column, 2);
  std::vector<Change> changes = currentChanges(editor);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changeLine(changes[0]),
            "Item 3, column 2 (Short Name): \"" + old + "\" -> \"Scoped Rifle\"");
  UndoingEdit undo = undoingEdit(editor, changes[0]);
  ASSERT_TRUE(undo.exists);
  EXPECT_EQ(undo.edit.row, row);
  EXPECT_EQ(undo.edit.column, 2);
  EXPECT_EQ(undo.edit.text, old);

  // An import of a file whose name for item 3 is another keeps the edited one.
  std::string file = currentStatsFile(editor);
  file.replace(file.find("Scoped Rifle"), 12, "Other");
  ASSERT_EQ(importStatsText(editor, file).outcome, EditOutcome::Applied);
  EXPECT_EQ(editor.currentSheet.rows[static_cast<size_t>(row)].cells[1], "Scoped Rifle");
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 3, "Long"}})).outcome,
            EditOutcome::Applied);
  EXPECT_EQ(currentChanges(editor).size(), 2u);
  ASSERT_EQ(dropLastImport(editor, {}).outcome, EditOutcome::Applied);
  EXPECT_EQ(editor.currentSheet.rows[static_cast<size_t>(row)].cells[1], old);
  EXPECT_TRUE(currentChanges(editor).empty());
  EXPECT_TRUE(sameBytes(editor.current.image, editor.opened.image));
}

// A new text over a string stored with wide characters is refused as typed,
// with the reason; the string's own text, typed back, is taken.
TEST(StatsEditor, ANameOverWideCharactersIsRefusedAsTyped) {
  StatsEditor editor;
  testing::SyntheticContent narrow;
  narrow.narrowCharacters = true;
  startSynthetic(editor, kGold, narrow);
  const int32_t row = rowIndexOf(editor.currentSheet, "Item 5");
  const std::string old = editor.currentSheet.rows[static_cast<size_t>(row)].cells[2];
  ASSERT_GE(old.size(), 3u);
  // The third character of the Long Name stored with a high byte: a text of
  // one character and its terminator does not reach it, one of two does.
  editor.opened.descriptions.items.data[5 * kDescriptionRecordBytes + kLongName.start + 5] = 0x04;
  CellEntry entry = checkEditorEntry(editor, row, 3, "A");
  EXPECT_TRUE(entry.accepted) << entry.reason;
  entry = checkEditorEntry(editor, row, 3, "AB");
  EXPECT_FALSE(entry.accepted);
  EXPECT_EQ(entry.reason,
            "the stored text holds wide characters, which the stats file cannot carry: it would "
            "be left as it is");
  EXPECT_TRUE(checkEditorEntry(editor, row, 3, old).accepted);
  // A name too long is taken cut, with the warning of patch.
  entry = checkEditorEntry(editor, row, 2, std::string(85, 'x'));
  EXPECT_TRUE(entry.accepted);
  EXPECT_EQ(entry.text, std::string(79, 'x'));
  EXPECT_EQ(entry.warning, "longer than 79 characters; the rest was dropped");
}

TEST(StatsEditor, AnImportAndTheEditsAfterItAreTwoPatches) {
  StatsEditor editor;
  startSynthetic(editor, kGold);
  std::string dump;
  renderStatsFile(editor.opened, dump);
  // A file edited elsewhere, with a row of item 5 that clears its flags.
  std::string imported = editedByHand(dump, "Item 5", 15, "77");
  for (int32_t column = 63; column <= 70; ++column)
    imported = editedByHand(imported, "Item 5", column, "0");
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 8", 15, "88"}})).outcome, EditOutcome::Applied);
  EditResult imports = importStatsText(editor, imported);
  ASSERT_EQ(imports.outcome, EditOutcome::Applied);
  EXPECT_EQ(imports.messages.find("\nConverting text file..."), 0u);
  EXPECT_NE(imports.messages.find("Descriptions not saved..."), std::string::npos);
  EXPECT_EQ(editor.bases.size(), 2u);
  EXPECT_TRUE(editor.edits.empty());
  // The import was read over the edited state: the file's Item 8 row wins.
  ExecutableImage afterEdit = patched(kGold, editedByHand(dump, "Item 8", 15, "88"));
  ExecutableImage afterImport = patched(kGold, imported, &afterEdit);
  EXPECT_TRUE(sameBytes(editor.current.image, afterImport));
  EXPECT_EQ(editor.currentSheet.rows[5].cells[14], "77");

  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 5", 63, "1"}})).outcome, EditOutcome::Applied);
  std::string importedDump;
  RunState view;
  view.version = kGold;
  view.image = std::move(afterImport);
  view.descriptions = std::move(editor.opened.descriptions);
  renderStatsFile(view, importedDump);
  editor.opened.descriptions = std::move(view.descriptions);
  EXPECT_TRUE(sameBytes(editor.current.image,
                        patched(kGold, editedByHand(importedDump, "Item 5", 63, "1"), &view.image)));

  // Dropping the import goes back to the opened base with the edits given.
  ASSERT_EQ(dropLastImport(editor, cellEdits(editor, {{"Item 8", 15, "88"}})).outcome,
            EditOutcome::Applied);
  EXPECT_EQ(editor.bases.size(), 1u);
  EXPECT_TRUE(sameBytes(editor.current.image, afterEdit));
}

TEST(StatsEditor, AFailingImportChangesNothing) {
  StatsEditor editor;
  startSynthetic(editor, kUnfinished);
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 70", 15, "3"}})).outcome, EditOutcome::Applied);
  EditResult result = importStatsText(editor, "Offset\tShort Name\n");
  EXPECT_EQ(result.outcome, EditOutcome::Failed);
  EXPECT_EQ(result.messages,
            "\nConverting text file...Error while parsing!  (1 Headings)\nIf you are using a textfile from an older version, "
            "you\nuse MAKE to create a new textfile.  See documentation.\n");
  EXPECT_EQ(editor.bases.size(), 1u);
  EXPECT_EQ(editor.edits.size(), 1u);
  EXPECT_EQ(editor.currentSheet.rows[70].cells[14], "3");
}

// A UB build has no shop descriptions: its item rows carry "n/a" there, and
// its weapon 70 takes every kind of weapon edit.
TEST(StatsEditor, EditsAnUnfinishedBusinessBuild) {
  StatsEditor editor;
  startSynthetic(editor, kUnfinished);
  EXPECT_EQ(editor.currentSheet.rows[70].cells[4], "n/a");
  EXPECT_EQ(cellType(editor.currentSheet, 70, 5).storage, CellStorage::NotApplicable);
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 70", 62, "-2"}, {"Item 70", 70, "1"},
                                                {"AmmoName 18", 3, "Nails"}}))
                .outcome,
            EditOutcome::Applied);
  const SheetRow& weapon = editor.currentSheet.rows[70];
  EXPECT_EQ(weapon.cells[61], "-2");
  EXPECT_EQ(weapon.cells[69], "1");
  int32_t name = rowIndexOf(editor.currentSheet, "AmmoName 18");
  EXPECT_EQ(editor.currentSheet.rows[static_cast<size_t>(name)].cells[1], "n/a");
  EXPECT_EQ(editor.currentSheet.rows[static_cast<size_t>(name)].cells[2], "Nails");
}

TEST(StatsEditor, EveryChangeThatACellShowsHasItsUndo) {
  for (int version : {kGold, kUnfinished}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    StatsEditor editor;
    testing::SyntheticContent unusable;
    unusable.unusableAttachments = true;
    startSynthetic(editor, version, unusable);
    ASSERT_EQ(setEdits(editor, cellEdits(editor, kEditOfEachKind)).outcome, EditOutcome::Applied);
    std::vector<CellEdit> undoAll = editor.edits;
    std::vector<std::string> lines, linesWithoutUndo;
    for (const Change& change : currentChanges(editor)) {
      lines.push_back(changeLine(change));
      UndoingEdit undo = undoingEdit(editor, change);
      if (undo.exists) undoAll.push_back(undo.edit);
      else linesWithoutUndo.push_back(changeLine(change));
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Item 3, column 15 (Damage): " +
                                                        editor.bases[0].sheet.rows[3].cells[14] +
                                                        " -> 250"),
              lines.end());
    // The synthetic table pairs weapon 5 with an item that is no attachment
    // kind: no flag shows it, the rebuild drops it, and no cell takes that back.
    EXPECT_NE(std::find(linesWithoutUndo.begin(), linesWithoutUndo.end(),
                        "Weapon attachments: - Item 5 with Item 1234"),
              linesWithoutUndo.end());
    // Every other line goes with its undo.
    ASSERT_EQ(setEdits(editor, undoAll).outcome, EditOutcome::Applied);
    EXPECT_TRUE(editor.edits.empty());
    EXPECT_TRUE(currentChanges(editor).empty());
    // Kept edits show them again, now that the table is rebuilt.
    ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 15, "250"}})).outcome, EditOutcome::Applied);
    std::vector<std::string> after;
    for (const Change& change : currentChanges(editor))
      if (!undoingEdit(editor, change).exists) after.push_back(changeLine(change));
    EXPECT_EQ(after, linesWithoutUndo);
  }
}

TEST(StatsEditor, UndoingOneChangeLeavesTheOthers) {
  StatsEditor editor;
  startSynthetic(editor, kGold);
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 15, "250"}, {"Sound 5", 2, "boom"}})).outcome,
            EditOutcome::Applied);
  std::vector<Change> changes = currentChanges(editor);
  auto sound = std::find_if(changes.begin(), changes.end(),
                            [](const Change& c) { return c.kind == ChangeKind::SoundString; });
  ASSERT_NE(sound, changes.end());
  UndoingEdit undo = undoingEdit(editor, *sound);
  ASSERT_TRUE(undo.exists);
  std::vector<CellEdit> edits = editor.edits;
  edits.push_back(undo.edit);
  ASSERT_EQ(setEdits(editor, edits).outcome, EditOutcome::Applied);
  ASSERT_EQ(editor.edits.size(), 1u);
  EXPECT_EQ(editor.edits[0].column, 15);
  for (const Change& change : currentChanges(editor)) EXPECT_NE(change.kind, ChangeKind::SoundString);
}

// The grid learns which cells to show anew, bytes that two cells share included.
TEST(StatsEditor, TellsWhichCellsTheEditsChanged) {
  StatsEditor editor;
  startSynthetic(editor, kGold);
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 15, "250"}})).outcome, EditOutcome::Applied);
  std::vector<CellRef> changed = editor.changedCells;
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].row, 3);
  EXPECT_EQ(changed[0].column, 15);
  // In this build item 118's Clip Type is item 161's Armour Strength.
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 15, "250"}, {"Item 161", 51, "201"}})).outcome,
            EditOutcome::Applied);
  changed = editor.changedCells;
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].row, 118);
  EXPECT_EQ(changed[0].column, 47);
  EXPECT_EQ(editor.currentSheet.rows[118].cells[46], "201");
  EXPECT_EQ(changed[1].row, 161);
  // Back to the opened executable: the same cells again.
  ASSERT_EQ(setEdits(editor, {}).outcome, EditOutcome::Applied);
  ASSERT_EQ(editor.changedCells.size(), 3u);
  EXPECT_EQ(editor.currentSheet.rows[3].cells[14], editor.bases[0].sheet.rows[3].cells[14]);
}

// In some builds two item class cells lie on the same bytes, and the patch
// reader writes the later one last: an edit sets every cell on its bytes, so
// that the state holds it, and the later of two edits that meet there counts.
TEST(StatsEditor, AnEditSetsEveryCellOnItsBytes) {
  struct Case {
    const char* name;
    int version;
    std::vector<Edit> edits;
    std::vector<Edit> state;  // every class cell on the edited bytes, as the state holds it
    std::vector<Edit> shared;  // the cells the edits set for lying on those bytes
  };
  const std::vector<Case> cases = {
      {"the earlier cell", kGold, {{"Item 118", 48, "10"}},
       {{"Item 118", 48, "10"}, {"Item 161", 52, "10"}}, {{"Item 161", 52, "10"}}},
      {"the later cell", kGold, {{"Item 161", 50, "7"}},
       {{"Item 117", 49, "7"}, {"Item 161", 50, "7"}}, {{"Item 117", 49, "7"}}},
      {"two edits on one byte: the later counts", kGold,
       {{"Item 118", 48, "10"}, {"Item 161", 52, "20"}},
       {{"Item 118", 48, "20"}, {"Item 161", 52, "20"}}, {{"Item 118", 48, "20"}}},
      {"both cells to one value", kGold, {{"Item 198", 52, "3"}, {"Item 131", 53, "3"}},
       {{"Item 198", 52, "3"}, {"Item 131", 53, "3"}}, {}},
      {"a base build's other pair", kV107, {{"Item 131", 54, "99"}},
       {{"Item 198", 52, "99"}, {"Item 131", 54, "99"}}, {{"Item 198", 52, "99"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatsEditor editor;
    startSynthetic(editor, c.version);
    EditResult result = setEdits(editor, cellEdits(editor, c.edits));
    ASSERT_EQ(result.outcome, EditOutcome::Applied) << result.messages;
    std::string byHand;
    renderStatsFile(editor.opened, byHand, LineEnds::CrLf);
    for (const Edit& cell : c.state) {
      int32_t row = rowIndexOf(editor.currentSheet, cell.label);
      EXPECT_EQ(editor.currentSheet.rows[static_cast<size_t>(row)].cells[static_cast<size_t>(cell.column - 1)],
                cell.text) << cell.label << ", column " << cell.column;
      byHand = editedByHand(byHand, cell.label, cell.column, cell.text);
    }
    EXPECT_EQ(editedStatsText(editor, editor.edits), byHand);
    EXPECT_TRUE(sameBytes(editor.current.image, patched(c.version, byHand)));
    ASSERT_EQ(result.sharedCells.size(), c.shared.size());
    for (size_t i = 0; i < c.shared.size(); ++i) {
      CellEdit expected = cellEdit(editor, c.shared[i]);
      EXPECT_EQ(result.sharedCells[i].row, expected.row);
      EXPECT_EQ(result.sharedCells[i].column, expected.column);
    }
    // The edits kept rebuild the state alone, as undo and redo give them back.
    std::vector<CellEdit> kept = editor.edits;
    ASSERT_EQ(setEdits(editor, {}).outcome, EditOutcome::Applied);
    EXPECT_TRUE(sameBytes(editor.current.image, editor.opened.image));
    ASSERT_EQ(setEdits(editor, kept).outcome, EditOutcome::Applied);
    EXPECT_TRUE(sameBytes(editor.current.image, patched(c.version, byHand)));
  }
  // A cell typed back as it was takes the other cell back too: no edit is left.
  StatsEditor editor;
  startSynthetic(editor, kGold);
  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 118", 48, "10"}})).outcome, EditOutcome::Applied);
  std::vector<CellEdit> edits = editor.edits;
  ASSERT_EQ(edits.size(), 2u);
  edits.push_back({118, 48, editor.bases[0].sheet.rows[118].cells[47]});
  ASSERT_EQ(setEdits(editor, edits).outcome, EditOutcome::Applied);
  EXPECT_TRUE(editor.edits.empty());
  EXPECT_TRUE(sameBytes(editor.current.image, editor.opened.image));
  // A build without shared bytes sets only the cell edited.
  startSynthetic(editor, kUnfinished);
  EditResult alone = setEdits(editor, cellEdits(editor, {{"Item 118", 48, "10"}}));
  ASSERT_EQ(alone.outcome, EditOutcome::Applied) << alone.messages;
  EXPECT_TRUE(alone.sharedCells.empty());
  EXPECT_EQ(editor.edits.size(), 1u);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

// The rebuild's own changes are those of a patch of the opened executable's
// own stats file, and every edited state holds them besides the edit's own.
TEST(StatsEditor, TheRebuildsOwnChangesAreThoseOfPatchingTheOpenedStatsFile) {
  // The table's last entry made a pair no item can use, whatever the synthetic table holds.
  auto pokedState = [](RunState& state) {
    testing::loadSyntheticRunState(state, kGold);
    TableBounds table = chainedTableBounds(state.record(), ChainedTable::WeaponAttachments);
    storeU32(state.image.bytes(), table.entryOffset(table.entryCount() - 1), packAttachment(40000, 60000));
  };
  StatsEditor editor;
  RunState start;
  pokedState(start);
  startEditing(editor, std::move(start));
  const std::vector<Change> rebuild = rebuildChanges(editor);
  RunState opened;
  pokedState(opened);
  std::string made;
  renderStatsFile(opened, made, LineEnds::CrLf);
  const ExecutableImage own = patched(kGold, made, &opened.image);
  std::vector<std::string> wanted, got;
  for (const Change& change : listChanges(kGold, opened.image.bytes(), own.bytes()))
    wanted.push_back(changeLine(change));
  for (const Change& change : rebuild) got.push_back(changeLine(change));
  EXPECT_EQ(got, wanted);
  EXPECT_NE(std::find(got.begin(), got.end(), "Weapon attachments: - Item 40000 with Item 60000"), got.end());

  ASSERT_EQ(setEdits(editor, cellEdits(editor, {{"Item 3", 15, "250"}})).outcome, EditOutcome::Applied);
  std::vector<std::string> now;
  for (const Change& change : currentChanges(editor)) now.push_back(changeLine(change));
  for (const std::string& line : got) EXPECT_NE(std::find(now.begin(), now.end(), line), now.end()) << line;
  EXPECT_EQ(now.size(), got.size() + 1);
}

}  // namespace
}  // namespace torvane
