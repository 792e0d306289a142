// The item editor driven as the page drives it: cell edits, imported stats
// files, undo, redo and the return to the opened executable, each a step of a
// history of recipes (the imports, each over the edits made before it, then
// the edits since) that undo and redo rebuild through setEdits,
// importStatsText and dropLastImport.
//
// Checked after every step:
//   - a refused edit and a failed import change nothing: the executable, the
//     cells, the edits and the imports stay as they were;
//   - every edit the editor keeps names an editable cell and a text that fits
//     its storage (a whole number in its range) or its room (a string shorter
//     than the room, without tab, line feed, zero byte or quote);
//   - every cell that shows another text is among the cells the step says it
//     changed (the page redraws only those);
//   - undo and redo give back the executable the step had.
// Checked after the last step:
//   - the cells are the stats file of the executable, as `make` writes it;
//   - the executable is what `patch` of the editor's own stats file makes of
//     the opened executable;
//   - the change list is empty exactly when the executable is the opened one.
// Bytes behind the end of a string that a shorter string left are no change
// that any value shows, and the weapon attachment table is a set of pairs
// whose order each patch's rebuild decides anew (a file without item rows
// keeps the table's pairs in kinds' order, a whole file puts them in its own):
// both comparisons of executables pass over such differences. A string that
// fills its room without a terminator (which only the opened executable can
// hold) comes back from the patch of its stats file one character shorter.
//
// Input: byte 0 picks the build (low four bits) and whether strings of a few
// items and slots fill their room without a terminator (bit 4; strings with
// tabs and line breaks are left out: no stats file carries them); then up to
// 16 steps, each an opening byte whose low three bits say what:
//   0-2  set cells: 1 to 4 of them (bits 3 and 4), each a row (two bytes,
//        little-endian, modulo the rows), a column (one byte, modulo the
//        row's cells) and a text byte T: below 0x80, T bytes of text follow;
//        from 0x80 on, two bytes follow and T picks a number near the
//        storage's bounds (low three bits) and how it is written (bits 3, 4)
//   3    import the heading line and then the text of the next two bytes' length
//   4    import the text of the next two bytes' length, as it is
//   5    undo          6   redo          7   back to the opened executable
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editing/change_list.h"
#include "editing/stats_cells.h"
#include "editing/stats_editor.h"
#include "fuzz_support.h"
#include "statsfile/dump.h"
#include "statsfile/patch_reader.h"
#include "statsfile/stats_layout.h"

using namespace torvane;
using namespace torvane::fuzz;

namespace {

constexpr int kMaxSteps = 16;

// Reads the input front to back; past its end every read gives zeros.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t word() {
    uint16_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
  }
  std::string text(size_t length) {
    length = std::min(length, size_ - std::min(at_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// ---- The page's history, as the editing session keeps it ----

struct ImportStep {
  std::string text;
  std::vector<CellEdit> editsBefore;
};

struct Recipe {
  std::vector<size_t> imports;  // into Session::steps
  std::vector<CellEdit> edits;
  uint64_t imageHash;  // of the executable the recipe made when it was new
};

bool sameEdits(const std::vector<CellEdit>& a, const std::vector<CellEdit>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const CellEdit& x, const CellEdit& y) {
           return x.row == y.row && x.column == y.column && x.text == y.text;
         });
}

struct Session {
  StatsEditor editor;
  std::vector<ImportStep> steps;
  std::vector<Recipe> history;
  size_t at = 0;
  std::vector<size_t> importsNow;

  uint64_t hash() const { return patchableHash(editor.opened.version, editor.current.image.bytes()); }

  void push(std::vector<size_t> imports, std::vector<CellEdit> edits) {
    history.resize(at + 1);
    history.push_back({std::move(imports), std::move(edits), hash()});
    at = history.size() - 1;
  }
};

// ---- The texts of cells ----

// A number near the bounds of the cell's storage, written as a person or a
// data tool may write it.
std::string numberText(CellType type, uint8_t pick, uint16_t raw) {
  const NumberStorage* storage = numberStorage(type.storage);
  int32_t lowest = storage ? storage->lowest : 0;
  int32_t highest = storage ? storage->highest : 65535;
  const int32_t values[] = {lowest - 1, lowest, highest, highest + 1,
                            0,          1,      static_cast<int16_t>(raw), raw};
  std::string digits = std::to_string(values[pick & 7]);
  switch (pick >> 3 & 3) {
    case 1: return " " + digits + " ";
    case 2: return digits[0] == '-' ? digits : "+" + digits;
    case 3: return digits + ".0";
    default: return digits;
  }
}

// Whether an edit's text fits its cell: read straight from the storages.
bool fitsCell(CellType type, const std::string& text) {
  if (type.storage == CellStorage::Text || type.storage == CellStorage::Description) {
    if (text.size() >= static_cast<size_t>(type.room)) return false;
    // What the stats file cannot carry in a string: the ends of a cell, a row
    // and a string, and the quote patch drops.
    return text.find_first_of(std::string_view("\t\n\0\"", 4)) == std::string::npos;
  }
  const NumberStorage* storage = numberStorage(type.storage);
  if (storage == nullptr || text.empty() || text.size() > 7) return false;
  size_t digitsFrom = text[0] == '-' ? 1 : 0;
  if (digitsFrom == text.size()) return false;
  int64_t value = 0;
  for (size_t i = digitsFrom; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (digitsFrom == 1) value = -value;
  return value >= storage->lowest && value <= storage->highest;
}

// ---- What a step must keep ----

struct Snapshot {
  uint64_t imageHash;
  std::vector<CellEdit> edits;
  size_t bases;
  StatsSheet sheet;
};

Snapshot snapshotOf(const Session& session) {
  const StatsEditor& editor = session.editor;
  return {session.hash(), editor.edits, editor.bases.size(), editor.currentSheet};
}

void checkUnchanged(const Session& session, const Snapshot& before, const char* step,
                    const EditResult& result) {
  const StatsEditor& editor = session.editor;
  if (session.hash() != before.imageHash)
    fuzzFailure("%s changed the executable: %s", step, result.messages.c_str());
  if (!sameEdits(editor.edits, before.edits)) fuzzFailure("%s changed the edits", step);
  if (editor.bases.size() != before.bases) fuzzFailure("%s changed the imports", step);
  for (size_t r = 0; r < before.sheet.rows.size(); ++r)
    if (editor.currentSheet.rows[r].cells != before.sheet.rows[r].cells)
      fuzzFailure("%s changed the cells of row %zu", step, r);
}

// Every cell showing another text than before the step is among changedCells.
void checkChangedCells(const StatsEditor& editor, const Snapshot& before, const char* step) {
  const StatsSheet& sheet = editor.currentSheet;
  if (sheet.rows.size() != before.sheet.rows.size()) fuzzFailure("%s changed the rows", step);
  for (size_t r = 0; r < sheet.rows.size(); ++r) {
    const std::vector<std::string>& now = sheet.rows[r].cells;
    const std::vector<std::string>& then = before.sheet.rows[r].cells;
    if (now == then) continue;
    for (size_t c = 0; c < now.size(); ++c) {
      if (now[c] == then[c]) continue;
      auto row = static_cast<int32_t>(r), column = static_cast<int32_t>(c + 1);
      bool told = std::any_of(editor.changedCells.begin(), editor.changedCells.end(),
                              [&](CellRef cell) { return cell.row == row && cell.column == column; });
      if (!told)
        fuzzFailure("%s changed row %d column %d from \"%s\" to \"%s\" without telling", step, row,
                    column, then[c].c_str(), now[c].c_str());
    }
  }
}

void checkKeptEdits(const StatsEditor& editor) {
  const StatsSheet& base = editor.bases.back().sheet;
  for (const CellEdit& edit : editor.edits) {
    CellType type = cellType(base, edit.row, edit.column);
    if (!type.editable() || !fitsCell(type, edit.text))
      fuzzFailure("the editor keeps the edit \"%s\" of row %d column %d, which does not fit",
                  edit.text.c_str(), edit.row, edit.column);
  }
}

// What `patch` makes of the editor's stats file over the opened executable.
void checkFinalState(const StatsEditor& editor) {
  const RunState& current = editor.current;
  int version = editor.opened.version;
  std::string dump;
  renderStatsFile(current, dump);
  // Untouched, the editor holds the opened executable itself, which no patch
  // made: a patch rebuilds the weapon attachment table in its own order.
  if (std::memcmp(current.image.data.get(), editor.opened.image.data.get(), current.image.size) ==
          0 &&
      currentNameChanges(editor).empty()) {
    if (!currentChanges(editor).empty()) fuzzFailure("the opened executable has changes");
    if (renderStatsSheet(editor.currentSheet, LineEnds::Lf) != dump)
      fuzzFailure("the cells are not the stats file of the executable");
    return;
  }
  if (renderStatsSheet(editor.currentSheet, LineEnds::Lf) != dump)
    fuzzFailure("the cells are not the stats file of the executable");

  static std::array<std::unique_ptr<RunState>, kVersionCount> scratches;
  std::unique_ptr<RunState>& scratch = scratches[static_cast<size_t>(version)];
  if (!scratch) scratch = std::make_unique<RunState>();
  RunState& patched = *scratch;
  patched.version = version;
  copyImage(editor.opened.image, patched.image);
  copyDescriptionTable(editor.opened.descriptions.items, patched.descriptions.items);
  copyDescriptionTable(editor.opened.descriptions.shop, patched.descriptions.shop);
  patched.buckets = AttachmentBuckets{};
  patched.nameSaving.saves = true;
  patched.nameSaving.refused.reset();
  copyDescriptionTable(editor.opened.descriptions.items, patched.nameSaving.asLoaded.items);
  copyDescriptionTable(editor.opened.descriptions.shop, patched.nameSaving.asLoaded.shop);
  Console console;
  std::string statsFile = currentStatsFile(editor);
  if (!applyStatsText(statsFile, patched, console))
    fuzzFailure("patch refuses the editor's own stats file: %s", console.captured().c_str());
  // patch --names of that file saves the same names and descriptions.
  settleNameChanges(patched, console);
  const bool sameNames =
      std::memcmp(patched.descriptions.items.data.get(), current.descriptions.items.data.get(),
                  kDescriptionTableBytes) == 0 &&
      (!current.descriptions.hasShop() ||
       std::memcmp(patched.descriptions.shop.data.get(), current.descriptions.shop.data.get(),
                   kDescriptionTableBytes) == 0);
  if (!sameNames) fuzzFailure("the names differ from those patch --names saves of its stats file");
  size_t differs = firstDifferenceHeld(version, current.image.bytes(), patched.image.bytes());
  if (differs != std::string::npos)
    fuzzFailure("the executable differs at byte 0x%zX (0x%02X) from the patch of its stats file "
                "(0x%02X)",
                differs, current.image.data[differs], patched.image.data[differs]);

  bool opened = firstShownDifference(version, editor.opened.image.bytes(),
                                     current.image.bytes()) == std::string::npos;
  std::vector<Change> changes = currentChanges(editor);
  std::erase_if(changes, [](const Change& change) { return change.kind == ChangeKind::ItemText; });
  if (opened && !changes.empty())
    fuzzFailure("the executable is the opened one, and the change list holds %s",
                changeLine(changes[0]).c_str());
  if (!opened && changes.empty()) fuzzFailure("the executable changed, and the change list is empty");
}

// ---- The steps ----

void editCells(Session& session, InputReader& input, uint8_t opening) {
  StatsEditor& editor = session.editor;
  const StatsSheet& sheet = editor.bases.back().sheet;
  std::vector<CellEdit> cells;
  int count = 1 + (opening >> 3 & 3);
  for (int i = 0; i < count; ++i) {
    auto row = static_cast<int32_t>(input.word() % sheet.rows.size());
    size_t cellCount = sheet.rows[static_cast<size_t>(row)].cells.size();
    auto column = static_cast<int32_t>(1 + input.byte() % cellCount);
    uint8_t form = input.byte();
    std::string text;
    if (form < 0x80) {
      text = input.text(form);
    } else {
      uint16_t raw = input.word();
      text = numberText(cellType(sheet, row, column), form, raw);
    }
    cells.push_back({row, column, std::move(text)});
  }
  const Recipe& current = session.history[session.at];
  std::vector<CellEdit> edits;
  for (const CellEdit& edit : current.edits)
    if (std::none_of(cells.begin(), cells.end(), [&](const CellEdit& cell) {
          return cell.row == edit.row && cell.column == edit.column;
        }))
      edits.push_back(edit);
  edits.insert(edits.end(), cells.begin(), cells.end());

  Snapshot before = snapshotOf(session);
  EditResult result = setEdits(editor, edits);
  if (result.outcome != EditOutcome::Applied) {
    checkUnchanged(session, before, "a refused edit", result);
    return;
  }
  checkChangedCells(editor, before, "an edit");
  checkKeptEdits(editor);
  // A value typed back as it was is no step.
  if (!sameEdits(editor.edits, current.edits)) session.push(current.imports, editor.edits);
}

void importText(Session& session, std::string text) {
  StatsEditor& editor = session.editor;
  Snapshot before = snapshotOf(session);
  EditResult result = importStatsText(editor, text);
  if (result.outcome != EditOutcome::Applied) {
    checkUnchanged(session, before, "a failed import", result);
    return;
  }
  checkChangedCells(editor, before, "an import");
  const Recipe& current = session.history[session.at];
  session.steps.push_back({std::move(text), current.edits});
  session.importsNow.push_back(session.steps.size() - 1);
  std::vector<size_t> imports = current.imports;
  imports.push_back(session.steps.size() - 1);
  session.push(std::move(imports), {});
}

void moveInHistory(Session& session, size_t to, const char* step) {
  Snapshot before = snapshotOf(session);
  session.at = to;
  // The page gathers the cells of every call of the step.
  std::vector<CellRef> told;
  const Recipe& target = session.history[to];
  StatsEditor& editor = session.editor;
  auto gather = [&](const EditResult& result) {
    if (result.outcome == EditOutcome::Applied)
      told.insert(told.end(), editor.changedCells.begin(), editor.changedCells.end());
    return result;
  };
  size_t common = 0;
  while (common < session.importsNow.size() && common < target.imports.size() &&
         session.importsNow[common] == target.imports[common])
    ++common;
  for (size_t i = session.importsNow.size(); i-- > common;) {
    gather(dropLastImport(editor, session.steps[session.importsNow[i]].editsBefore));
    session.importsNow.resize(i);
  }
  for (size_t i = common; i < target.imports.size(); ++i) {
    const ImportStep& imported = session.steps[target.imports[i]];
    gather(setEdits(editor, imported.editsBefore));
    EditResult result = gather(importStatsText(editor, imported.text));
    if (result.outcome != EditOutcome::Applied)
      fuzzFailure("%s: a stats file read before is refused now: %s", step, result.messages.c_str());
    session.importsNow.push_back(target.imports[i]);
  }
  if (!sameEdits(editor.edits, target.edits)) {
    EditResult result = gather(setEdits(editor, target.edits));
    if (result.outcome != EditOutcome::Applied)
      fuzzFailure("%s: edits made before are refused now: %s", step, result.messages.c_str());
  }
  editor.changedCells = told;
  checkChangedCells(editor, before, step);
  if (session.hash() != target.imageHash)
    fuzzFailure("%s gives another executable than the step had", step);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int version = data[0] % kVersionCount;
  Content content = data[0] / kVersionCount % 2 == 1 ? Content::Unterminated : Content::Plain;
  const RunState& pristine = compactRunState(version, content);

  Session session;
  RunState opened;
  opened.version = version;
  copyImage(pristine.image, opened.image);
  copyDescriptionTable(pristine.descriptions.items, opened.descriptions.items);
  copyDescriptionTable(pristine.descriptions.shop, opened.descriptions.shop);
  startEditing(session.editor, std::move(opened));
  session.history.push_back({{}, {}, session.hash()});

  InputReader input(data + 1, size - 1);
  for (int step = 0; step < kMaxSteps && !input.done(); ++step) {
    uint8_t opening = input.byte();
    switch (opening & 7) {
      case 0:
      case 1:
      case 2: editCells(session, input, opening); break;
      case 3: {
        std::string text = columnHeadings() + "\n";
        text += input.text(input.word());
        importText(session, std::move(text));
        break;
      }
      case 4: importText(session, input.text(input.word())); break;
      case 5:
        if (session.at > 0) moveInHistory(session, session.at - 1, "undo");
        break;
      case 6:
        if (session.at + 1 < session.history.size()) moveInHistory(session, session.at + 1, "redo");
        break;
      case 7: {
        // As the page's return to the opened executable: one more step.
        session.push({}, {});
        session.history.back().imageHash = session.history.front().imageHash;
        moveInHistory(session, session.at, "the return to the opened executable");
        break;
      }
    }
  }
  checkFinalState(session.editor);
  return 0;
}
