// The rows of the chained tables.
#include "statsfile/patch_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/stats_text.h"
#include "support/synthetic_game.h"

namespace torvane::testing {
namespace {

// ---- Table rows ----

TEST_F(PatchReaderTest, TableRowsStoreTheLow16BitsOfEachNumber) {
  // The small numbers and +7, whose sign is accepted, must pass without a warning; the other four
  // must each give one. Values start at column 2, so the fourth value of Combine2 is column 5.
  parseRows(
      "\nAttach 3\t-1\t65536"
      "\nCombine2 4\t1\t2\t3\t65539"
      "\nConvertAmmo 1\t+7\t-32768",
      "\nWARNING:  Attach 3, column 2: -1 does not fit an unsigned 16-bit table entry; stored as "
      "65535.\n"
      "\nWARNING:  Attach 3, column 3: 65536 does not fit an unsigned 16-bit table entry; stored "
      "as 0.\n"
      "\nWARNING:  Combine2 4, column 5: 65539 does not fit an unsigned 16-bit table entry; "
      "stored as 3.\n"
      "\nWARNING:  ConvertAmmo 1, column 3: -32768 does not fit an unsigned 16-bit table entry; "
      "stored as 32768.\n");
  const std::vector<uint8_t> image = Snapshot::bytesOf(state_.image.bytes());
  // `count` is in bytes, two for each value: 4 for an Attach entry, 8 for a Combine2 entry.
  auto bytesAt = [&](ChainedTable table, int entry, int count) {
    size_t at = static_cast<size_t>(chainedTableBounds(state_.record(), table).entryOffset(entry));
    return std::vector<uint8_t>(image.begin() + at, image.begin() + at + count);
  };
  EXPECT_EQ(bytesAt(ChainedTable::Attach, 3, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00}));
  // 65539 - 65536 = 3, so the last two values come out alike.
  EXPECT_EQ(bytesAt(ChainedTable::Combine2, 4, 8), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 3, 0}));
  // Low byte first: -32768 + 65536 = 32768 = 0x8000, stored as 00 80.
  EXPECT_EQ(bytesAt(ChainedTable::ConvertAmmo, 1, 4), (std::vector<uint8_t>{7, 0, 0x00, 0x80}));
}

}  // namespace
}  // namespace torvane::testing
