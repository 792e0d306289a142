// A stats text with where each of its cells lies: the file `make` writes for
// an image, or an editor's sheet rendered, in which single cells are read and
// edited cells are put in place in one pass. Reading a cell here costs only
// that cell, where a sheet holds every cell's text apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editing/stats_cells.h"
#include "image/field_catalogue.h"
#include "run_state.h"
#include "statsfile/dump.h"

namespace torvane {

struct SheetText {
  int version = -1;
  bool hasShop = false;
  LineEnds lineEnds = LineEnds::CrLf;
  std::string text;
  StatsTextCells cells;
  // The index of each kind's first row, in file order, then the count of rows.
  std::array<int32_t, kRowKindCount + 1> kindRows{};
};

// The stats file `make` writes for the state's image, CR LF line ends.
SheetText sheetTextOf(const RunState& state);
// The sheet's own text, CR LF line ends.
SheetText sheetTextOf(const StatsSheet& sheet);

// The index of the row `keyword` `number` (keyword as the file spells it), or -1.
int32_t textRowIndex(const SheetText& text, std::string_view keyword, int32_t number);

// The cell at 1-based `column` of row `rowIndex`; NotApplicable outside the row.
CellType textCellType(const SheetText& text, int32_t rowIndex, int32_t column);

// The cell's number in the text (its index into cells.cellStarts), or -1
// when the text has no such cell.
int64_t textCellIndex(const SheetText& text, int32_t rowIndex, int32_t column);

// A cell's text as a sheet holds it (a stored string's line feeds without
// the CRs the file gives them); "" outside the rows.
std::string textCell(const SheetText& text, int32_t rowIndex, int32_t column);

// The text with each edited cell's text in place of the cell's; of two edits
// of one cell the later one counts; an edit outside the rows is left out.
std::string textWithEdits(const SheetText& text, const std::vector<CellEdit>& edits);

// A number cell's value, from its text as make writes it.
int32_t cellNumber(std::string_view text);

// The bytes of a number of the field type, lowest first, as the executable
// stores them.
std::string fieldBytes(FieldType type, int32_t value);

// In some builds two item class cells lie on the same bytes. The patch reader
// writes every cell, and of two on the same bytes the one it reads last
// wins, so an edit of one must go into the other too: these are the edits
// that give every item class cell on the bytes `edits` set the value those
// bytes take (of two edits on one byte the later counts), for each cell whose
// text then differs from its own last edit, or from the text's where it has
// none. Put after `edits`, they make the text say one value on each byte.
std::vector<CellEdit> sharedByteEdits(const SheetText& text, const std::vector<CellEdit>& edits);

}  // namespace torvane
