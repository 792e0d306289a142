#include "statsfile/row_columns.h"

#include <climits>
#include <cstring>
#include <string_view>

namespace torvane::reader {

namespace {

constexpr int kEnd = TextSource::kEnd;

// Whitespace that neither separates columns nor ends a row.
constexpr bool isBlank(int c) { return c == ' ' || c == '\r' || c == '\v' || c == '\f'; }

// Characters of a column that the quick reading takes as they are.
constexpr CharacterSet kColumnSpecials{std::string_view(" \t\n\r\v\f\"", 7)};

constexpr bool endsPlainColumn(uint8_t c) { return c == '\t' || c == '\n' || c == ' '; }

// A point and the zeros behind it, from `c`, the point, on: how data tools
// and number formats write a whole number ("12.0", "12.00"). False when no
// zero follows the point; `c` ends as the first character after them.
bool passOverZeroFraction(TextSource& source, int& c) {
  int zeros = 0;
  for (c = source.get(); c == '0'; c = source.get()) ++zeros;
  return zeros > 0;
}

// The common column read straight from the block, in one pass: an optional
// separator tab, then an optional sign and one to nine digits, or other
// plain characters (such as "n/a"), up to a tab, space or line feed.
// Anything else (blanks, quotes, CRs, long numbers, the block's end near)
// is left to the careful reading, which gives the same result for these.
Column readPlainColumn(TextSource& source, bool separatorTab) {
  constexpr size_t kLookAhead = 16;
  ConstBytes ahead = source.ahead();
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
    source.skip(end);
    return {.value = static_cast<int32_t>(negative ? 0u - value : value),
            .read = ColumnRead::Number};
  }
  if (at == firstDigit + kSafeDigits) return {};
  // The dump's "n/a", in every column of a class the item has no record in.
  if (at == start && ahead[at] == 'n' && ahead[at + 1] == '/' && ahead[at + 2] == 'a' &&
      endsPlainColumn(ahead[at + 3])) {
    source.skip(at + 3);
    return {.read = ColumnRead::NotNumber};
  }
  while (at < kLookAhead && !kColumnSpecials.has(ahead[at])) ++at;
  if (at == start || at == kLookAhead || !endsPlainColumn(ahead[at])) return {};
  source.skip(at);
  return {.read = ColumnRead::NotNumber};
}

}  // namespace

Digits readDigits(TextSource& source, int& c) {
  bool negative = c == '-';
  if (c == '-' || c == '+') c = source.get();
  Digits digits;
  uint64_t magnitude = 0;  // exact while it matters, to tell the 32-bit range
  for (; isDigit(c); c = source.get()) {
    auto digit = static_cast<uint32_t>(c - '0');
    digits.value = digits.value * 10u + digit;
    if (magnitude <= UINT32_MAX) magnitude = magnitude * 10 + digit;
    ++digits.count;
  }
  digits.beyond32Bits = magnitude > (negative ? 2147483648u : 2147483647u);
  if (negative) digits.value = 0u - digits.value;
  return digits;
}

Column readColumn(TextSource& source, bool separatorTab) {
  Column quick = readPlainColumn(source, separatorTab);
  if (quick.read != ColumnRead::Unsure) return quick;
  int c = source.get();
  while (isBlank(c)) c = source.get();
  if (c == '\t' && separatorTab) {
    c = source.get();
    while (isBlank(c)) c = source.get();
  }
  if (c == kEnd) return {.read = ColumnRead::FileEnds};
  if (c == '\t' || c == '\n') {
    source.unget(c);
    return {.read = c == '\t' ? ColumnRead::Empty : ColumnRead::RowEnds};
  }
  if (c == '"') c = source.get();
  Digits digits = readDigits(source, c);
  bool zeroFraction = true;
  if (digits.count > 0 && c == '.') zeroFraction = passOverZeroFraction(source, c);
  if (c == '"') c = source.get();
  bool whole = digits.count > 0 && zeroFraction && (c == kEnd || isWhitespace(c));
  while (c != kEnd && !isWhitespace(c)) c = source.get();
  source.unget(c);
  if (!whole) return {.read = ColumnRead::NotNumber};
  return {.value = static_cast<int32_t>(digits.value),
          .read = ColumnRead::Number,
          .beyond32Bits = digits.beyond32Bits};
}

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

}  // namespace torvane::reader
