// The numeric columns of a stats file's rows: the careful reading, character
// by character, that mends what a spreadsheet may leave odd, and the quick
// reading of the columns as the dump writes them, straight from the block.
// Both give the same values; only the careful one reads past a block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "image/field_catalogue.h"
#include "statsfile/heading_line.h"
#include "statsfile/text_source.h"

namespace torvane::reader {

constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
// What the number reader passes over.
constexpr bool isWhitespace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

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

// An optional sign and decimal digits, from `c` on; `c` ends as the first
// character after them. The value wraps modulo 2^32.
struct Digits {
  uint32_t value = 0;
  int count = 0;
  bool beyond32Bits = false;
};
Digits readDigits(TextSource& source, int& c);

// One numeric column: blanks and at most one tab (the separator) before it,
// then a whole decimal number, perhaps quoted, up to the next whitespace.
Column readColumn(TextSource& source, bool separatorTab);

// The numeric columns of a whole row as the dump writes them, read in one
// pass from the block: each an optional '-' and one to nine digits, or "n/a",
// single tabs between them and the row's line feed (or CR LF) right after the
// last. Nine digits always fit in 32 bits, so no column needs a range check
// or a warning of its own; only "n/a" in a column that applies warns.
inline constexpr int kMostPlainColumns = kMostClassColumns + kAttachmentKindCount;

// Only the first columns of a row are set, and only read once all were.
// Nine digits never reach the lowest 32-bit value, which therefore marks "n/a".
inline constexpr int32_t kNotANumber = INT32_MIN;
using PlainColumns = std::array<int32_t, kMostPlainColumns>;

// The bytes the row's columns take up through its line end, or 0 when they
// are not all plain and inside `ahead`: the careful reading takes them then.
size_t takePlainColumns(ConstBytes ahead, bool leadingTab, int count, PlainColumns& row);

}  // namespace torvane::reader
