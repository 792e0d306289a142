// The stats file as a grid of cells, for an editor that shows every value the
// file holds and checks each typed value against the place it goes to. The
// cells hold exactly the text `make` writes, so an edited grid is an edited
// stats file, read back by the one patch reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "descriptions/description_tables.h"
#include "editing/game_text.h"
#include "image/field_catalogue.h"
#include "statsfile/dump.h"
#include "statsfile/stats_layout.h"

namespace torvane {

// The kinds of rows after the heading line, in file order.
enum class RowKind : uint8_t {
  Item,
  Attach,
  AmmoAttach,
  Exclude,
  Combine2,
  Combine3,
  ConvertWeapon,
  ConvertAmmo,
  AmmoName,
  Sound,
  Burst,
};
inline constexpr int kRowKindCount = 11;

const char* rowKeyword(RowKind kind);

// What a cell holds, and so what may be typed into it.
enum class CellStorage : uint8_t {
  NotApplicable,  // "n/a": the row has no value here
  RowLabel,       // the first cell: keyword and row number
  Description,    // a name or description: saved by patch --names and the page
  Unsigned8,
  Signed8,
  Unsigned16,
  Signed16,
  Flag,  // a weapon attachment flag: 1 fits, 0 does not
  Text,  // a string saved into the executable
};

struct CellType {
  CellStorage storage = CellStorage::NotApplicable;
  int32_t room = 0;  // Text and Description: the place's room, terminator included

  bool editable() const {
    return storage >= CellStorage::Unsigned8 || storage == CellStorage::Description;
  }
};

// The numeric storages with their ranges and the words the messages use.
struct NumberStorage {
  CellStorage storage;
  const char* name;
  int32_t lowest;
  int32_t highest;
};
inline constexpr NumberStorage kNumberStorages[] = {
    {CellStorage::Unsigned8, "unsigned 8-bit", 0, 255},
    {CellStorage::Signed8, "signed 8-bit", -128, 127},
    {CellStorage::Unsigned16, "unsigned 16-bit", 0, 65535},
    {CellStorage::Signed16, "signed 16-bit", -32768, 32767},
    {CellStorage::Flag, "attachment flag", 0, 1},
};
const NumberStorage* numberStorage(CellStorage storage);

// One row of the file; cells[0] is column 1 ("Item 12"), cells[k] column k + 1.
struct SheetRow {
  RowKind kind;
  int32_t number;
  std::vector<std::string> cells;
};

// Every row of a build's stats file after the heading line, in file order.
struct StatsSheet {
  int version = -1;
  bool hasShop = false;
  std::vector<SheetRow> rows;
};

// How many rows of `kind` the stats file of catalogue row `version` holds.
int32_t sheetRowCount(int version, RowKind kind);

// The cells as `make` writes them for this image, with the names and
// descriptions of `descriptions`.
StatsSheet readStatsSheet(int version, ConstBytes image, const DescriptionTables& descriptions);

struct CellRef {
  int32_t row;
  int32_t column;
};

// One cell's new text, in the game's code page as the stats file holds it.
struct CellEdit {
  int32_t row;     // index into the sheet's rows
  int32_t column;  // 1-based, as in the file
  std::string text;
};

// The sheet read anew from another image of its build (the names and
// descriptions stay); every cell whose text changed is added to `changed`.
void updateStatsSheet(StatsSheet& sheet, ConstBytes image, std::vector<CellRef>& changed);

// The name and description cells read anew from `descriptions`; every cell
// whose text changed is added to `changed`.
void updateSheetNames(StatsSheet& sheet, const DescriptionTables& descriptions,
                      std::vector<CellRef>& changed);

// The heading line and every row: renderStatsFile's bytes for the unedited
// sheet, with the same line ends. `cells`, when given, receives where each
// cell lies, as renderStatsFile tells it.
std::string renderStatsSheet(const StatsSheet& sheet, LineEnds lineEnds,
                             StatsTextCells* cells = nullptr);

// A cell's text as the file holds it: with CR LF line ends, a line feed that a
// stored string holds gets its CR too, as make writes it.
void appendCellText(std::string& out, std::string_view cell, LineEnds lineEnds);
// The reverse: a cell's text as the sheet holds it, from the file's bytes.
std::string cellTextOfFile(std::string_view fileText, LineEnds lineEnds);

// The index of the row `keyword` `number` (keyword as the file spells it), or -1.
int32_t sheetRowIndex(const StatsSheet& sheet, std::string_view keyword, int32_t number);

// The cell at 1-based `column` of row `rowIndex`; NotApplicable outside the row.
CellType cellType(const StatsSheet& sheet, int32_t rowIndex, int32_t column);
// The same for row `number` of `kind` in the stats file of catalogue row
// `version`, read with shop descriptions or without.
CellType cellTypeOf(int version, bool hasShop, RowKind kind, int32_t number, int32_t column);

// The heading of an item row's column (1 to 70); "" for other columns.
const char* itemColumnHeading(int32_t column);
// The class of an item row's class column (7 to 62), or -1.
int itemColumnClass(int32_t column);
// The attachment kind of an item row's flag column (63 to 70), or -1.
int itemColumnAttachmentKind(int32_t column);

inline constexpr int32_t kItemColumnCount = kHeadingCount;

// A typed entry checked against its cell: the cell's text in the stats file
// (in the game's code page), or why it was refused.
struct CellEntry {
  bool accepted = false;
  std::string text;
  std::string reason;
  std::string warning;  // accepted as `text`, other than typed: why
  // The reason in a modder's words, for the page's cell: what the cell takes,
  // without how the game stores it ("an unsigned 16-bit field"). Empty where
  // `reason` already says nothing more.
  std::string plainReason;

  const std::string& reasonInPlainWords() const { return plainReason.empty() ? reason : plainReason; }
};

// Checks what was typed (UTF-8) for a cell of `type`. A number is any text
// that patch reads as one whole number ("12.0", "\"7\"", surrounding
// whitespace), within the storage's range, and is given as make writes it;
// a string fits its room and holds only characters that the code page has
// and the stats file carries (control characters and CRs included). Nothing
// is cut to fit but a name or description, which patch cuts to its room with
// a warning: it is accepted cut, with that warning.
CellEntry checkCellEntry(CellType type, GameCharset charset, std::string_view typed);

// The same for a cell's text in the game's code page, as an edit carries it.
CellEntry checkCellText(CellType type, std::string_view text);

}  // namespace torvane
