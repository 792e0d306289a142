/*
 * Builds the stats sheet from the image and the description tables, renders it as tab-separated
 * text, and decides what may be typed into a cell. A skeleton pass lays out the rows with labels
 * and names, then ImageCells fills in the values; updates rerun the fill on the same sheet and
 * collect the cells that differ. Filling, typing and row lookup rely on one shared row and column
 * order. Columns count from 1 in cell references and from 0 in a row's cells. Typed text is
 * checked against the cell's type and comes back as the text to store or a reason for refusal.
 */
#include "editing/stats_cells.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/stats_layout.h"

namespace torvane {

namespace {

struct RowKindInfo {
  RowKind kind;
  const char* keyword;
  int32_t cellCount;  // columns of the row, the first included
};

// The entry's position must equal its RowKind value, because infoOf indexes without searching.
// Table rows count one cell for the label plus their values, so a table with two values per entry
// has three cells.
constexpr RowKindInfo kRowKindInfo[] = {
    {RowKind::Item, kItemKeyword, kItemColumnCount},
    {RowKind::Attach, kTableRowKinds[0].keyword, 1 + kTableRowKinds[0].valueCount},
    {RowKind::AmmoAttach, kTableRowKinds[1].keyword, 1 + kTableRowKinds[1].valueCount},
    {RowKind::Exclude, kTableRowKinds[2].keyword, 1 + kTableRowKinds[2].valueCount},
    {RowKind::Combine2, kTableRowKinds[3].keyword, 1 + kTableRowKinds[3].valueCount},
    {RowKind::Combine3, kTableRowKinds[4].keyword, 1 + kTableRowKinds[4].valueCount},
    {RowKind::ConvertWeapon, kTableRowKinds[5].keyword, 1 + kTableRowKinds[5].valueCount},
    {RowKind::ConvertAmmo, kTableRowKinds[6].keyword, 1 + kTableRowKinds[6].valueCount},
    {RowKind::AmmoName, kAmmoNameKeyword, 3},
    {RowKind::Sound, kSoundKeyword, 2},
    {RowKind::Burst, kBurstKeyword, 2},
};
static_assert(sizeof kRowKindInfo / sizeof kRowKindInfo[0] == kRowKindCount);

// Evaluated at compile time, so a kind added or moved in the enum without the same change in the
// table stops the build instead of giving rows the wrong keyword.
constexpr bool rowKindsInOrder() {
  for (int k = 0; k < kRowKindCount; ++k)
    if (static_cast<int>(kRowKindInfo[k].kind) != k) return false;
  return true;
}
static_assert(rowKindsInOrder());

const RowKindInfo& infoOf(RowKind kind) { return kRowKindInfo[static_cast<int>(kind)]; }

// The table row kinds follow Item in the order of kTableRowKinds.
const TableRowKind& tableRowKindOf(RowKind kind) {
  // Valid for table row kinds alone: Attach (1) gives index 0 and ConvertAmmo (7) gives index 6.
  // Other kinds would index out of the range meant for them.
  return kTableRowKinds[static_cast<int>(kind) - static_cast<int>(RowKind::Attach)];
}
bool isTableRow(RowKind kind) { return kind >= RowKind::Attach && kind <= RowKind::ConvertAmmo; }
static_assert(static_cast<int>(RowKind::Attach) == 1 && static_cast<int>(RowKind::ConvertAmmo) == 7,
              "the table row kinds follow Item in the order of kTableRowKinds");

std::string rowLabel(RowKind kind, int32_t number) {
  return std::string(rowKeyword(kind)) + ' ' + numberText(number);
}

// Up to the first 0, or the whole room; 16-bit characters give their low byte.
std::string slotString(ConstBytes image, int32_t offset, int32_t room, int32_t step) {
  std::string text;
  appendStoredString(text, image, offset, step, room);
  return text;
}

std::string descriptionText(const DescriptionTable& table, int32_t item, DescriptionField field) {
  std::string text;
  decodeDescription(table, item, field, text);
  return text;
}

// An item row's name or description cell, as make writes it.
std::string nameCellText(const DescriptionTables& descriptions, int32_t item,
                         const ItemTextField& text) {
  // Without a shop table the cell still exists and reads as not applicable, so the columns to its
  // right keep their places.
  if (text.shop && !descriptions.hasShop()) return std::string(kNotApplicable);
  return descriptionText(text.shop ? descriptions.shop : descriptions.items, item, text.field);
}

// Writes the cells that hold what the image holds, row by row; a cell whose
// text changes is told to `changed` (when given).
class ImageCells {
 public:
  ImageCells(StatsSheet& sheet, ConstBytes image, std::vector<CellRef>* changed)
      : sheet_(sheet), image_(image), changed_(changed), record_(kVersionCatalogue[sheet.version]) {}

  // The row counter runs on through all the loops and is not reset, so their order must match the
  // order in which sheetSkeleton adds the kinds: items, tables, ammo names, sounds, bursts. A loop
  // moved or left out would write the later values into the wrong rows.
  void fill() {
    WeaponAttachmentFlags flags = collectWeaponAttachments(image_, record_);
    int32_t row = 0;
    for (int32_t item = 0; item < kItemCount; ++item, ++row) {
      // The item's record in each class, found once for all its columns.
      std::array<std::optional<int32_t>, kItemClassCount> records;
      for (int c = 0; c < kItemClassCount; ++c)
        records[static_cast<size_t>(c)] =
            classRecordOffset(sheet_.version, static_cast<ItemClass>(c), item);
      // Both branches below advance the column, so an item without a record in some class gets a
      // not applicable cell for each of that class's fields and the following fields stay aligned
      // with kFieldWalk.
      int32_t column = kFirstClassColumn;
      for (FieldRef field : kFieldWalk) {
        const std::optional<int32_t>& record = records[static_cast<size_t>(field.itemClass)];
        const FieldSlot& slot = field.fieldSlot();
        if (record)
          setNumber(row, column++, readFieldAt(image_, slot.type, *record + slot.offset));
        else
          set(row, column++, kNotApplicable);
      }
      // Items without attachment columns get not applicable rather than 0, which keeps "does not
      // fit" apart from "has no such value". cellTypeOf applies the same test.
      bool weapon = hasAttachmentColumns(sheet_.version, item);
      for (int kind = 0; kind < kAttachmentKindCount; ++kind)
        set(row, column++, !weapon ? kNotApplicable : flags.has(item, kind) ? "1" : "0");
    }
    for (const TableRowKind& table : kTableRowKinds) {
      TableBounds bounds = chainedTableBounds(record_, table.table);
      // Values are 16-bit and adjacent, so value 1 is read 2 bytes into the entry and goes to
      // column 3, since column 1 holds the label.
      for (int32_t entry = 0; entry < bounds.entryCount(); ++entry, ++row)
        for (int value = 0; value < table.valueCount; ++value)
          setNumber(row, 2 + value, loadU16(image_, bounds.entryOffset(entry) + 2 * value));
    }
    // Table B sets the number of rows. Where table A is shorter, its column reads as not
    // applicable for the remaining rows while B's name is still shown. Both tables are read with a
    // step of 2 bytes per character.
    for (int32_t n = 0; n < ammoNameRowCount(record_, AmmoNameTable::B); ++n, ++row) {
      set(row, 2,
          n < ammoNameRowCount(record_, AmmoNameTable::A)
              ? slotString(image_, ammoNameRowOffset(record_, AmmoNameTable::A, n), kAmmoNameRoom, 2)
              : std::string(kNotApplicable));
      set(row, 3, slotString(image_, ammoNameRowOffset(record_, AmmoNameTable::B, n), kAmmoNameRoom, 2));
    }
    // Sound and burst strings take one byte per character, hence the step of 1.
    for (int32_t n = 0; n < kSoundCount; ++n, ++row)
      set(row, 2, slotString(image_, soundStringOffset(record_, n), kSoundRoom, 1));
    for (int32_t n = 0; n < kBurstCount; ++n, ++row)
      set(row, 2, slotString(image_, burstStringOffset(record_, n), kBurstRoom, 1));
  }

 private:
  void setNumber(int32_t row, int32_t column, int32_t value) {
    // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion cannot run out
    // of room and its error code needs no check.
    char digits[12];
    auto written = std::to_chars(digits, digits + sizeof digits, value);
    set(row, column, std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
  }

  // Takes a one-based column. Text equal to what the cell holds returns early, so a refill of an
  // unchanged image reports nothing.
  void set(int32_t row, int32_t column, std::string_view text) {
    std::string& cell = sheet_.rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column - 1)];
    if (cell == text) return;
    cell.assign(text);
    if (changed_ != nullptr) changed_->push_back({row, column});
  }

  StatsSheet& sheet_;
  ConstBytes image_;
  std::vector<CellRef>* changed_;
  const VersionRecord& record_;
};

// Every row with its label, names and descriptions, and room for the rest.
StatsSheet sheetSkeleton(int version, const DescriptionTables& descriptions) {
  StatsSheet sheet;
  sheet.version = version;
  sheet.hasShop = descriptions.hasShop();
  auto addRows = [&](RowKind kind) {
    for (int32_t n = 0; n < sheetRowCount(version, kind); ++n) {
      SheetRow row{kind, n, {}};
      // Cells get their full count here because ImageCells::set writes by index and does not grow
      // the row. Those not filled by this function stay empty until the fill.
      row.cells.resize(static_cast<size_t>(infoOf(kind).cellCount));
      row.cells[0] = rowLabel(kind, n);
      sheet.rows.push_back(std::move(row));
    }
  };
  addRows(RowKind::Item);
  // Runs while the sheet holds item rows alone, so no check of the kind is needed; adding the
  // other kinds first would write names into their cells.
  for (SheetRow& row : sheet.rows) {
    for (size_t t = 0; t < std::size(kItemTextFields); ++t)
      row.cells[1 + t] = nameCellText(descriptions, row.number, kItemTextFields[t]);
  }
  for (int k = static_cast<int>(RowKind::Attach); k < kRowKindCount; ++k)
    addRows(static_cast<RowKind>(k));
  return sheet;
}

}  // namespace

int32_t sheetRowCount(int version, RowKind kind) {
  const VersionRecord& record = kVersionCatalogue[version];
  switch (kind) {
    case RowKind::Item: return kItemCount;
    case RowKind::AmmoName: return ammoNameRowCount(record, AmmoNameTable::B);
    case RowKind::Sound: return kSoundCount;
    case RowKind::Burst: return kBurstCount;
    // Reached by the table row kinds, whose entry count comes from the bounds in the version's
    // record. A new kind that is no table needs its own case above, or tableRowKindOf would index
    // wrongly.
    default: return chainedTableBounds(record, tableRowKindOf(kind).table).entryCount();
  }
}

const char* rowKeyword(RowKind kind) { return infoOf(kind).keyword; }

// Null for storages without a number range, so a caller must rule out text and read-only cells
// before it dereferences the result.
const NumberStorage* numberStorage(CellStorage storage) {
  for (const NumberStorage& number : kNumberStorages)
    if (number.storage == storage) return &number;
  return nullptr;
}

namespace {

CellStorage cellStorageOf(FieldType type) {
  switch (type) {
    case FieldType::Unsigned8: return CellStorage::Unsigned8;
    case FieldType::Signed8: return CellStorage::Signed8;
    case FieldType::Unsigned16: return CellStorage::Unsigned16;
    case FieldType::Signed16: return CellStorage::Signed16;
    case FieldType::None: break;
  }
  return CellStorage::NotApplicable;
}

}  // namespace

StatsSheet readStatsSheet(int version, ConstBytes image, const DescriptionTables& descriptions) {
  StatsSheet sheet = sheetSkeleton(version, descriptions);
  ImageCells(sheet, image, nullptr).fill();
  return sheet;
}

// The sheet must come from readStatsSheet, as the rows and their cell counts are taken as they
// stand. Changed cells are appended to the list without clearing it, and names and descriptions
// are left to updateSheetNames.
void updateStatsSheet(StatsSheet& sheet, ConstBytes image, std::vector<CellRef>& changed) {
  ImageCells(sheet, image, &changed).fill();
}

void updateSheetNames(StatsSheet& sheet, const DescriptionTables& descriptions,
                      std::vector<CellRef>& changed) {
  for (size_t r = 0; r < sheet.rows.size(); ++r) {
    SheetRow& row = sheet.rows[r];
    if (row.kind != RowKind::Item) break;  // the item rows come first
    for (size_t t = 0; t < std::size(kItemTextFields); ++t) {
      std::string text = nameCellText(descriptions, row.number, kItemTextFields[t]);
      if (row.cells[1 + t] == text) continue;
      row.cells[1 + t] = std::move(text);
      // The cell at index 1 + t is column 2 + t, because references count columns from 1.
      changed.push_back({static_cast<int32_t>(r), static_cast<int32_t>(2 + t)});
    }
  }
}

// With CR LF line ends, each line feed gains a CR even if one already precedes it: "a\r\nb" is
// written as "a\r\r\nb". cellTextOfFile takes exactly one CR away again, so the cell's own CR
// survives the round trip.
void appendCellText(std::string& out, std::string_view cell, LineEnds lineEnds) {
  if (lineEnds == LineEnds::Lf || cell.find('\n') == std::string_view::npos) {
    out += cell;
    return;
  }
  for (char c : cell) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

std::string cellTextOfFile(std::string_view fileText, LineEnds lineEnds) {
  if (lineEnds == LineEnds::Lf || fileText.find('\n') == std::string_view::npos)
    return std::string(fileText);
  std::string cell;
  // Drops a CR just before a line feed and keeps the others, including one at the very end of the
  // text. In "\r\r\n" the first CR is followed by another CR and stays.
  for (size_t i = 0; i < fileText.size(); ++i)
    if (!(fileText[i] == '\r' && i + 1 < fileText.size() && fileText[i + 1] == '\n'))
      cell += fileText[i];
  return cell;
}

// When `cells` is given, it receives the offset of each cell's start, plus one closing entry per
// row, so a cell ends one byte before the next entry. Cells "ab" and "c" at offset 100 give 100,
// 103 and 105: lengths 103 - 100 - 1 = 2 and 105 - 103 - 1 = 1. The lists are appended to, so they
// must arrive empty.
std::string renderStatsSheet(const StatsSheet& sheet, LineEnds lineEnds, StatsTextCells* cells) {
  std::string out = columnHeadings();
  out.reserve(512 * 1024);
  for (const SheetRow& row : sheet.rows) {
    // Closes the previous row before the line break is added, while the size still marks the end
    // of its last cell. The first row has none before it, which the empty rowCells shows.
    if (cells != nullptr && !cells->rowCells.empty())
      cells->cellStarts.push_back(static_cast<uint32_t>(out.size() + 1));
    if (lineEnds == LineEnds::CrLf) out += '\r';
    out += '\n';
    // Stores the index in cellStarts of the row's first cell, so it must come after the previous
    // row's closing entry and before this row's cells.
    if (cells != nullptr) cells->rowCells.push_back(static_cast<uint32_t>(cells->cellStarts.size()));
    for (size_t c = 0; c < row.cells.size(); ++c) {
      if (c != 0) out += '\t';
      if (cells != nullptr) cells->cellStarts.push_back(static_cast<uint32_t>(out.size()));
      appendCellText(out, row.cells[c], lineEnds);
    }
  }
  // The loop closes a row when the next one begins, so the last row is closed here.
  if (cells != nullptr && !cells->rowCells.empty())
    cells->cellStarts.push_back(static_cast<uint32_t>(out.size() + 1));
  return out;
}

int32_t sheetRowIndex(const StatsSheet& sheet, std::string_view keyword, int32_t number) {
  for (const RowKindInfo& info : kRowKindInfo) {
    if (keyword != info.keyword) continue;
    // The rows stand in the order of their kinds, each kind's numbered from 0.
    auto first = std::partition_point(sheet.rows.begin(), sheet.rows.end(),
                                      [&](const SheetRow& row) { return row.kind < info.kind; });
    // The remaining rows include those of later kinds, so this bound merely keeps the iterator
    // inside the sheet. A number past its own kind is caught below: with 5 rows of a kind, number
    // 5 lands on the next kind's first row and gives -1.
    if (number < 0 || number >= sheet.rows.end() - first) return -1;
    auto at = first + number;
    return at->kind == info.kind ? static_cast<int32_t>(at - sheet.rows.begin()) : -1;
  }
  return -1;
}

CellType cellType(const StatsSheet& sheet, int32_t rowIndex, int32_t column) {
  if (rowIndex < 0 || static_cast<size_t>(rowIndex) >= sheet.rows.size()) return {};
  const SheetRow& row = sheet.rows[static_cast<size_t>(rowIndex)];
  return cellTypeOf(sheet.version, sheet.hasShop, row.kind, row.number, column);
}

// Works from the version and row alone, without reading a cell. Its conditions for an empty type
// must stay the same as those under which the fill and nameCellText write not applicable, or a
// cell could show no value and yet take one.
CellType cellTypeOf(int version, bool hasShop, RowKind kind, int32_t number, int32_t column) {
  if (column < 1 || column > infoOf(kind).cellCount) return {};
  if (column == 1) return {CellStorage::RowLabel, 0};
  const VersionRecord& record = kVersionCatalogue[version];
  switch (kind) {
    case RowKind::Item: {
      constexpr DescriptionField kTexts[] = {kShortName, kLongName, kDescription, kShopName,
                                             kShopDescription};
      if (column < kFirstClassColumn) {
        // Columns 5 and 6 are the shop's name and description. Column 2 is the first text, hence
        // the index column - 2.
        if (column >= 5 && !hasShop) return {};
        return {CellStorage::Description, kTexts[column - 2].room};
      }
      if (column < kFirstFlagColumn) {
        // The same walk that the fill uses, so a column's type and its value come from the same
        // field.
        FieldRef field = kFieldWalk[static_cast<size_t>(column - kFirstClassColumn)];
        if (!classRecordOffset(version, field.itemClass, number)) return {};
        return {cellStorageOf(field.fieldSlot().type), 0};
      }
      if (!hasAttachmentColumns(version, number)) return {};
      return {CellStorage::Flag, 0};
    }
    case RowKind::AmmoName:
      if (column == 2 && number >= ammoNameRowCount(record, AmmoNameTable::A)) return {};
      return {CellStorage::Text, kAmmoNameRoom};
    case RowKind::Sound: return {CellStorage::Text, kSoundRoom};
    case RowKind::Burst: return {CellStorage::Text, kBurstRoom};
    default: break;
  }
  // Table rows hold 16-bit unsigned values in each column after the label, matching the loadU16 in
  // the fill.
  return isTableRow(kind) ? CellType{CellStorage::Unsigned16, 0} : CellType{};
}

// The tests go from left to right, each relying on the earlier ones having returned, so the
// subtraction in each index cannot go below 0. Columns outside the row give an empty string.
const char* itemColumnHeading(int32_t column) {
  constexpr const char* kFixed[] = {"Offset", "Short Name", "Long Name", "Description",
                                    "Bobby Ray's Name", "Bobby Ray's Description"};
  static_assert(sizeof kFixed / sizeof kFixed[0] == kFixedHeadingCount);
  if (column < 1 || column > kItemColumnCount) return "";
  if (column < kFirstClassColumn) return kFixed[column - 1];
  if (column < kFirstFlagColumn)
    return kFieldWalk[static_cast<size_t>(column - kFirstClassColumn)].fieldSlot().columnName;
  return kAttachmentKinds[column - kFirstFlagColumn].name;
}

int itemColumnClass(int32_t column) {
  if (column < kFirstClassColumn || column >= kFirstFlagColumn) return -1;
  return static_cast<int>(kFieldWalk[static_cast<size_t>(column - kFirstClassColumn)].itemClass);
}

int itemColumnAttachmentKind(int32_t column) {
  if (column < kFirstFlagColumn || column > kItemColumnCount) return -1;
  return column - kFirstFlagColumn;
}

namespace {

std::string rangeWords(const NumberStorage& number) {
  if (number.storage == CellStorage::Flag) return "1 if the attachment fits, 0 if not";
  return "a whole number from " + numberText(number.lowest) + " to " + numberText(number.highest);
}

// Every text that patch reads as one whole number is taken, surrounding
// whitespace included, and shown as make writes that number.
CellEntry checkNumber(const NumberStorage& number, std::string_view typed) {
  constexpr std::string_view kWhitespace = " \t\n\r\v\f";
  size_t first = typed.find_first_not_of(kWhitespace);
  size_t last = typed.find_last_not_of(kWhitespace);
  // For blank input both searches return npos, and substr from there would throw, so an empty view
  // is made instead and is refused just below as empty.
  std::string_view digits = first == std::string_view::npos
                                ? std::string_view()
                                : typed.substr(first, last - first + 1);
  CellEntry entry;
  if (digits.empty()) {
    entry.reason = "empty: type " + rangeWords(number);
    return entry;
  }
  WholeNumberText read = readWholeNumberText(digits);
  if (!read.whole) {
    entry.reason = "not a whole number: type " + rangeWords(number);
    return entry;
  }
  int64_t value = read.value;
  // The range is checked on the 64-bit value, before the narrowing below: 65536 cut to 16 bits
  // would otherwise pass as 0.
  if (value < number.lowest || value > number.highest) {
    if (number.storage == CellStorage::Flag)
      entry.reason = std::string(digits) + " is no attachment flag: type " + rangeWords(number);
    else {
      entry.reason = std::string(digits) + " does not fit " +
                     (number.name[0] == 'u' ? "an " : "a ") + number.name + " field: type " +
                     rangeWords(number);
      // The same refusal without the name of the field's storage type.
      entry.plainReason = std::string(digits) + " does not fit: type " + rangeWords(number);
    }
    return entry;
  }
  entry.accepted = true;
  // The number is written anew rather than copied, so " 12 " is stored as "12" and compares equal
  // to the text the fill makes for 12.
  entry.text = numberText(static_cast<int32_t>(value));
  return entry;
}

// A string goes into the file as it stands, and the file carries every byte
// but these: a tab would end its cell and a line feed its row, a zero byte
// ends the string, and patch drops every double quote from these strings. A
// CR is carried, even before the line end (CR LF) that follows the string.
CellEntry checkString(CellType type, std::string_view text) {
  CellEntry entry;
  // Stops at the first character that cannot be carried, which alone supplies the reason; this
  // comes before the length test, so an overlong text with a tab is refused for the tab.
  for (char c : text) {
    if (c == '\t') {
      entry.reason = "holds a tab, which would end the cell in the stats file";
    } else if (c == '\n') {
      entry.reason = "holds a line feed, which would end the row in the stats file";
    } else if (c == '\0') {
      entry.reason = "holds a zero character, which would end the string in the stats file";
    } else if (c == '"') {
      entry.reason = "holds a double quote, which the stats file cannot carry in this string";
    } else {
      continue;
    }
    return entry;
  }
  // The room counts the closing zero, so a room of 20 takes 19 characters. It must be at least 1,
  // since a room of 0 would turn into a huge limit when cast.
  auto longest = static_cast<size_t>(type.room - 1);
  if (text.size() > longest) {
    entry.reason = "longer than " + numberText(type.room - 1) + " characters: it has " +
                   numberText(static_cast<int32_t>(text.size()));
    return entry;
  }
  entry.accepted = true;
  entry.text = std::string(text);
  return entry;
}

// Writes exactly four hex digits, from the highest down, so 0xD83D becomes U+D83D. That covers the
// surrogates, D800 to DFFF, for which it is called; a code above FFFF would lose its upper digits.
std::string codeName(char32_t code) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) name += kHex[code >> shift & 0xF];
  return name;
}

CellEntry refuseReadOnly(CellType type) {
  CellEntry entry;
  if (type.storage == CellStorage::RowLabel)
    entry.reason = "the row's keyword and number cannot be changed";
  else
    entry.reason = "n/a: this row has no value in this column";
  return entry;
}

}  // namespace

CellEntry checkCellText(CellType type, std::string_view text) {
  // Read-only cells must leave before the last line, which dereferences numberStorage's result
  // without a null check and so needs each remaining storage to have an entry in kNumberStorages.
  if (!type.editable()) return refuseReadOnly(type);
  if (type.storage == CellStorage::Text || type.storage == CellStorage::Description)
    return checkString(type, text);
  return checkNumber(*numberStorage(type.storage), text);
}

CellEntry checkCellEntry(CellType type, GameCharset charset, std::string_view typed) {
  if (type.storage != CellStorage::Text && type.storage != CellStorage::Description)
    return checkCellText(type, typed);
  // Encoding comes before the checks because the room counts bytes of the code page, not of UTF-8:
  // an "é" typed as two bytes takes one byte once encoded in a Western code page.
  EncodedGameText encoded = encodeGameText(charset, typed);
  if (!encoded.encoded) {
    CellEntry entry;
    if (encoded.loneSurrogate != 0)
      entry.reason = "holds " + codeName(encoded.loneSurrogate) +
                     ", a lone surrogate: half of a character, without its other half";
    else if (!encoded.missing.empty())
      entry.reason = "\"" + encoded.missing + "\" is not in the game's character set (" +
                     gameCharsetInfo(charset).name + ")";
    else
      entry.reason = "not readable text";
    return entry;
  }
  // patch cuts a name or description to its room, with its warning; the
  // characters a cell cannot carry are refused wherever they stand.
  std::string_view text = encoded.bytes;
  std::string warning;
  const auto longest = static_cast<size_t>(type.room - 1);
  if (type.storage == CellStorage::Description && text.size() > longest) {
    // Checks the full text with a room too large to matter, so the part about to be cut is
    // examined too. With a room of 80, a tab at position 90 still refuses the entry instead of
    // vanishing with the cut.
    if (CellEntry carried = checkString({type.storage, 0x7FFFFFFF}, text); !carried.accepted)
      return carried;
    warning = "longer than " + numberText(type.room - 1) + " characters; the rest was dropped";
    text = text.substr(0, longest);
  }
  CellEntry entry = checkString(type, text);
  // The warning goes with accepted text alone, as a refusal has its own reason. Text storage never
  // gets one: an overlong string there is refused by checkString, not cut.
  if (entry.accepted) entry.warning = std::move(warning);
  return entry;
}

}  // namespace torvane
