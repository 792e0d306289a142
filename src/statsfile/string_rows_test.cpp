// Ammunition name rows and Sound and Burst strings.
#include "statsfile/patch_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/stats_text.h"
#include "support/synthetic_game.h"

namespace torvane::testing {
namespace {

// ---- Ammunition names, Sound and Burst strings ----

TEST_F(PatchReaderTest, AmmunitionNamesFollowTheNameRule) {
  struct Case {
    std::string inFile;
    std::string tableA;
    std::string tableB;
  } cases[] = {
      {"abc\tdef", "abc", "def"}, {"\"abc\"\t\"def\"", "abc", "def"},
      {"a\"\"b\tc", "a\"b", "c"}, {"\"\"\tx", "\"", "x"},  // unlike an item text field
      {"ab\"\tx", "ab", "x"},  // a tab after a quote still ends the string
      {"a\"b\tx", "ab", "x"},  // a lone quote is dropped
      {"\tonly B", "", "only B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inFile);
    // The second string takes the line feed that begins the next row.
    parseRows("\nAmmoName 5\t" + c.inFile + "\nBurst 2\tin step");
    EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 5), c.tableA);
    EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 5), c.tableB);
    EXPECT_EQ(burstOf(state_, 2), "in step");
  }
}

// A spreadsheet that drops empty cells at the end of a row leaves a line feed
// where a string's cell begins: the string is empty, and the next row stays a
// row of its own.
TEST_F(PatchReaderTest, AStringRowCutShortByItsLineFeedStoresEmptyStrings) {
  struct Case {
    std::string rows;
    std::string tableA;
    std::string tableB;
    std::string sound;
  } cases[] = {
      {"\nAmmoName 5\nSound 7\tnext", "", "", "next"},
      {"\nAmmoName 5\tonly A\nSound 7\tnext", "only A", "", "next"},
      {"\nAmmoType 4\nSound 7\tnext", "", "", "next"},
      {"\nSound 6\nSound 7\tnext", "unchanged", "unchanged", "next"},
      {"\nBurst 3\nSound 7\tnext", "unchanged", "unchanged", "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    load(kGold);
    parseRows("\nAmmoName 5\tunchanged\tunchanged\nSound 6\tsix\nBurst 3\tthree" + c.rows,
              c.rows.find("AmmoType") != std::string::npos
                  ? "\nWARNING:  Old 'AmmoType' format detected (Converting...)\n"
                  : "");
    EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 5), c.tableA);
    EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 5), c.tableB);
    EXPECT_EQ(soundOf(state_, 7), c.sound);
    if (c.rows.starts_with("\nSound 6")) {
      EXPECT_EQ(soundOf(state_, 6), "");
    }
    if (c.rows.starts_with("\nBurst 3")) {
      EXPECT_EQ(burstOf(state_, 3), "");
    }
  }
}

TEST_F(PatchReaderTest, AmmunitionNamesAreStoredAsLowBytesOnly) {
  const Snapshot before(state_);
  parseRows("\nAmmoName 5\tAB\tC");
  const Snapshot after(state_);
  const int64_t rowA = ammoNameRowOffset(state_.record(), AmmoNameTable::A, 5);
  const int64_t rowB = ammoNameRowOffset(state_.record(), AmmoNameTable::B, 5);
  for (size_t offset : differences(before.image, after.image)) {
    auto at = static_cast<int64_t>(offset);
    int64_t row = at >= rowA && at < rowA + kAmmoNameRowBytes ? rowA : rowB;
    EXPECT_TRUE(at >= row && at < row + kAmmoNameRowBytes) << offset;
    EXPECT_EQ((at - row) % 2, 0) << "a high byte changed at " << offset;
  }
  auto lowByte = [&](int64_t row, int character) {
    return after.image[static_cast<size_t>(row + 2 * character)];
  };
  EXPECT_EQ(std::vector<uint8_t>({lowByte(rowA, 0), lowByte(rowA, 1), lowByte(rowA, 2)}),
            (std::vector<uint8_t>{'A', 'B', 0}));
  EXPECT_EQ(std::vector<uint8_t>({lowByte(rowB, 0), lowByte(rowB, 1)}),
            (std::vector<uint8_t>{'C', 0}));
}

TEST_F(PatchReaderTest, AmmoTypeRowsWriteTheRowAfterTheirNumberAndWarnOnce) {
  const std::string warning = "\nWARNING:  Old 'AmmoType' format detected (Converting...)\n";
  // The later of an AmmoType row N and an AmmoName row N + 1 stands.
  parseRows("\nAmmoType 3\tfirst A\tfirst B\nAmmoType 9\tx\ty\nAmmoName 10\tlater A\tlater B",
            warning);
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 4), "first A");
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 4), "first B");
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 10), "later A");
  parseRows("\nAmmoName 4\tname A\tname B\nAmmoType 3\told A\told B", warning);
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 4), "old A");
  // The warning comes before the row number is looked at.
  parseRows("\nAmmoType ", warning);
}

TEST_F(PatchReaderTest, AmmoNameRowsPastTableADropTheirFirstString) {
  load(kUbV100);
  const Snapshot before(state_);
  parseRows("\nAmmoName 18\tdropped\tkept");
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 18), "kept");
  int64_t rowB = ammoNameRowOffset(state_.record(), AmmoNameTable::B, 18);
  for (size_t offset : differences(before.image, Snapshot(state_).image))
    EXPECT_TRUE(static_cast<int64_t>(offset) >= rowB && static_cast<int64_t>(offset) < rowB + 40)
        << offset;
}

TEST_F(PatchReaderTest, SoundAndBurstStringsDropTabsAndQuotes) {
  parseRows("\nSound 3\tS\tX\"Y\nSound 4\t\nBurst 5\t\"quoted\"\nBurst 15\tend");
  EXPECT_EQ(soundOf(state_, 3), "SXY");
  EXPECT_EQ(soundOf(state_, 4), "");
  EXPECT_EQ(burstOf(state_, 5), "quoted");
  // The file's last row has no line feed: the end of the file ends the string.
  EXPECT_EQ(burstOf(state_, 15), "end");
}

TEST_F(PatchReaderTest, StringsLongerThanTheirRoomAreCutWithAWarning) {
  const std::string longText(400, 'w');
  const std::string nextSound = soundOf(state_, 4);
  StatsLines file(state_);
  std::string row = withColumn(file.row("Item 5"), 2, longText);
  row = withColumn(row, 4, longText);
  row = withColumn(row, 6, longText);
  parseRows("\n" + row + "\nAmmoName 5\t" + longText + "\tshort" + "\nSound 3\t" + longText +
                "\nBurst 3\t" + longText,
            "\nWARNING:  Item 5, column 2 (Short Name): longer than 79 characters; the rest was "
            "dropped.\n"
            "\nWARNING:  Item 5, column 4 (Description): longer than 239 characters; the rest was "
            "dropped.\n"
            "\nWARNING:  Item 5, column 6 (Bobby Ray's Description): longer than 319 characters; "
            "the rest was dropped.\n"
            "\nWARNING:  AmmoName 5, column 2: longer than 19 characters; the rest was dropped.\n"
            "\nWARNING:  Sound 3, column 2: longer than 254 characters; the rest was dropped.\n"
            "\nWARNING:  Burst 3, column 2: longer than 29 characters; the rest was dropped.\n");
  EXPECT_EQ(shortNameOf(state_, 5), std::string(79, 'w'));
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 5), std::string(19, 'w'));
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 5), "short");
  EXPECT_EQ(soundOf(state_, 3), std::string(254, 'w'));
  EXPECT_EQ(burstOf(state_, 3), std::string(29, 'w'));
  EXPECT_EQ(soundOf(state_, 4), nextSound);
}

}  // namespace
}  // namespace torvane::testing
