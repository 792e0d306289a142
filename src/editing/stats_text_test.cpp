#include "editing/stats_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statsfile/dump.h"
#include "support/synthetic_game.h"

namespace torvane {
namespace {

constexpr int kBetaGerman = 1;  // "V0.95 Beta German"

testing::SyntheticContent awkwardStrings() {
  testing::SyntheticContent awkward;
  awkward.unterminatedStrings = true;
  awkward.separatorsInStrings = true;
  return awkward;
}

StatsSheet sheetOf(const RunState& state) {
  return readStatsSheet(state.version, state.image.bytes(), state.descriptions);
}

// The dump's text tells each cell where the sheet holds it apart, in every
// build and with strings that hold tabs and line ends of their own.
TEST(SheetText, EveryCellIsFoundWhereTheSheetHasIt) {
  for (int version = 0; version < kVersionCount; ++version) {
    for (const testing::SyntheticContent& content : {testing::SyntheticContent{}, awkwardStrings()}) {
      SCOPED_TRACE(kVersionCatalogue[version].label);
      RunState state;
      testing::loadSyntheticRunState(state, version, 7, content);
      const StatsSheet sheet = sheetOf(state);
      const SheetText text = sheetTextOf(state);
      std::string dump;
      renderStatsFile(state, dump, LineEnds::CrLf);
      ASSERT_EQ(text.text, dump);
      const SheetText rendered = sheetTextOf(sheet);
      EXPECT_EQ(rendered.text, dump);
      EXPECT_EQ(rendered.cells.rowCells, text.cells.rowCells);
      EXPECT_EQ(rendered.cells.cellStarts, text.cells.cellStarts);
      ASSERT_EQ(text.cells.rowCells.size(), sheet.rows.size());
      for (size_t r = 0; r < sheet.rows.size(); ++r) {
        const SheetRow& row = sheet.rows[r];
        const auto index = static_cast<int32_t>(r);
        ASSERT_EQ(textRowIndex(text, rowKeyword(row.kind), row.number), index) << row.cells[0];
        for (size_t c = 0; c < row.cells.size(); ++c) {
          const auto column = static_cast<int32_t>(c + 1);
          ASSERT_EQ(textCell(text, index, column), row.cells[c]) << row.cells[0] << ", column " << column;
          const CellType expected = cellType(sheet, index, column);
          const CellType found = textCellType(text, index, column);
          ASSERT_EQ(found.storage, expected.storage) << row.cells[0] << ", column " << column;
          ASSERT_EQ(found.room, expected.room);
        }
        EXPECT_EQ(textCellIndex(text, index, 0), -1);
        EXPECT_EQ(textCellIndex(text, index, static_cast<int32_t>(row.cells.size()) + 1), -1);
      }
      EXPECT_EQ(textRowIndex(text, "Sound", -1), -1);
      EXPECT_EQ(textRowIndex(text, "Item", kItemCount), -1);
      EXPECT_EQ(textRowIndex(text, "Items", 0), -1);
      EXPECT_EQ(textCell(text, static_cast<int32_t>(sheet.rows.size()), 1), "");
    }
  }
}

// Edited cells give the text of the sheet with those cells set: in any
// order, the later of two edits of one cell, next to strings that hold tabs
// and line feeds, a line feed of the edit's own with its CR.
TEST(SheetText, EditsTakeTheirCellsPlacesInTheText) {
  RunState state;
  testing::loadSyntheticRunState(state, kBetaGerman, 7, awkwardStrings());
  StatsSheet sheet = sheetOf(state);
  const SheetText text = sheetTextOf(state);
  // A name row whose first string holds a separator, and its second string.
  int32_t names = -1;
  for (size_t r = 0; r < sheet.rows.size() && names < 0; ++r)
    if (sheet.rows[r].kind == RowKind::AmmoName &&
        sheet.rows[r].cells[1].find_first_of("\t\n") != std::string::npos)
      names = static_cast<int32_t>(r);
  ASSERT_GE(names, 0) << "the synthetic strings hold no separator";
  const int32_t item = textRowIndex(text, "Item", 12);
  const int32_t burst = textRowIndex(text, "Burst", 15);
  const std::vector<CellEdit> edits = {
      {burst, 2, "last\nrow"},
      {names, 3, "after the tab"},
      {item, 15, "77"},
      {item, 7, "1"},
      {item, 15, "78"},
      {static_cast<int32_t>(sheet.rows.size()), 2, "no such row"},
      {item, kItemColumnCount + 1, "no such column"},
  };
  for (const CellEdit& edit : edits)
    if (edit.row < static_cast<int32_t>(sheet.rows.size()) && edit.column <= kItemColumnCount)
      sheet.rows[static_cast<size_t>(edit.row)].cells[static_cast<size_t>(edit.column - 1)] = edit.text;
  EXPECT_EQ(textWithEdits(text, edits), renderStatsSheet(sheet, LineEnds::CrLf));
  EXPECT_EQ(textWithEdits(text, {}), text.text);
}

}  // namespace
}  // namespace torvane
