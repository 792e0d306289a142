// The rows of the stats file after the heading line, shared by the dump and
// the patch reader.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "descriptions/description_tables.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"

namespace torvane {

// The seven table rows that show a chained table entry by entry, in file order.
struct TableRowKind {
  const char* keyword;
  ChainedTable table;
  int valueCount;  // 16-bit values per entry
};

inline constexpr TableRowKind kTableRowKinds[] = {
    {"Attach", ChainedTable::Attach, 2},
    {"AmmoAttach", ChainedTable::AmmoAttach, 2},
    {"Exclude", ChainedTable::Exclude, 2},
    {"Combine2", ChainedTable::Combine2, 4},
    {"Combine3", ChainedTable::Combine3, 4},
    {"ConvertWeapon", ChainedTable::ConvertWeapon, 2},
    {"ConvertAmmo", ChainedTable::ConvertAmmo, 2},
};
static_assert(sizeof kTableRowKinds / sizeof kTableRowKinds[0] == 7);

inline constexpr const char kItemKeyword[] = "Item";
inline constexpr const char kAmmoNameKeyword[] = "AmmoName";
inline constexpr const char kAmmoTypeKeyword[] = "AmmoType";  // older files only
inline constexpr const char kSoundKeyword[] = "Sound";
inline constexpr const char kBurstKeyword[] = "Burst";

inline constexpr const char kNotApplicable[] = "n/a";

// Column 1 holds the keyword and the row number; an item row's texts follow,
// then its class columns and its attachment flags.
inline constexpr int32_t kFirstValueColumn = 2;
inline constexpr int32_t kFirstClassColumn = kFixedHeadingCount + 1;
inline constexpr int32_t kFirstFlagColumn = kFirstClassColumn + kUsedSlotCount;

// The five text fields of an item row, columns 2 to 6.
struct ItemTextField {
  const char* heading;
  bool shop;  // in the shop description table
  DescriptionField field;
};
inline constexpr ItemTextField kItemTextFields[] = {
    {"Short Name", false, kShortName},
    {"Long Name", false, kLongName},
    {"Description", false, kDescription},
    {"Bobby Ray's Name", true, kShopName},
    {"Bobby Ray's Description", true, kShopDescription},
};

// The text of one numeric column as the patch reader takes it for a whole
// number: an optional quote, an optional sign, decimal digits, perhaps a point
// and zeros ("12.0", as data tools write a whole number), an optional closing
// quote. `value` is exact far beyond 32 bits, and saturates beyond that.
struct WholeNumberText {
  bool whole = false;
  int64_t value = 0;
};
inline WholeNumberText readWholeNumberText(std::string_view text) {
  size_t at = 0;
  auto next = [&] { return at < text.size() ? text[at] : '\0'; };
  if (next() == '"') ++at;
  bool negative = next() == '-';
  if (next() == '-' || next() == '+') ++at;
  size_t firstDigit = at;
  int64_t magnitude = 0;
  for (; next() >= '0' && next() <= '9'; ++at)
    if (magnitude <= 100000000000LL) magnitude = magnitude * 10 + (next() - '0');
  WholeNumberText number;
  if (at == firstDigit) return number;
  if (next() == '.') {
    size_t point = at++;
    while (next() == '0') ++at;
    if (at == point + 1) return number;
  }
  if (next() == '"') ++at;
  number.whole = at == text.size();
  number.value = negative ? -magnitude : magnitude;
  return number;
}

inline void appendNumber(std::string& out, int32_t value) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  // By length: an iterator range would go the slower way of a replace.
  out.append(digits, static_cast<size_t>(result.ptr - digits));
}

inline std::string numberText(int32_t value) {
  std::string text;
  appendNumber(text, value);
  return text;
}

// A stored string: characters `stride` bytes apart (2 for the low bytes of
// 16-bit characters), up to the first 0 or the whole room.
inline void appendStoredString(std::string& out, ConstBytes image, int64_t start, int stride,
                               int32_t room) {
  for (int32_t j = 0; j < room; ++j) {
    uint8_t c = loadU8(image, start + int64_t{stride} * j);
    if (c == 0) break;
    out += static_cast<char>(c);
  }
}

}  // namespace torvane
