/*
 * Keeps a rendered stats text together with the start offset of each cell, so that one cell can be
 * read or replaced without splitting the whole text. The sheetTextOf overloads build a SheetText,
 * and everything else only reads it. A row index and a 1-based column become an index into
 * cellStarts, which gives the cell's byte range; the other functions find their cells through that
 * step. sharedByteEdits works on stored bytes instead: it lays edits over the executable's offsets
 * and returns the further edits needed, which textWithEdits can apply after the first ones.
 */
#include "editing/stats_text.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace torvane {

namespace {

// The stats file as make writes it and the page downloads it, CR LF line
// ends and all: a string that ends with a CR keeps it before the line end,
// and the patch reader's messages show what `patch` of that file shows.
constexpr LineEnds kLineEnds = LineEnds::CrLf;

// Running sums: kinds of 2, 0 and 5 rows give starts 0, 2, 2 and the final count 7. An empty kind
// shares its start with the kind after it.
void countRows(SheetText& text) {
  int32_t row = 0;
  for (int k = 0; k < kRowKindCount; ++k) {
    text.kindRows[static_cast<size_t>(k)] = row;
    row += sheetRowCount(text.version, static_cast<RowKind>(k));
  }
  text.kindRows[kRowKindCount] = row;
}

// Steps past empty kinds, so with starts 0, 2, 2, 7 row 2 belongs to the third kind. An index past
// the end would be given the last kind, so callers check insideRows first.
RowKind kindOfRow(const SheetText& text, int32_t rowIndex) {
  int k = 0;
  while (k + 1 < kRowKindCount && rowIndex >= text.kindRows[static_cast<size_t>(k + 1)]) ++k;
  return static_cast<RowKind>(k);
}

bool insideRows(const SheetText& text, int32_t rowIndex) {
  return rowIndex >= 0 && static_cast<size_t>(rowIndex) < text.cells.rowCells.size();
}

}  // namespace

int64_t textCellIndex(const SheetText& text, int32_t rowIndex, int32_t column) {
  if (!insideRows(text, rowIndex) || column < 1) return -1;
  const auto row = static_cast<size_t>(rowIndex);
  // With this row's entries starting at 10 and the next row's at 14, there are three cells and one
  // closing entry: columns 1 to 3 give 10 to 12, and column 4 gives -1.
  const uint32_t first = text.cells.rowCells[row];
  const uint32_t end = row + 1 < text.cells.rowCells.size()
                           ? text.cells.rowCells[row + 1]
                           : static_cast<uint32_t>(text.cells.cellStarts.size());
  // The row's starts and its one entry after them.
  if (static_cast<uint32_t>(column) >= end - first) return -1;
  return int64_t{first} + column - 1;
}

SheetText sheetTextOf(const RunState& state) {
  SheetText text;
  text.version = state.version;
  text.hasShop = state.descriptions.hasShop();
  text.lineEnds = kLineEnds;
  countRows(text);
  // Grown once: an item row's cells and the entry after them, and at most
  // six entries for a row of another kind (a Combine row).
  const auto rows = static_cast<size_t>(text.kindRows[kRowKindCount]);
  text.cells.rowCells.reserve(rows);
  text.cells.cellStarts.reserve(kItemCount * (kItemColumnCount + 1) + 6 * rows);
  renderStatsFile(state, text.text, kLineEnds, &text.cells);
  return text;
}

SheetText sheetTextOf(const StatsSheet& sheet) {
  SheetText text;
  text.version = sheet.version;
  text.hasShop = sheet.hasShop;
  text.lineEnds = kLineEnds;
  size_t entries = 0;
  for (const SheetRow& row : sheet.rows) entries += row.cells.size() + 1;
  text.cells.rowCells.reserve(sheet.rows.size());
  text.cells.cellStarts.reserve(entries);
  text.text = renderStatsSheet(sheet, kLineEnds, &text.cells);
  // These starts come from the version, not from sheet.rows, so they fit only a sheet that holds
  // that version's rows in file order.
  countRows(text);
  return text;
}

int32_t textRowIndex(const SheetText& text, std::string_view keyword, int32_t number) {
  for (int k = 0; k < kRowKindCount; ++k) {
    if (keyword != rowKeyword(static_cast<RowKind>(k))) continue;
    int32_t first = text.kindRows[static_cast<size_t>(k)];
    int32_t count = text.kindRows[static_cast<size_t>(k + 1)] - first;
    return number >= 0 && number < count ? first + number : -1;
  }
  return -1;
}

CellType textCellType(const SheetText& text, int32_t rowIndex, int32_t column) {
  if (!insideRows(text, rowIndex)) return {};
  RowKind kind = kindOfRow(text, rowIndex);
  int32_t number = rowIndex - text.kindRows[static_cast<size_t>(kind)];
  return cellTypeOf(text.version, text.hasShop, kind, number, column);
}

std::string textCell(const SheetText& text, int32_t rowIndex, int32_t column) {
  int64_t cell = textCellIndex(text, rowIndex, column);
  if (cell < 0) return "";
  const auto at = static_cast<size_t>(cell);
  const uint32_t start = text.cells.cellStarts[at];
  // The next entry lies one byte past this cell's end: starts 20 and 25 mean four bytes, 20 to 23.
  // The closing entry makes this hold for a row's last cell too.
  const uint32_t end = text.cells.cellStarts[at + 1] - 1;
  return cellTextOfFile(std::string_view(text.text).substr(start, end - start), text.lineEnds);
}

std::string textWithEdits(const SheetText& text, const std::vector<CellEdit>& edits) {
  // The cells' places, in text order; of two edits of one cell the later one.
  struct Placed {
    uint32_t cell;
    // Points into the caller's edits, which must stay unchanged until the text is built.
    const CellEdit* edit;
  };
  std::vector<Placed> order;
  order.reserve(edits.size());
  for (const CellEdit& edit : edits)
    if (int64_t cell = textCellIndex(text, edit.row, edit.column); cell >= 0)
      order.push_back({static_cast<uint32_t>(cell), &edit});
  // Has to be stable: edits of one cell keep their given order, so the last of an equal run is the
  // one that counts.
  std::stable_sort(order.begin(), order.end(),
                   [](const Placed& a, const Placed& b) { return a.cell < b.cell; });
  std::string out;
  out.reserve(text.text.size() + 64 * order.size());
  size_t from = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && order[i + 1].cell == order[i].cell) continue;
    const uint32_t start = text.cells.cellStarts[order[i].cell];
    out.append(text.text, from, start - from);
    appendCellText(out, order[i].edit->text, text.lineEnds);
    // Resumes at the old cell's end, so the separator after it is copied with the next unchanged
    // stretch.
    from = text.cells.cellStarts[order[i].cell + 1] - 1;
  }
  out.append(text.text, from);
  return out;
}

int32_t cellNumber(std::string_view text) {
  WholeNumberText read = readWholeNumberText(text);
  return static_cast<int32_t>(read.value);
}

// Bytes above the field's width are dropped: 300 gives 2C 01 in two bytes, but only 2C, which is
// 44, in one.
std::string fieldBytes(FieldType type, int32_t value) {
  auto bits = static_cast<uint32_t>(value);
  std::string bytes;
  for (int i = 0; i < fieldWidth(type); ++i) bytes += static_cast<char>(bits >> (8 * i) & 0xFF);
  return bytes;
}

std::vector<CellEdit> sharedByteEdits(const SheetText& text, const std::vector<CellEdit>& edits) {
  const int32_t firstItemRow = text.kindRows[static_cast<size_t>(RowKind::Item)];
  const int32_t itemRows = text.kindRows[static_cast<size_t>(RowKind::Item) + 1] - firstItemRow;
  // Where an item class cell lies in the executable, or nothing.
  auto position = [&](int32_t item, int32_t column) -> std::optional<int32_t> {
    // The range check also turns away edits of other row kinds, whose difference from firstItemRow
    // falls outside the item rows. The column check must come before kFieldWalk is indexed.
    if (item < 0 || item >= itemRows || itemColumnClass(column) < 0) return std::nullopt;
    return fieldPosition(text.version, kFieldWalk[static_cast<size_t>(column - kFirstClassColumn)], item);
  };
  std::unordered_map<int64_t, uint8_t> bytes;          // image offset: the value the edits give it
  std::unordered_map<int64_t, const std::string*> last;  // cell: the text of its last edit
  for (const CellEdit& edit : edits) {
    std::optional<int32_t> at = position(edit.row - firstItemRow, edit.column);
    if (!at) continue;
    FieldType type = kFieldWalk[static_cast<size_t>(edit.column - kFirstClassColumn)].fieldSlot().type;
    const std::string value = fieldBytes(type, cellNumber(edit.text));
    for (size_t i = 0; i < value.size(); ++i)
      bytes[*at + static_cast<int64_t>(i)] = static_cast<uint8_t>(value[i]);
    last[textCellIndex(text, edit.row, edit.column)] = &edit.text;
  }
  std::vector<CellEdit> shared;
  if (bytes.empty()) return shared;
  // Edited cells are visited as well, since a later edit of another cell may have changed their
  // bytes.
  for (int32_t item = 0; item < itemRows; ++item) {
    for (size_t f = 0; f < kFieldWalk.size(); ++f) {
      auto column = static_cast<int32_t>(kFirstClassColumn + f);
      std::optional<int32_t> at = position(item, column);
      if (!at) continue;
      FieldType type = kFieldWalk[f].fieldSlot().type;
      const int32_t row = firstItemRow + item;
      std::string cell;  // the cell's text as the edits leave it, read once needed
      auto lastEdit = last.end();
      bool onEditedBytes = false;
      std::string value;
      for (int i = 0; i < fieldWidth(type); ++i) {
        auto edited = bytes.find(*at + static_cast<int64_t>(i));
        if (edited == bytes.end()) continue;
        if (!onEditedBytes) {
          onEditedBytes = true;
          lastEdit = last.find(textCellIndex(text, row, column));
          // The cell's own text supplies the bytes that no edit touched. If a two-byte cell holds
          // 300 (2C 01) and an edit sets its first byte to 5, the result is 05 01, or 261.
          cell = lastEdit != last.end() ? *lastEdit->second : textCell(text, row, column);
          value = fieldBytes(type, cellNumber(cell));
        }
        value[static_cast<size_t>(i)] = static_cast<char>(edited->second);
      }
      if (!onEditedBytes) continue;
      uint32_t bits = 0;
      // Undoes fieldBytes, taking the highest byte first: 2C 01 becomes 0x012C, 300. The upper
      // bits stay zero, so reading the bits by field type is left to storedFieldValue.
      for (size_t i = value.size(); i-- > 0;) bits = bits << 8 | static_cast<uint8_t>(value[i]);
      std::string taken = numberText(storedFieldValue(type, static_cast<int32_t>(bits)));
      if (taken != cell) shared.push_back({row, column, std::move(taken)});
    }
  }
  return shared;
}

}  // namespace torvane
