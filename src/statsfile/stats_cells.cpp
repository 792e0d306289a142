/*
 * Turns the data held in a program image into a sheet of text rows and judges which cells may be
 * edited and with what text. readStatsSheet reads the image into rows, renderStatsSheet joins them
 * into tab-separated text, and sheetRowIndex finds a row again by keyword and number. cellType
 * works out what a cell stores, and its answer goes to checkCellText or checkCellEntry, which
 * return either the text to keep or a reason for refusal. These steps share the order of
 * kRowKindInfo for rows and the order of kFieldWalk for item columns, so reading and lookup must
 * change together.
 */
#include "statsfile/stats_cells.h"

#include <charconv>
#include <optional>

#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/stats_layout.h"

namespace torvane {

namespace {

// Describes one kind of row. cellCount bounds the columns that cellType accepts, so it must equal
// the number of cells readStatsSheet pushes for that kind.
struct RowKindInfo {
  RowKind kind;
  const char* keyword;
  int32_t cellCount;  // columns of the row, the first included
};

// Indexed by the numeric value of RowKind, and walked in this order by sheetRowIndex, so it must
// also match the order in which readStatsSheet adds rows. Table kinds count their values plus the
// label, while AmmoName has 3 cells: the label, the string from table A and the one from table B.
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

// infoOf indexes the table without searching, so an entry out of place would silently give another
// kind's keyword and cell count. Checking this at compile time stops the build instead.
constexpr bool rowKindsInOrder() {
  for (int k = 0; k < kRowKindCount; ++k)
    if (static_cast<int>(kRowKindInfo[k].kind) != k) return false;
  return true;
}
static_assert(rowKindsInOrder());

const RowKindInfo& infoOf(RowKind kind) { return kRowKindInfo[static_cast<int>(kind)]; }

// The table row kinds follow Item in the order of kTableRowKinds.
const TableRowKind& tableRowKindOf(RowKind kind) {
  // Only kinds that pass isTableRow may come here: Attach gives index 0 and ConvertAmmo index 6,
  // while Item would give -1.
  return kTableRowKinds[static_cast<int>(kind) - static_cast<int>(RowKind::Attach)];
}
bool isTableRow(RowKind kind) { return kind >= RowKind::Attach && kind <= RowKind::ConvertAmmo; }

std::string numberText(int32_t value) {
  // The longest int32_t, -2147483648, takes 11 characters. std::to_chars writes no terminating 0,
  // so the string is built up to result.ptr.
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

std::string rowLabel(RowKind kind, int32_t number) {
  return std::string(rowKeyword(kind)) + ' ' + numberText(number);
}

// Up to the first 0, or the whole room; 16-bit characters give their low byte.
std::string slotString(ConstBytes image, int32_t offset, int32_t room, int32_t step) {
  std::string text;
  for (int32_t character = 0; character < room; ++character) {
    // step is the distance in bytes between characters: 1 for sound and burst strings, 2 for ammo
    // names. With step 2 the high byte is skipped, so a character whose low byte is 0 ends the
    // text whatever its high byte holds.
    uint8_t byte = loadU8(image, offset + character * step);
    if (byte == 0) break;
    text += static_cast<char>(byte);
  }
  return text;
}

std::string descriptionText(const DescriptionTable& table, int32_t item, DescriptionField field) {
  std::string text;
  decodeDescription(table, item, field, text);
  return text;
}

// Cells are pushed in column order: label, three item texts, two shop texts, the fields of
// kFieldWalk, then the attachment flags. cellType and itemColumnHeading compute their indexes from
// the same order, so a value that does not apply still takes a cell; leaving it out would shift
// the columns after it.
SheetRow itemRow(int version, ConstBytes image, const DescriptionTables& descriptions,
                 const WeaponAttachmentFlags& flags, int32_t item) {
  SheetRow row{RowKind::Item, item, {}};
  std::vector<std::string>& cells = row.cells;
  cells.reserve(kItemColumnCount);
  cells.push_back(rowLabel(RowKind::Item, item));
  cells.push_back(descriptionText(descriptions.items, item, kShortName));
  cells.push_back(descriptionText(descriptions.items, item, kLongName));
  cells.push_back(descriptionText(descriptions.items, item, kDescription));
  if (descriptions.hasShop()) {
    cells.push_back(descriptionText(descriptions.shop, item, kShopName));
    cells.push_back(descriptionText(descriptions.shop, item, kShopDescription));
  } else {
    cells.emplace_back(kNotApplicable);
    cells.emplace_back(kNotApplicable);
  }
  for (FieldRef field : kFieldWalk) {
    // An empty result means the item has no value for this field, which differs from a stored 0:
    // the first prints kNotApplicable, the second "0".
    std::optional<int32_t> value = readField(image, version, field, item);
    cells.push_back(value ? numberText(*value) : std::string(kNotApplicable));
  }
  bool weapon = hasAttachmentColumns(version, item);
  for (int kind = 0; kind < kAttachmentKindCount; ++kind)
    cells.emplace_back(!weapon ? kNotApplicable : flags.has(item, kind) ? "1" : "0");
  return row;
}

}  // namespace

const char* rowKeyword(RowKind kind) { return infoOf(kind).keyword; }

const NumberStorage* numberStorage(CellStorage storage) {
  // Gives null for a storage with no entry in kNumberStorages, so callers can tell number cells
  // from the others.
  for (const NumberStorage& number : kNumberStorages)
    if (number.storage == storage) return &number;
  return nullptr;
}

CellStorage cellStorageOf(FieldType type) {
  switch (type) {
    case FieldType::Unsigned8: return CellStorage::Unsigned8;
    case FieldType::Signed8: return CellStorage::Signed8;
    case FieldType::Unsigned16: return CellStorage::Unsigned16;
    case FieldType::Signed16: return CellStorage::Signed16;
    // A field without a type leaves the switch and becomes NotApplicable. With no default label, a
    // compiler that warns about switches can point out a newly added FieldType.
    case FieldType::None: break;
  }
  return CellStorage::NotApplicable;
}

// version indexes kVersionCatalogue directly and must be a valid index. The rows are added kind by
// kind in the order of RowKind, each numbered from 0, which sheetRowIndex depends on.
StatsSheet readStatsSheet(int version, ConstBytes image, const DescriptionTables& descriptions) {
  const VersionRecord& record = kVersionCatalogue[version];
  StatsSheet sheet;
  sheet.version = version;
  sheet.hasShop = descriptions.hasShop();
  // Collected once for the whole image, before the item loop, since each item row asks it for its
  // own flags.
  WeaponAttachmentFlags flags = collectWeaponAttachments(image, record);
  for (int32_t item = 0; item < kItemCount; ++item)
    sheet.rows.push_back(itemRow(version, image, descriptions, flags, item));
  for (int k = static_cast<int>(RowKind::Attach); k <= static_cast<int>(RowKind::ConvertAmmo); ++k) {
    auto kind = static_cast<RowKind>(k);
    const TableRowKind& table = tableRowKindOf(kind);
    // The bounds come from the version record, so the number of rows of a table kind can differ
    // between versions. A table with no entries adds no rows, which sheetRowIndex copes with.
    TableBounds bounds = chainedTableBounds(record, table.table);
    for (int32_t entry = 0; entry < bounds.entryCount(); ++entry) {
      // The row starts with its label alone; the loop below appends the values, which lie side by
      // side as 16-bit numbers. The third value of an entry is therefore read 4 bytes after the
      // entry's start.
      SheetRow row{kind, entry, {rowLabel(kind, entry)}};
      for (int value = 0; value < table.valueCount; ++value)
        row.cells.push_back(numberText(loadU16(image, bounds.entryOffset(entry) + 2 * value)));
      sheet.rows.push_back(std::move(row));
    }
  }
  // Table B sets the number of rows and table A may be shorter. With 3 rows in A and 5 in B, rows
  // 3 and 4 get kNotApplicable in the second cell, and cellType repeats the same test.
  for (int32_t n = 0; n < ammoNameRowCount(record, AmmoNameTable::B); ++n) {
    SheetRow row{RowKind::AmmoName, n, {rowLabel(RowKind::AmmoName, n)}};
    row.cells.push_back(n < ammoNameRowCount(record, AmmoNameTable::A)
                            ? slotString(image, ammoNameRowOffset(record, AmmoNameTable::A, n),
                                         kAmmoNameRoom, 2)
                            : std::string(kNotApplicable));
    row.cells.push_back(
        slotString(image, ammoNameRowOffset(record, AmmoNameTable::B, n), kAmmoNameRoom, 2));
    sheet.rows.push_back(std::move(row));
  }
  for (int32_t n = 0; n < kSoundCount; ++n)
    sheet.rows.push_back({RowKind::Sound, n,
                          {rowLabel(RowKind::Sound, n),
                           slotString(image, soundStringOffset(record, n), kSoundRoom, 1)}});
  for (int32_t n = 0; n < kBurstCount; ++n)
    sheet.rows.push_back({RowKind::Burst, n,
                          {rowLabel(RowKind::Burst, n),
                           slotString(image, burstStringOffset(record, n), kBurstRoom, 1)}});
  return sheet;
}

std::string renderStatsSheet(const StatsSheet& sheet) {
  std::string out = columnHeadings();
  out.reserve(512 * 1024);
  for (const SheetRow& row : sheet.rows) {
    // The line break goes before each row, after the headings or the previous row, so the text
    // ends without one.
    out += '\n';
    for (size_t c = 0; c < row.cells.size(); ++c) {
      if (c != 0) out += '\t';
      out += row.cells[c];
    }
  }
  return out;
}

// Returns a 0-based index into sheet.rows, or -1 for an unknown keyword or a number outside that
// kind's rows.
int32_t sheetRowIndex(const StatsSheet& sheet, std::string_view keyword, int32_t number) {
  // The rows of a kind stand together, numbered from 0.
  int32_t first = 0;
  // first is where the current kind begins. If a sheet held 3 Item rows and 2 Attach rows, Attach
  // would begin at 3, so number 1 gives 4 and number 2 gives -1. A kind without rows has count 0
  // and leaves first unmoved.
  for (const RowKindInfo& info : kRowKindInfo) {
    int32_t count = 0;
    while (static_cast<size_t>(first + count) < sheet.rows.size() &&
           sheet.rows[static_cast<size_t>(first + count)].kind == info.kind)
      ++count;
    if (keyword == info.keyword) return number >= 0 && number < count ? first + number : -1;
    first += count;
  }
  return -1;
}

// rowIndex counts from 0 but column counts from 1, with column 1 the label. Positions outside the
// sheet and cells without a value give a default CellType. The tests here must agree with those
// that readStatsSheet and itemRow use to write kNotApplicable.
CellType cellType(const StatsSheet& sheet, int32_t rowIndex, int32_t column) {
  if (rowIndex < 0 || static_cast<size_t>(rowIndex) >= sheet.rows.size()) return {};
  const SheetRow& row = sheet.rows[static_cast<size_t>(rowIndex)];
  if (column < 1 || column > infoOf(row.kind).cellCount) return {};
  if (column == 1) return {CellStorage::RowLabel, 0};
  const VersionRecord& record = kVersionCatalogue[sheet.version];
  switch (row.kind) {
    case RowKind::Item: {
      constexpr DescriptionField kTexts[] = {kShortName, kLongName, kDescription, kShopName,
                                             kShopDescription};
      if (column < kFirstClassColumn) {
        // Columns 5 and 6 are the shop texts. Column 2 maps to kTexts[0], so column 5 maps to
        // kShopName at index 3.
        if (column >= 5 && !sheet.hasShop) return {};
        return {CellStorage::Description, kTexts[column - 2].room};
      }
      if (column < kFirstFlagColumn) {
        FieldRef field = kFieldWalk[static_cast<size_t>(column - kFirstClassColumn)];
        // The column names a field of one item class, and an item without a record in that class
        // has nothing stored there.
        if (!classRecordOffset(sheet.version, field.itemClass, row.number)) return {};
        return {cellStorageOf(field.fieldSlot().type), 0};
      }
      if (!hasAttachmentColumns(sheet.version, row.number)) return {};
      return {CellStorage::Flag, 0};
    }
    case RowKind::AmmoName:
      if (column == 2 && row.number >= ammoNameRowCount(record, AmmoNameTable::A)) return {};
      return {CellStorage::Text, kAmmoNameRoom};
    case RowKind::Sound: return {CellStorage::Text, kSoundRoom};
    case RowKind::Burst: return {CellStorage::Text, kBurstRoom};
    default: break;
  }
  return isTableRow(row.kind) ? CellType{CellStorage::Unsigned16, 0} : CellType{};
}

// column counts from 1, as in cellType; a column outside the item row gives an empty heading.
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

// Gives the item class as an int, or -1 for the fixed columns and the flag columns, which belong
// to no class.
int itemColumnClass(int32_t column) {
  if (column < kFirstClassColumn || column >= kFirstFlagColumn) return -1;
  return static_cast<int>(kFieldWalk[static_cast<size_t>(column - kFirstClassColumn)].itemClass);
}

int itemColumnAttachmentKind(int32_t column) {
  // kItemColumnCount is itself the last valid column because columns count from 1, hence the
  // strict comparison at the upper end.
  if (column < kFirstFlagColumn || column > kItemColumnCount) return -1;
  return column - kFirstFlagColumn;
}

namespace {

std::string rangeWords(const NumberStorage& number) {
  if (number.storage == CellStorage::Flag) return "1 if the attachment fits, 0 if not";
  return "a whole number from " + numberText(number.lowest) + " to " + numberText(number.highest);
}

// Surrounding spaces are allowed; the rest is an optional sign and digits.
CellEntry checkNumber(const NumberStorage& number, std::string_view typed) {
  size_t first = typed.find_first_not_of(" \t");
  // When nothing but blanks was typed, both searches return npos, so digits is left empty and the
  // entry is refused as empty.
  size_t last = typed.find_last_not_of(" \t");
  std::string_view digits = first == std::string_view::npos
                                ? std::string_view()
                                : typed.substr(first, last - first + 1);
  CellEntry entry;
  if (digits.empty()) {
    entry.reason = "empty: type " + rangeWords(number);
    return entry;
  }
  size_t at = digits[0] == '-' || digits[0] == '+' ? 1 : 0;
  bool negative = digits[0] == '-';
  // A sign alone is not a number: for "-", at is 1 and equals the size, so whole starts out false.
  bool whole = at < digits.size();
  int64_t value = 0;
  // Digits stop being added once value passes 100000000000, so a very long entry cannot overflow
  // int64_t. The loop still looks at the remaining characters, so a letter among them is reported
  // as not a whole number, while pure digits fail the range check below.
  for (size_t i = at; i < digits.size() && whole; ++i) {
    if (digits[i] < '0' || digits[i] > '9') whole = false;
    else if (value <= 100000000000LL) value = value * 10 + (digits[i] - '0');
  }
  if (!whole) {
    entry.reason = "not a whole number: type " + rangeWords(number);
    return entry;
  }
  if (negative) value = -value;
  if (value < number.lowest || value > number.highest) {
    // The message picks "an" when the storage name begins with u, as in "an unsigned", and "a"
    // otherwise.
    if (number.storage == CellStorage::Flag)
      entry.reason = std::string(digits) + " is no attachment flag: type " + rangeWords(number);
    else
      entry.reason = std::string(digits) + " does not fit " +
                     (number.name[0] == 'u' ? "an " : "a ") + number.name + " field: type " +
                     rangeWords(number);
    return entry;
  }
  entry.accepted = true;
  // The text is rebuilt from the value, not copied, so "+007" is kept as "7" and "-0" as "0". The
  // range check has to come first, because narrowing to int32_t could turn a huge number into one
  // that seems to fit.
  entry.text = numberText(static_cast<int32_t>(value));
  return entry;
}

// Works for one byte, printed as two hex digits: 0x1B gives "U+001B".
std::string controlCharacterName(uint8_t byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "U+00";
  name += kHex[byte >> 4];
  name += kHex[byte & 0xF];
  return name;
}

// A string goes into the file as it stands: a tab or line end would end its
// cell or row, and patch drops every double quote from these strings.
CellEntry checkString(CellType type, std::string_view text) {
  CellEntry entry;
  for (char c : text) {
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative, and
    // the test against 0x20 would refuse them as control characters.
    auto byte = static_cast<uint8_t>(c);
    if (byte == '\t') {
      entry.reason = "holds a tab, which would end the cell in the stats file";
    } else if (byte == '\n' || byte == '\r') {
      entry.reason = "holds a line break, which would end the row in the stats file";
    } else if (byte < 0x20) {
      entry.reason = "holds the control character " + controlCharacterName(byte);
    } else if (byte == '"') {
      entry.reason = "holds a double quote, which the stats file cannot carry in this string";
    } else {
      continue;
    }
    return entry;
  }
  // One place of the room is kept for the ending 0, so a room of 16 takes 15 characters. The size
  // counts bytes, which is why text must already be in the game's encoding here.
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

CellEntry refuseReadOnly(CellType type) {
  CellEntry entry;
  switch (type.storage) {
    case CellStorage::RowLabel: entry.reason = "the row's keyword and number cannot be changed"; break;
    case CellStorage::Description:
      entry.reason = "names and descriptions are shown only: the tool never saves them";
      break;
    default: entry.reason = "n/a: this row has no value in this column"; break;
  }
  return entry;
}

}  // namespace

// Expects string cells already encoded for the game; checkCellEntry is the way in for typed text.
// Read-only cells are refused first, whatever the text. Each editable storage other than Text
// needs an entry in kNumberStorages, since the pointer from numberStorage is dereferenced
// directly.
CellEntry checkCellText(CellType type, std::string_view text) {
  if (!type.editable()) return refuseReadOnly(type);
  if (type.storage == CellStorage::Text) return checkString(type, text);
  return checkNumber(*numberStorage(type.storage), text);
}

CellEntry checkCellEntry(CellType type, GameCharset charset, std::string_view typed) {
  // Only Text cells depend on the character set; numbers, flags and refusals go through as typed.
  if (type.storage != CellStorage::Text) return checkCellText(type, typed);
  EncodedGameText encoded = encodeGameText(charset, typed);
  if (!encoded.encoded) {
    CellEntry entry;
    // An empty missing means the typed text could not be read at all; otherwise it names what the
    // character set lacks, and the message quotes it.
    entry.reason = encoded.missing.empty()
                       ? std::string("not readable text")
                       : "\"" + encoded.missing + "\" is not in the game's character set (" +
                             gameCharsetInfo(charset).name + ")";
    return entry;
  }
  // The encoded bytes are checked, not the typed ones, so the length limit and the accepted text
  // both refer to what the game's character set holds.
  CellEntry entry = checkString(type, encoded.bytes);
  return entry;
}

}  // namespace torvane
