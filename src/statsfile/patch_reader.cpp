#include "statsfile/patch_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/scan.h"
#include "descriptions/description_tables.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/patch_messages.h"
#include "statsfile/stats_layout.h"

namespace torvane {

namespace {

constexpr int kEnd = TextSource::kEnd;

// ---- Layouts, told apart by the tab count of the heading line ----

enum class LegacyLayout : uint8_t { Current, Headings73, Headings72 };

struct LayoutChoice {
  int64_t tabs;
  LegacyLayout layout;
};
constexpr LayoutChoice kLayoutChoices[] = {
    {69, LegacyLayout::Current},
    {73, LegacyLayout::Headings73},
    {72, LegacyLayout::Headings72},
};

// One class column of an item row, with what writing it needs of its slot.
// The older layouts have columns whose content the tool never uses.
struct ClassColumn {
  ItemClass itemClass = ItemClass::Weapons;
  bool unused = true;
  FieldType type = FieldType::None;
  int16_t offset = 0;              // in the class's record
  const char* heading = nullptr;  // for the warnings; none for an unused column
};

// Older layouts had a column behind each of the four sound columns of "Weapons".
constexpr int kOlderExtraColumns = 4;
constexpr int kLastSlotWithOlderColumn = 24;

struct ClassColumns {
  std::array<ClassColumn, kUsedSlotCount + kOlderExtraColumns> columns{};
  int count = 0;
  // The columns of class c are firstOfClass[c] up to firstOfClass[c + 1].
  std::array<int, kItemClassCount + 1> firstOfClass{};
};

// Slot by slot, as the field walk goes; the older layouts also had a column at
// each empty "Weapons" slot up to slot 24.
constexpr ClassColumns makeClassColumns(LegacyLayout layout) {
  ClassColumns plan;
  for (int c = 0; c < kItemClassCount; ++c) {
    plan.firstOfClass[static_cast<size_t>(c)] = plan.count;
    for (int s = 0; s < kSlotsPerClass; ++s) {
      FieldRef field = {static_cast<ItemClass>(c), static_cast<int8_t>(s)};
      if (kFieldSlots[c][s].type != FieldType::None) {
        // The 72-heading layout had no "BR's Fire Rate" column.
        if (layout == LegacyLayout::Headings72 && field.itemClass == ItemClass::BobbyRays2)
          continue;
        const FieldSlot& slot = kFieldSlots[c][s];
        plan.columns[static_cast<size_t>(plan.count++)] = {field.itemClass, false, slot.type,
                                                           slot.offset, slot.columnName};
      } else if (layout != LegacyLayout::Current && field.itemClass == ItemClass::Weapons &&
                 s <= kLastSlotWithOlderColumn) {
        plan.columns[static_cast<size_t>(plan.count++)] = {};
      }
    }
  }
  plan.firstOfClass[kItemClassCount] = plan.count;
  return plan;
}

constexpr ClassColumns kClassColumns[] = {
    makeClassColumns(LegacyLayout::Current),
    makeClassColumns(LegacyLayout::Headings73),
    makeClassColumns(LegacyLayout::Headings72),
};

// The columns of an item row make up the heading line's tab count.
constexpr int kItemTextColumns = 5;
constexpr bool layoutsMatchTabCounts() {
  for (const LayoutChoice& choice : kLayoutChoices) {
    const ClassColumns& plan = kClassColumns[static_cast<int>(choice.layout)];
    if (kItemTextColumns + plan.count + kAttachmentKindCount != choice.tabs) return false;
  }
  return true;
}
static_assert(layoutsMatchTabCounts());

// ---- Row kinds, in the order the keyword is compared ----

enum class RowKind : uint8_t { AmmoType, AmmoName, Sound, Burst, Table, Item };

struct RowKeyword {
  const char* keyword;
  RowKind kind;
  const TableRowKind* table;  // for RowKind::Table
  size_t length = std::char_traits<char>::length(keyword);  // only words this long can match
};

constexpr RowKeyword kRowKeywords[] = {
    {kAmmoTypeKeyword, RowKind::AmmoType, nullptr},
    {kAmmoNameKeyword, RowKind::AmmoName, nullptr},
    {kSoundKeyword, RowKind::Sound, nullptr},
    {kBurstKeyword, RowKind::Burst, nullptr},
    {kTableRowKinds[0].keyword, RowKind::Table, &kTableRowKinds[0]},
    {kTableRowKinds[1].keyword, RowKind::Table, &kTableRowKinds[1]},
    {kTableRowKinds[2].keyword, RowKind::Table, &kTableRowKinds[2]},
    {kTableRowKinds[3].keyword, RowKind::Table, &kTableRowKinds[3]},
    {kTableRowKinds[4].keyword, RowKind::Table, &kTableRowKinds[4]},
    {kTableRowKinds[5].keyword, RowKind::Table, &kTableRowKinds[5]},
    {kTableRowKinds[6].keyword, RowKind::Table, &kTableRowKinds[6]},
    {kItemKeyword, RowKind::Item, nullptr},
};

// The five text fields of an item row, columns 2 to 6.
struct ItemTextField {
  const char* heading;
  bool shop;  // in the shop description table
  DescriptionField field;
};
constexpr ItemTextField kItemTextFields[kItemTextColumns] = {
    {"Short Name", false, kShortName},
    {"Long Name", false, kLongName},
    {"Description", false, kDescription},
    {"Bobby Ray's Name", true, kShopName},
    {"Bobby Ray's Description", true, kShopDescription},
};

constexpr size_t kKeywordLimit = 255;
// Where the quick reading of a keyword stops: its space, or a CR for get().
constexpr std::array<uint8_t, 2> kKeywordEnds{' ', '\r'};

// ---- Characters ----

constexpr bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
// What the number reader passes over.
constexpr bool isWhitespace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// Whitespace that neither separates columns nor ends a row.
constexpr bool isBlank(int c) { return c == ' ' || c == '\r' || c == '\v' || c == '\f'; }

// The characters that need a look of their own in each kind of string; runs
// of all others are taken whole.
constexpr std::array<uint8_t, 3> kItemTextSpecials{'\t', '"', '\0'};
// Ammunition names and Sound and Burst strings also end at a line feed.
constexpr std::array<uint8_t, 4> kLineStringSpecials{'\t', '\n', '"', '\0'};
// Characters of a column that the quick reading takes as they are.
constexpr CharacterSet kColumnSpecials{std::string_view(" \t\n\r\v\f\"", 7)};

constexpr bool endsPlainColumn(uint8_t c) { return c == '\t' || c == '\n' || c == ' '; }
// What ends the quick reading of an item text field: its tab, or a character
// that needs the careful reading (a CR may be the first half of a line end).
constexpr std::array<uint8_t, 4> kItemTextQuickStops{'\t', '"', '\0', '\r'};

constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Comparison of two words of one length that ignores the case of ASCII letters.
bool sameWordIgnoringCase(std::string_view a, const char* b) {
  if (std::memcmp(a.data(), b, a.size()) == 0) return true;  // the dump's own spelling
  for (size_t j = 0; j < a.size(); ++j)
    if (lowerAscii(a[j]) != lowerAscii(b[j])) return false;
  return true;
}

const RowKeyword* findRowKeyword(std::string_view word) {
  for (const RowKeyword& row : kRowKeywords)
    if (row.length == word.size() && sameWordIgnoringCase(word, row.keyword)) return &row;
  return nullptr;
}

// ---- Values read ----

// The characters of one string, cut to the room of its place.
class TextBuffer {
 public:
  explicit TextBuffer(int32_t room) : keep_(room - 1) {}
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  void put(int c) {
    if (length_ < keep_)
      bytes_[static_cast<size_t>(length_++)] = static_cast<char>(c);
    else
      cut_ = true;
  }
  void append(std::string_view run) {
    size_t fits = std::min(run.size(), static_cast<size_t>(keep_ - length_));
    std::memcpy(bytes_.data() + length_, run.data(), fits);
    length_ += static_cast<int32_t>(fits);
    if (fits < run.size()) cut_ = true;
  }
  // The whole string at once, left where it is (it must stay there until
  // used): the common case needs no copy. Only into an empty buffer.
  void refer(std::string_view whole) {
    size_t fits = std::min(whole.size(), static_cast<size_t>(keep_));
    text_ = whole.data();
    length_ = static_cast<int32_t>(fits);
    cut_ = fits < whole.size();
  }
  std::string_view text() const { return {text_, static_cast<size_t>(length_)}; }
  bool cut() const { return cut_; }
  int32_t keep() const { return keep_; }

 private:
  std::array<char, kShopDescription.room> bytes_;  // the longest room of all
  const char* text_ = bytes_.data();
  int32_t length_ = 0;
  int32_t keep_;
  bool cut_ = false;
};

enum class ColumnRead : uint8_t {
  Unsure,  // not read yet: the quick reading leaves it to the careful one
  Number,
  Empty,      // a tab where the column's text belongs
  RowEnds,    // a line feed where the column belongs
  NotNumber,  // text that is not a whole decimal number, passed over
  FileEnds,
};

// Small enough to come back in a register.
struct Column {
  int32_t value = 0;  // modulo 2^32
  ColumnRead read = ColumnRead::Unsure;
  bool beyond32Bits = false;
};

// The numeric columns of a whole row as the dump writes them, read in one
// pass from the block: each an optional '-' and one to nine digits, or "n/a",
// single tabs between them and the row's line feed (or CR LF) right after the
// last. Nine digits always fit in 32 bits, so no column needs a range check
// or a warning of its own; only "n/a" in a column that applies warns.
constexpr int kMostPlainColumns = kUsedSlotCount + kOlderExtraColumns + kAttachmentKindCount;

// Only the first columns of a row are set, and only read once all were.
// Nine digits never reach the lowest 32-bit value, which therefore marks "n/a".
constexpr int32_t kNotANumber = INT32_MIN;
using PlainColumns = std::array<int32_t, kMostPlainColumns>;

// The bytes the row's columns take up through its line end, or 0 when they
// are not all plain and inside `ahead`: the careful reading takes them then.
size_t takePlainColumns(ConstBytes ahead, bool leadingTab, int count, PlainColumns& row) {
  if (ahead.empty()) return 0;
  const void* found = std::memchr(ahead.data(), '\n', ahead.size());
  if (found == nullptr) return 0;
  // The line feed stops every look below, so none reaches past it.
  const auto lineFeed = static_cast<size_t>(static_cast<const uint8_t*>(found) - ahead.data());
  size_t at = 0;
  if (leadingTab && ahead[at++] != '\t') return 0;
  for (size_t column = 0;;) {
    if (ahead[at] == 'n') {
      if (ahead[at + 1] != '/' || ahead[at + 2] != 'a') return 0;
      row[column] = kNotANumber;
      at += 3;
    } else {
      bool negative = ahead[at] == '-';
      at += negative;
      const size_t firstDigit = at;
      uint32_t value = 0;
      for (uint32_t digit; (digit = ahead[at] - uint32_t{'0'}) <= 9; ++at)
        value = value * 10u + digit;
      if (at == firstDigit || at - firstDigit > 9) return 0;
      row[column] = static_cast<int32_t>(negative ? 0u - value : value);
      // A zero decimal part ("12.0") still makes a whole number.
      if (ahead[at] == '.') {
        const size_t point = at++;
        while (ahead[at] == '0') ++at;
        if (at == point + 1) return 0;
      }
    }
    if (++column == static_cast<size_t>(count)) break;
    if (ahead[at++] != '\t') return 0;
  }
  if (at == lineFeed) return at + 1;
  if (at + 1 == lineFeed && ahead[at] == '\r') return at + 2;
  return 0;
}

// What ended an item text field.
enum class FieldEnd : uint8_t { Tab, ZeroByte, FileEnds };

// What stood between the keyword and its row number.
enum class RowNumberGap : uint8_t { None, Tab, LineFeed };

struct RowNumber {
  ColumnRead read = ColumnRead::NotNumber;
  int32_t value = 0;
  bool beyond32Bits = false;
  RowNumberGap gap = RowNumberGap::None;
};

// " (heading)" or "", for the warnings.
struct HeadingSuffix {
  std::array<char, 48> text{};
  HeadingSuffix(const char* heading, const char* tail) {
    if (heading != nullptr && heading[0] != '\0')
      std::snprintf(text.data(), text.size(), " (%s%s)", heading, tail);
  }
  const char* c_str() const { return text.data(); }
};

// ---- The reader ----

class StatsReader {
 public:
  StatsReader(TextSource& source, const char* textPath, RunState& state, Console& console)
      : source_(source), textPath_(textPath), state_(state), console_(console) {}

  ParseOutcome read() {
    if (!readHeadingLine()) return ParseOutcome::Failed;
    while (readKeyword()) {
      // A zero byte ends the keyword's text like a terminator.
      std::string_view word(keyword_.data());
      const RowKeyword* kind = findRowKeyword(word);
      if (kind == nullptr) {
        console_.printf(kPatchMessages.unknownKeyword, keyword_.data());
        return ParseOutcome::Failed;
      }
      readRow(*kind);
    }
    if (source_.failed()) {
      console_.printf(kPatchMessages.readError, pathForDisplay(textPath_).c_str());
      return ParseOutcome::Failed;
    }
    console_.print(kPatchMessages.descriptionsNotSaved);
    return ParseOutcome::Completed;
  }

 private:
  // Counts the tabs up to the first line feed; that count picks the layout.
  bool readHeadingLine() {
    int64_t tabs = 0;
    for (;;) {
      int c = source_.get();
      if (c == kEnd) {
        console_.print(kPatchMessages.headingsUnreadable);
        return false;
      }
      if (c == '\n') break;
      if (c == '\t') ++tabs;
    }
    int shown = tabs > INT_MAX ? INT_MAX : static_cast<int>(tabs);
    for (const LayoutChoice& choice : kLayoutChoices) {
      if (choice.tabs != tabs) continue;
      if (choice.layout != LegacyLayout::Current)
        console_.printf(kPatchMessages.olderLayout, shown);
      classColumns_ = &kClassColumns[static_cast<int>(choice.layout)];
      return true;
    }
    console_.printf(kPatchMessages.wrongHeadingCount, shown);
    console_.print(kPatchMessages.wrongHeadingCountLine2);
    console_.print(kPatchMessages.wrongHeadingCountLine3);
    return false;
  }

  // Only a space ends a keyword. A zero byte in it ends its text like a
  // terminator: the rest up to the space is read but not compared.
  bool readKeyword() {
    size_t kept = 0;
    for (;;) {
      int c = source_.get();
      if (c == kEnd) return false;  // a last word without its space is dropped
      if (kept == 0 && !isLetter(c)) continue;
      if (c == ' ') break;
      keyword_[kept++] = static_cast<char>(c);
      if (kept == kKeywordLimit) break;
      // The rest of the word as it stands in the block; CRs are left to get().
      ConstBytes ahead = source_.ahead();
      ahead = ahead.first(std::min(ahead.size(), kKeywordLimit - kept));
      size_t taken = findAnyOf(ahead, kKeywordEnds);
      if (taken > 0) std::memcpy(keyword_.data() + kept, ahead.data(), taken);
      kept += taken;
      source_.skip(taken);
      if (kept == kKeywordLimit) break;
    }
    keyword_[kept] = '\0';
    return true;
  }

  void readRow(const RowKeyword& kind) {
    if (kind.kind == RowKind::AmmoType && !ammoTypeWarned_) {
      console_.print(kPatchMessages.oldAmmoType);
      ammoTypeWarned_ = true;
    }
    RowNumber number = readRowNumber();
    if (number.read == ColumnRead::FileEnds) return;
    rowKeyword_ = kind.keyword;
    bool readable = number.read == ColumnRead::Number && !number.beyond32Bits;
    row_ = readable ? number.value : 0;
    rowApplies_ = readable && rowInTable(kind, row_);
    if (!readable)
      console_.printf(kPatchMessages.rowNumberUnreadable, rowKeyword_);
    else if (!rowApplies_)
      console_.printf(kPatchMessages.rowOutsideTable, rowKeyword_, row_);
    if (!readable && number.gap == RowNumberGap::LineFeed) return;  // the row holds nothing

    switch (kind.kind) {
      case RowKind::AmmoType:
        readAmmoNameRow(1);
        break;
      case RowKind::AmmoName:
        readAmmoNameRow(0);
        break;
      case RowKind::Sound:
        readSoundRow(RowKind::Sound);
        break;
      case RowKind::Burst:
        readSoundRow(RowKind::Burst);
        break;
      case RowKind::Table:
        readTableRow(*kind.table);
        break;
      case RowKind::Item:
        readItemRow();
        break;
    }
  }

  bool rowInTable(const RowKeyword& kind, int32_t row) const {
    if (row < 0) return false;
    switch (kind.kind) {
      case RowKind::AmmoType:
        return row < ammoNameRowCount(record(), AmmoNameTable::A) - 1;
      case RowKind::AmmoName:
        return row < ammoNameRowCount(record(), AmmoNameTable::B);
      case RowKind::Sound:
        return row < kSoundCount;
      case RowKind::Burst:
        return row < kBurstCount;
      case RowKind::Table:
        return row < chainedTableBounds(record(), kind.table->table).entryCount();
      case RowKind::Item:
        return row < kItemCount;
    }
    return false;
  }

  // ---- Row kinds ----

  // "AmmoType" rows are numbered one below the rows they write.
  //
  // A spreadsheet may drop the empty cells at the end of a row. A line feed
  // where a string's cell begins then means that cell is empty: its string is
  // stored empty and the next row is not taken as its text.
  void readAmmoNameRow(int32_t rowShift) {
    bool rowGoesOn = passOverOneCharacter() != '\n';
    int32_t target = rowApplies_ ? row_ + rowShift : 0;
    TextBuffer tableA(kAmmoNameRoom);
    if (rowGoesOn) rowGoesOn = readName(tableA) != '\n';
    if (rowApplies_ && target < ammoNameRowCount(record(), AmmoNameTable::A))
      storeAmmoName(AmmoNameTable::A, target, tableA, kFirstValueColumn);
    TextBuffer tableB(kAmmoNameRoom);
    if (rowGoesOn) readName(tableB);
    if (rowApplies_) storeAmmoName(AmmoNameTable::B, target, tableB, kFirstValueColumn + 1);
  }

  void readSoundRow(RowKind kind) {
    bool burst = kind == RowKind::Burst;
    bool rowGoesOn = passOverOneCharacter() != '\n';  // see readAmmoNameRow
    TextBuffer text(burst ? kBurstRoom : kSoundRoom);
    if (rowGoesOn) readSoundString(text);
    if (!rowApplies_) return;
    int32_t stringOffset =
        burst ? burstStringOffset(record(), row_) : soundStringOffset(record(), row_);
    std::string_view stored = text.text();
    storeString(state_.image.bytes(), stringOffset, stored);
    warnIfCut(text, kFirstValueColumn, nullptr);
  }

  void readTableRow(const TableRowKind& kind) {
    TableBounds bounds = chainedTableBounds(record(), kind.table);
    PlainColumns plain;
    if (size_t taken = takePlainColumns(source_.ahead(), true, kind.valueCount, plain)) {
      for (int j = 0; j < kind.valueCount && rowApplies_; ++j) {
        int32_t value = plain[static_cast<size_t>(j)];
        if (value == kNotANumber)
          warnAtColumn(kPatchMessages.notANumber, kFirstValueColumn + j, nullptr, "");
        else
          storeTableValue(bounds, j, {.value = value, .read = ColumnRead::Number});
      }
      source_.skip(taken);
      return;
    }
    for (int j = 0; j < kind.valueCount; ++j) {
      Column value = readColumn(true);
      if (!acceptColumn(value, rowApplies_, kFirstValueColumn + j, nullptr)) return;
      if (rowApplies_ && value.read == ColumnRead::Number) storeTableValue(bounds, j, value);
    }
    passOverOneCharacter();
  }

  void readItemRow() {
    passOverOneCharacter();
    int column = kFirstValueColumn;
    FieldEnd lastTextEnd = FieldEnd::Tab;
    for (const ItemTextField& field : kItemTextFields) {
      TextBuffer text(field.field.room);
      lastTextEnd = readItemText(text);
      DescriptionTables& tables = state_.descriptions;
      DescriptionTable* table =
          !field.shop ? &tables.items : (tables.hasShop() ? &tables.shop : nullptr);
      if (rowApplies_ && table != nullptr) {
        encodeDescription(*table, row_, field.field, text.text());
        warnIfCut(text, column, field.heading);
      }
      if (lastTextEnd == FieldEnd::FileEnds) return;
      ++column;
    }
    // The last text field took its tab, unless a zero byte ended it: then the
    // tab still stands before the first class column, as its separator.
    const bool separatorBeforeClasses = lastTextEnd == FieldEnd::ZeroByte;

    const int version = state_.version;
    // Each class's record is looked up once; its fields are written from there.
    std::array<std::optional<int32_t>, kItemClassCount> records;
    for (int c = 0; c < kItemClassCount; ++c)
      records[static_cast<size_t>(c)] = classRecordOffset(version, static_cast<ItemClass>(c), row_);
    Bytes image = state_.image.bytes();
    bool weapon = hasAttachmentColumns(version, row_);
    PlainColumns plain;
    if (size_t taken = takePlainColumns(source_.ahead(), separatorBeforeClasses,
                                        classColumns_->count + kAttachmentKindCount, plain)) {
      writePlainItemColumns(plain, records, weapon, column);
      source_.skip(taken);
      return;
    }
    bool separatorTab = separatorBeforeClasses;
    for (int i = 0; i < classColumns_->count; ++i, ++column) {
      const ClassColumn& classColumn = classColumns_->columns[static_cast<size_t>(i)];
      const std::optional<int32_t>& record =
          records[static_cast<size_t>(classColumn.itemClass)];
      bool applies = rowApplies_ && !classColumn.unused && record.has_value();
      Column value = readColumn(separatorTab);
      separatorTab = true;
      if (!acceptColumn(value, applies, column, classColumn.heading)) return;
      if (applies && value.read == ColumnRead::Number)
        storeClassValue(image, classColumn, *record, value, column);
    }

    for (const AttachmentKind& kind : kAttachmentKinds) {
      bool applies = rowApplies_ && weapon;
      Column value = readColumn(true);
      if (!acceptColumn(value, applies, column++, kind.name, "?")) return;
      // Any number but 0 sets the flag; no number leaves the table's pair.
      if (applies && value.read == ColumnRead::Number)
        decideWeaponAttachment(state_.buckets, row_, kind.itemNumber, value.value != 0);
    }
    passOverOneCharacter();
  }

  // What the careful reading of the same columns would write and warn.
  void writePlainItemColumns(const PlainColumns& plain,
                             const std::array<std::optional<int32_t>, kItemClassCount>& records,
                             bool weapon, int column) {
    if (!rowApplies_) return;
    Bytes image = state_.image.bytes();
    const int firstColumn = column;
    for (size_t c = 0; c < kItemClassCount; ++c) {
      if (!records[c].has_value()) continue;
      const int32_t record = *records[c];
      for (int i = classColumns_->firstOfClass[c]; i < classColumns_->firstOfClass[c + 1]; ++i) {
        const ClassColumn& classColumn = classColumns_->columns[static_cast<size_t>(i)];
        if (classColumn.unused) continue;
        int32_t value = plain[static_cast<size_t>(i)];
        if (value == kNotANumber)
          warnAtColumn(kPatchMessages.notANumber, firstColumn + i, classColumn.heading, "");
        else
          storeClassValue(image, classColumn, record, {.value = value, .read = ColumnRead::Number},
                          firstColumn + i);
      }
    }
    if (!weapon) return;
    auto i = static_cast<size_t>(classColumns_->count);
    column = firstColumn + classColumns_->count;
    for (const AttachmentKind& kind : kAttachmentKinds) {
      if (plain[i] == kNotANumber)
        warnAtColumn(kPatchMessages.notANumber, column, kind.name, "?");
      else
        decideWeaponAttachment(state_.buckets, row_, kind.itemNumber, plain[i] != 0);
      ++i;
      ++column;
    }
  }

  // Warns about a column as its reading asks; false when the row ends there.
  bool acceptColumn(const Column& value, bool applies, int column, const char* heading,
                    const char* headingTail = "") {
    const char* warning = nullptr;
    switch (value.read) {
      case ColumnRead::Number:
        if (applies && value.beyond32Bits) warning = kPatchMessages.numberBeyond32Bits;
        break;
      case ColumnRead::Empty:
        if (applies) warning = kPatchMessages.columnEmpty;
        break;
      case ColumnRead::NotNumber:
        if (applies) warning = kPatchMessages.notANumber;
        break;
      case ColumnRead::RowEnds:
        if (rowApplies_) warnAtColumn(kPatchMessages.rowEndsEarly, column, heading, headingTail);
        return false;
      case ColumnRead::FileEnds:
      case ColumnRead::Unsure:
        return false;
    }
    if (warning != nullptr) warnAtColumn(warning, column, heading, headingTail);
    return true;
  }

  // A number is stored cut to the width of its place, as it always was; the
  // cut is told, unless the number was beyond 32 bits, which has its warning.
  void storeClassValue(Bytes image, const ClassColumn& classColumn, int32_t record,
                       const Column& value, int column) {
    int32_t stored = storedFieldValue(classColumn.type, value.value);
    if (stored != value.value && !value.beyond32Bits)
      warnCut(cutWarning(classColumn.type), column, classColumn.heading, value.value, stored);
    writeFieldAt(image, classColumn.type, record + classColumn.offset, value.value);
  }

  // Table entries hold unsigned 16-bit values, as the dump shows them.
  void storeTableValue(const TableBounds& bounds, int j, const Column& value) {
    auto stored = static_cast<uint16_t>(value.value);
    if (stored != value.value && !value.beyond32Bits)
      warnCut(kPatchMessages.tableValueCut, kFirstValueColumn + j, nullptr, value.value, stored);
    storeU16(state_.image.bytes(), bounds.entryOffset(row_) + 2 * j, stored);
  }

  static const char* cutWarning(FieldType type) {
    switch (type) {
      case FieldType::Unsigned8: return kPatchMessages.unsigned8BitsCut;
      case FieldType::Signed8: return kPatchMessages.signed8BitsCut;
      case FieldType::Unsigned16: return kPatchMessages.unsigned16BitsCut;
      case FieldType::Signed16: return kPatchMessages.signed16BitsCut;
      case FieldType::None: break;
    }
    return kPatchMessages.unsigned8BitsCut;  // an empty slot has no column
  }

  void warnCut(const char* format, int column, const char* heading, int32_t value,
               int32_t stored) {
    console_.printf(format, rowKeyword_, row_, column, HeadingSuffix(heading, "").c_str(), value,
                    stored);
  }

  void warnAtColumn(const char* format, int column, const char* heading, const char* headingTail) {
    // The format is one of the column warnings, all with the same conversions.
    console_.printf(format, rowKeyword_, row_, column, HeadingSuffix(heading, headingTail).c_str());
  }

  void warnIfCut(const TextBuffer& text, int column, const char* heading) {
    if (!text.cut()) return;
    console_.printf(kPatchMessages.textTooLong, rowKeyword_, row_, column,
                    HeadingSuffix(heading, "").c_str(), text.keep());
  }

  void storeAmmoName(AmmoNameTable table, int32_t row, const TextBuffer& text, int column) {
    Bytes image = state_.image.bytes();
    int64_t start = ammoNameRowOffset(record(), table, row);
    std::string_view stored = text.text();
    // Low bytes only: the high bytes of the 16-bit characters keep their content.
    for (size_t j = 0; j < stored.size(); ++j)
      storeU8(image, start + 2 * static_cast<int64_t>(j), static_cast<uint8_t>(stored[j]));
    storeU8(image, start + 2 * static_cast<int64_t>(stored.size()), 0);
    warnIfCut(text, column, nullptr);
  }

  // ---- Readers of the pieces of a row ----

  int passOverOneCharacter() { return source_.get(); }

  // An optional sign and decimal digits, from `c` on; `c` ends as the first
  // character after them. The value wraps modulo 2^32.
  struct Digits {
    uint32_t value = 0;
    int count = 0;
    bool beyond32Bits = false;
  };
  Digits readDigits(int& c) {
    bool negative = c == '-';
    if (c == '-' || c == '+') c = source_.get();
    Digits digits;
    uint64_t magnitude = 0;  // exact while it matters, to tell the 32-bit range
    for (; isDigit(c); c = source_.get()) {
      auto digit = static_cast<uint32_t>(c - '0');
      digits.value = digits.value * 10u + digit;
      if (magnitude <= UINT32_MAX) magnitude = magnitude * 10 + digit;
      ++digits.count;
    }
    digits.beyond32Bits = magnitude > (negative ? 2147483648u : 2147483647u);
    if (negative) digits.value = 0u - digits.value;
    return digits;
  }

  // A point and the zeros behind it, from `c`, the point, on: how data tools
  // and number formats write a whole number ("12.0", "12.00"). False when no
  // zero follows the point; `c` ends as the first character after them.
  bool passOverZeroFraction(int& c) {
    int zeros = 0;
    for (c = source_.get(); c == '0'; c = source_.get()) ++zeros;
    return zeros > 0;
  }

  // The row number: whitespace of any kind first, as between any two numbers.
  // Text that is no number is passed over when it stands where the number
  // belongs; behind a tab or a line feed it belongs to the row's next column
  // or the next row, and is left to them.
  RowNumber readRowNumber() {
    RowNumber number;
    // The dump's way: the digits right after the keyword's space, then a tab.
    ConstBytes ahead = source_.ahead();
    size_t quickDigits = 0;
    uint32_t value = 0;
    for (; quickDigits < 9 && quickDigits < ahead.size() && isDigit(ahead[quickDigits]);
         ++quickDigits)
      value = value * 10u + static_cast<uint32_t>(ahead[quickDigits] - '0');
    if (quickDigits > 0 && quickDigits < ahead.size() && ahead[quickDigits] == '\t') {
      source_.skip(quickDigits);
      number.read = ColumnRead::Number;
      number.value = static_cast<int32_t>(value);
      return number;
    }
    int c = source_.get();
    for (; isWhitespace(c); c = source_.get()) {
      if (c == '\t' && number.gap == RowNumberGap::None) number.gap = RowNumberGap::Tab;
      if (c == '\n') number.gap = RowNumberGap::LineFeed;
    }
    if (c == kEnd) {
      number.read = ColumnRead::FileEnds;
      return number;
    }
    Digits digits = readDigits(c);
    if (digits.count == 0) {
      number.read = ColumnRead::NotNumber;
      if (number.gap == RowNumberGap::None) {
        while (c != kEnd && !isWhitespace(c)) c = source_.get();
      }
      source_.unget(c);
      return number;
    }
    // A quote right behind the number closes a quoted first column.
    if (c != '"') source_.unget(c);
    number.read = ColumnRead::Number;
    number.value = static_cast<int32_t>(digits.value);
    number.beyond32Bits = digits.beyond32Bits;
    return number;
  }

  // One numeric column: blanks and at most one tab (the separator) before it,
  // then a whole decimal number, perhaps quoted, up to the next whitespace.
  Column readColumn(bool separatorTab) {
    Column quick = readPlainColumn(separatorTab);
    if (quick.read != ColumnRead::Unsure) return quick;
    int c = source_.get();
    while (isBlank(c)) c = source_.get();
    if (c == '\t' && separatorTab) {
      c = source_.get();
      while (isBlank(c)) c = source_.get();
    }
    if (c == kEnd) return {.read = ColumnRead::FileEnds};
    if (c == '\t' || c == '\n') {
      source_.unget(c);
      return {.read = c == '\t' ? ColumnRead::Empty : ColumnRead::RowEnds};
    }
    if (c == '"') c = source_.get();
    Digits digits = readDigits(c);
    bool zeroFraction = true;
    if (digits.count > 0 && c == '.') zeroFraction = passOverZeroFraction(c);
    if (c == '"') c = source_.get();
    bool whole = digits.count > 0 && zeroFraction && (c == kEnd || isWhitespace(c));
    while (c != kEnd && !isWhitespace(c)) c = source_.get();
    source_.unget(c);
    if (!whole) return {.read = ColumnRead::NotNumber};
    return {.value = static_cast<int32_t>(digits.value),
            .read = ColumnRead::Number,
            .beyond32Bits = digits.beyond32Bits};
  }

  // The common column read straight from the block, in one pass: an optional
  // separator tab, then an optional sign and one to nine digits, or other
  // plain characters (such as "n/a"), up to a tab, space or line feed.
  // Anything else (blanks, quotes, CRs, long numbers, the block's end near)
  // is left to the careful reading, which gives the same result for these.
  Column readPlainColumn(bool separatorTab) {
    constexpr size_t kLookAhead = 16;
    ConstBytes ahead = source_.ahead();
    if (ahead.size() < kLookAhead) return {};
    size_t start = separatorTab && ahead[0] == '\t' ? 1 : 0;
    size_t at = start;
    bool negative = ahead[at] == '-';
    if (negative || ahead[at] == '+') ++at;
    size_t firstDigit = at;
    uint32_t value = 0;
    // Nine digits always fit in 32 bits; more need the range check.
    constexpr size_t kSafeDigits = 9;
    for (; at < firstDigit + kSafeDigits && isDigit(ahead[at]); ++at)
      value = value * 10u + static_cast<uint32_t>(ahead[at] - '0');
    // A zero decimal part ("12.0") still makes a whole number.
    size_t end = at;
    if (at > firstDigit && ahead[at] == '.') {
      size_t zeros = at + 1;
      while (zeros < kLookAhead && ahead[zeros] == '0') ++zeros;
      if (zeros == kLookAhead) return {};
      if (zeros > at + 1) end = zeros;
    }
    if (at > firstDigit && endsPlainColumn(ahead[end])) {
      source_.skip(end);
      return {.value = static_cast<int32_t>(negative ? 0u - value : value),
              .read = ColumnRead::Number};
    }
    if (at == firstDigit + kSafeDigits) return {};
    // The dump's "n/a", in every column of a class the item has no record in.
    if (at == start && ahead[at] == 'n' && ahead[at + 1] == '/' && ahead[at + 2] == 'a' &&
        endsPlainColumn(ahead[at + 3])) {
      source_.skip(at + 3);
      return {.read = ColumnRead::NotNumber};
    }
    while (at < kLookAhead && !kColumnSpecials.has(ahead[at])) ++at;
    if (at == start || at == kLookAhead || !endsPlainColumn(ahead[at])) return {};
    source_.skip(at);
    return {.read = ColumnRead::NotNumber};
  }

  // A text field of an item row, quoted the way a spreadsheet quotes it; only
  // a tab (taken with it) or a zero byte ends it, or the end of the file.
  FieldEnd readItemText(TextBuffer& text) {
    // Unquoted text without a CR up to its tab, inside the block, is taken whole.
    ConstBytes ahead = source_.ahead();
    size_t length = findAnyOf(ahead, kItemTextQuickStops);
    if (length < ahead.size() && ahead[length] == '\t') {
      text.refer({reinterpret_cast<const char*>(ahead.data()), length});
      source_.skip(length + 1);
      return FieldEnd::Tab;
    }
    bool quoted = false;
    int c = source_.get();
    if (c == '"') {
      quoted = true;
      c = source_.get();
      if (c == '"') {
        int third = source_.get();
        if (third == '\t') return FieldEnd::Tab;  // "" then the tab: quoted and empty
        text.put('"');
        if (third != '"') source_.unget(third);
        c = source_.get();
      }
    }
    for (;; c = source_.get()) {
      if (c == kEnd) return FieldEnd::FileEnds;
      if (c == '\t') return FieldEnd::Tab;
      if (c == 0) return FieldEnd::ZeroByte;
      if (c != '"') {
        text.put(c);
        text.append(source_.takeRun(kItemTextSpecials));
        continue;
      }
      int after = source_.get();
      if (after == '"') {
        text.put('"');
        continue;
      }
      if (after == '\t' && quoted) return FieldEnd::Tab;
      text.put('"');
      source_.unget(after);
    }
  }

  // A string of an ammunition name row: a quote is dropped and the character
  // after it taken as it is; a tab, a line feed or the end ends it. Returns
  // the character that ended it.
  int readName(TextBuffer& text) {
    for (;;) {
      int c = source_.get();
      if (c == '"') c = source_.get();
      if (c == kEnd || c == '\t' || c == '\n' || c == 0) return c;
      text.put(c);
      text.append(source_.takeRun(kLineStringSpecials));
    }
  }

  // The string of a Sound or Burst row: tabs and quotes are dropped; a line
  // feed or the end ends it.
  void readSoundString(TextBuffer& text) {
    for (;;) {
      int c = source_.get();
      if (c == kEnd || c == '\n' || c == 0) return;
      if (c == '\t' || c == '"') continue;
      text.put(c);
      text.append(source_.takeRun(kLineStringSpecials));
    }
  }

  const VersionRecord& record() const { return state_.record(); }

  TextSource& source_;
  const char* textPath_;
  RunState& state_;
  Console& console_;
  const ClassColumns* classColumns_ = &kClassColumns[0];
  bool ammoTypeWarned_ = false;
  std::array<char, kKeywordLimit + 1> keyword_{};
  // The row being read.
  const char* rowKeyword_ = "";
  int32_t row_ = 0;
  bool rowApplies_ = false;  // false: the row is read and ignored
};

}  // namespace

ParseOutcome readStatsText(TextSource& source, const char* textPath, RunState& state,
                           Console& console) {
  return StatsReader(source, textPath, state, console).read();
}

ParseOutcome parseStatsText(std::string_view text, RunState& state, Console& console) {
  TextSource source({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return readStatsText(source, "", state, console);
}

namespace {

// Everything of the patch between the text's first character and the save.
bool readAndRebuild(TextSource& source, const char* textPath, RunState& state, Console& console) {
  console.print(kPatchMessages.converting);
  if (readStatsText(source, textPath, state, console) == ParseOutcome::Failed) return false;
  rebuildWeaponAttachments(state.image.bytes(), state.record(), state.buckets, console);
  return true;
}

}  // namespace

bool applyStatsText(std::string_view text, RunState& state, Console& console) {
  TextSource source({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return readAndRebuild(source, "", state, console);
}

bool readStatsFile(const char* textPath, RunState& state, Console& console) {
  InputFile file;
  if (!openInput(textPath, file, state.faults)) {
    console.printf(kPatchMessages.cannotOpen, pathForDisplay(textPath).c_str());
    return false;
  }
  TextSource source(file);
  bool read = readAndRebuild(source, textPath, state, console);
  closeInput(file);
  return read;
}

bool applyStatsFile(const char* textPath, const char* executablePath, RunState& state,
                    Console& console) {
  return readStatsFile(textPath, state, console) &&
         saveImage(executablePath, state.image, console, state.faults);
}

}  // namespace torvane
