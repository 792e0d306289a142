// The item row: class columns cut to their fields, the text fields and
// their quoting, and the attachment flags.
#include "statsfile/patch_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/stats_text.h"
#include "support/synthetic_game.h"

namespace torvane::testing {
namespace {

// ---- Class columns ----

// Every value is stored cut, as files that rely on it expect; a value that
// the cut changes is told, by the width and signedness of its field.
TEST_F(PatchReaderTest, ClassColumnsAreCutToTheWidthOfTheirFieldWithAWarning) {
  // A cut keeps the low bits: 300 - 256 = 44 and 70000 - 65536 = 4464. In a signed field the top
  // bit then makes the value negative, as in 200 - 256 = -56, and -129 + 256 = 127 turns positive.
  // The values at the edge of a range, such as 255, -128, 65535 and -32768, fit and must stay
  // silent.
  struct Case {
    ItemClass itemClass;
    int slot;
    const char* typed;
    int32_t stored;
    const char* warning;  // "" when the value fits
  } cases[] = {
      {ItemClass::Weapons, 8, "300", 44,
       "Item 5, column 15 (Damage): 300 does not fit an unsigned 8-bit field; stored as 44."},
      {ItemClass::Weapons, 8, "-1", 255,
       "Item 5, column 15 (Damage): -1 does not fit an unsigned 8-bit field; stored as 255."},
      {ItemClass::Weapons, 8, "255", 255, ""},
      {ItemClass::AllItems, 14, "-1", -1, ""},  // "Durability", signed
      {ItemClass::AllItems, 14, "-128", -128, ""},
      {ItemClass::AllItems, 14, "200", -56,
       "Item 5, column 42 (Durability): 200 does not fit a signed 8-bit field; stored as -56."},
      {ItemClass::AllItems, 15, "-129", 127,
       "Item 5, column 43 (Repair): -129 does not fit a signed 8-bit field; stored as 127."},
      {ItemClass::AllItems, 12, "70000", 4464,
       "Item 5, column 40 (Price): 70000 does not fit an unsigned 16-bit field; stored as 4464."},
      {ItemClass::AllItems, 12, "65535", 65535, ""},
      {ItemClass::BobbyRays2, 0, "40000", -25536,
       "Item 5, column 62 (BR's Fire Rate): 40000 does not fit a signed 16-bit field; stored as "
       "-25536."},
      {ItemClass::BobbyRays2, 0, "-32768", -32768, ""},
  };
  StatsLines file(state_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case starts from the row that file gives, so the text of an earlier case is not carried
    // along.
    std::string row = withColumn(file.row("Item 5"), classColumn(c.itemClass, c.slot), c.typed);
    const std::string warning = *c.warning ? "\nWARNING:  " + std::string(c.warning) + "\n" : "";
    // The quick reading of a plain row, and the careful one of a quoted value.
    parseRows("\n" + row, warning);
    // The value is read back by the type of its field: a typed -1 comes back as 255 from "Damage"
    // but as -1 from "Durability".
    EXPECT_EQ(fieldValue(state_, c.itemClass, c.slot, 5), c.stored);
    row = withColumn(row, classColumn(c.itemClass, c.slot), "\"" + std::string(c.typed) + "\"");
    // Both ways of reading must store the same value and word the warning alike.
    parseRows("\n" + row, warning);
    EXPECT_EQ(fieldValue(state_, c.itemClass, c.slot, 5), c.stored);
  }
  // An older layout names the column where its file has it.
  std::string row = withColumn(file.row("Item 5"), classColumn(ItemClass::AllItems, 14), "200");
  // The 73-heading layout has four more columns among those of "Weapons", all before "Durability",
  // so its column moves from 42 to 46.
  std::vector<std::string> lines = split(inOlderLayout(kHeading + row, 73), '\n');
  ASSERT_EQ(parse(join(lines, '\n')), ParseOutcome::Completed);
  EXPECT_NE(output().find("Item 5, column 46 (Durability): 200 does not fit a signed 8-bit "
                          "field; stored as -56."),
            std::string::npos)
      << output();
}

// ---- Item text fields ----

TEST_F(PatchReaderTest, ItemTextFieldsFollowTheSpreadsheetQuotingExamples) {
  // A quote at the start opens a quoted field, and a quote right before the tab closes it only
  // then: abc" keeps its quote, "abc" would lose both. A doubled quote gives one quote in either
  // kind of field. Two quotes at the start are an empty field if the tab follows; otherwise they
  // give one quote and the text goes on, as in ""abc. A lone quote inside, as in "a"b", stays as
  // it is.
  struct Case {
    std::string inFile;  // the field with the tab that ends it
    std::string stored;
  } cases[] = {
      {"Knife\t", "Knife"},
      {"\"Knife\"\t", "Knife"},
      {"\"12\"\" barrel\"\t", "12\" barrel"},
      {"12\" barrel\t", "12\" barrel"},
      {"12\"\" barrel\t", "12\" barrel"},
      {"\"\"\t", ""},
      {"\"\t", ""},
      {"\"\"\"A\"\t", "\"A"},
      {"\"\"abc\t", "\"abc"},
      {"\"abc\t", "abc"},
      {"abc\"\t", "abc\""},
      {"\"a\"b\"\t", "a\"b"},
      {"\"\"\"\"\t", "\""},
      {"two\nlines\r\n\t", "two\nlines\n"},  // only a tab ends a field
  };
  StatsLines file(state_);
  std::vector<std::string> columns = split(file.row("Item 5"), '\t');
  // Index 7 is column 8, the second class column, since the row number stands at index 0.
  columns[7] = "99";  // "Class2": the row is read in step after the field
  // Starts behind the short name, because each case brings that field together with its tab.
  const std::string rest = join(std::vector<std::string>(columns.begin() + 2, columns.end()), '\t');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inFile);
    parseRows("\nItem 5\t" + c.inFile + rest);
    EXPECT_EQ(shortNameOf(state_, 5), c.stored);
    // A field that took a tab too many or too few would put another column's value here.
    EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 1, 5), 99);
  }
}

TEST_F(PatchReaderTest, ItemTextIsStoredShiftedAndShopTextGoesToTheShopTable) {
  StatsLines file(state_);
  // Columns count from 1 with the row number first, so 2 is the short name and 6 the shop
  // description.
  std::string row = withColumn(file.row("Item 7"), 2, "Ab x!");
  row = withColumn(row, 6, "On sale");
  parseRows("\n" + row);
  const uint8_t* record = state_.descriptions.items.data.get() + 7 * kDescriptionRecordBytes;
  // Each character is stored one higher, 'A' 0x41 as 0x42 and '!' 0x21 as 0x22, but a space stays
  // 0x20 and the closing zero stays 0.
  const uint8_t expected[] = {0x42, 0x63, 0x20, 0x79, 0x22, 0x00};
  // A character takes two bytes in the record; the first of each pair is compared.
  for (size_t j = 0; j < sizeof expected; ++j) EXPECT_EQ(record[2 * j], expected[j]) << j;
  std::string shopText;
  decodeDescription(state_.descriptions.shop, 7, kShopDescription, shopText);
  EXPECT_EQ(shopText, "On sale");
}

TEST_F(PatchReaderTest, ABuildWithoutAShopFileReadsAndDropsTheShopText) {
  // This version has no shop table, so readItemRow still reads both shop fields but has nowhere to
  // store them.
  load(kUbV100);
  StatsLines file(state_);
  std::string row = withColumn(file.row("Item 7"), 5, "dropped");
  row = withColumn(row, 6, "dropped too");
  row = withColumn(row, classColumn(ItemClass::Weapons, 1), "42");
  parseRows("\n" + row);
  // The 42 stands behind the dropped fields and arrives only if they were read to their ends.
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 1, 7), 42);
}

TEST_F(PatchReaderTest, AZeroByteEndsATextFieldAndBeginsTheNext) {
  StatsLines file(state_);
  std::vector<std::string> columns = split(file.row("Item 5"), '\t');
  // The length is needed: without it the string would end at the zero byte. It counts 5 + 1 + 4
  // characters.
  columns[1] = std::string("short\0long", 10);
  // The zero byte already separates two fields, so one column must go or all later ones would move
  // by one.
  columns.erase(columns.begin() + 2);  // the long name is what followed the zero byte
  parseRows("\n" + join(columns, '\t'));
  EXPECT_EQ(shortNameOf(state_, 5), "short");
  std::string longName;
  decodeDescription(state_.descriptions.items, 5, kLongName, longName);
  EXPECT_EQ(longName, "long");
}

// After the last text field the class columns follow: a zero byte that ended
// that field leaves its tab, which then separates the first class column.
TEST_F(PatchReaderTest, AZeroByteEndingTheLastTextFieldKeepsTheClassColumnsInStep) {
  StatsLines file(state_);
  // Length 5 keeps the zero byte, so the file has "shop", the zero byte and then the tab.
  std::string row = withColumn(file.row("Item 5"), 6, std::string("shop\0", 5));
  // Two different values in neighbouring columns show a shift by one, which would put 77 where 88
  // belongs.
  row = withColumn(row, classColumn(ItemClass::Weapons, 0), "77");
  row = withColumn(row, classColumn(ItemClass::Weapons, 1), "88");
  parseRows("\n" + row);
  std::string shopText;
  decodeDescription(state_.descriptions.shop, 5, kShopDescription, shopText);
  EXPECT_EQ(shopText, "shop");
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 0, 5), 77);
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 1, 5), 88);
}

// ---- Order of rows and weapon attachments ----

TEST_F(PatchReaderTest, TheRowReadLastWinsButAttachmentPairsAreCollected) {
  StatsLines file(state_);
  // Leaves only the pairs of the rows below to be found in the rebuilt table.
  clearAttachmentTable(state_);
  const int damage = classColumn(ItemClass::Weapons, 8);
  // The flags hold one character for each attachment kind, in the order of kinds; the damage value
  // tells which row of an item was stored last.
  auto itemRow = [&](int item, int damageValue, std::string_view flags) {
    std::string row = file.row("Item " + std::to_string(item));
    row = withColumn(row, damage, std::to_string(damageValue));
    for (int k = 0; k < kAttachmentKindCount; ++k)
      row = withColumn(row, kFirstAttachmentColumn + k,
                       std::string(1, flags[static_cast<size_t>(k)]));
    return row;
  };
  // Bipod (kind 3) on weapons 9, then 3; Silencer (kind 0) on 60; item 5 twice.
  parseRows("\n" + itemRow(9, 1, "00010000") + "\n" + itemRow(5, 2, "10000000") + "\n" +
            itemRow(3, 3, "00010000") + "\n" + itemRow(60, 4, "10000000") + "\n" +
            itemRow(5, 5, "00000000") + "\n" + itemRow(100, 6, "11111111"));
  // Item 5 came first with damage 2 and then with 5.
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 8, 5), 5);
  rebuildWeaponAttachments(state_.image.bytes(), state_.record(), state_.buckets, console_);
  // Pairs are grouped by kind and keep the order of reading within one, so weapon 9 stands before
  // 3. The later row of item 5 with all flags 0 does not take back its earlier pair, and item 100
  // adds none although all its flags are 1.
  EXPECT_EQ(attachmentTableOf(state_),
            rebuiltTable({packAttachment(5, 207), packAttachment(60, 207), packAttachment(9, 209),
                          packAttachment(3, 209)},
                         182));
}

TEST_F(PatchReaderTest, AnyNumberButZeroSetsAnAttachmentFlag) {
  StatsLines file(state_);
  std::string row = file.row("Item 5");
  // "65536" has only zeros in its low 16 bits and still counts, so the number is tested before any
  // cut to a narrower width. "00" is the number 0 and sets nothing.
  const char* values[] = {"2", "-1", "0", "1", "00", "65536", "0", "0"};
  for (int k = 0; k < kAttachmentKindCount; ++k)
    row = withColumn(row, kFirstAttachmentColumn + k, values[k]);
  parseRows("\n" + row);
  std::vector<int> kinds;
  for (int k = 0; k < kAttachmentKindCount; ++k)
    if (state_.buckets.kinds[static_cast<size_t>(k)].added > 0) kinds.push_back(k);
  // The places of "2", "-1", "1" and "65536" in the list.
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 3, 5}));
}

TEST_F(PatchReaderTest, AttachmentFlagsFillTheTableUpToItsCapacity) {
  // One count well below the capacity of 182, one that fills it exactly and one that exceeds it by
  // a single pair.
  struct Case {
    int flags;
    std::string message;
  } cases[] = {
      {10, "\n10 of 182 attachments added..."},
      {182, "\n182 of 182 attachments added..."},
      {183,
       "\n\nWARNING:  You have 1 too many weapon attachments.\nThe maximum limit is 182.  The "
       "extra attachments have been ignored.\n"},
  };
  StatsLines file(state_);
  clearAttachmentTable(state_);
  // Taken after the clearing, so each case starts from the empty table and its message counts just
  // its own pairs.
  const Snapshot before(state_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    before.restoreInto(state_);
    std::string rows;
    std::vector<uint32_t> pairs;
    // Each row sets one flag and so adds one pair. Weapons 0 to 69 get the first kind, then the
    // same weapons the next: 183 pairs are 70 + 70 + 43 over three kinds.
    for (int kind = 0, weapon = 0; static_cast<int>(pairs.size()) < c.flags;) {
      std::string row = file.row("Item " + std::to_string(weapon));
      // Every flag is written, so nothing that the row held before can add a pair.
      for (int k = 0; k < kAttachmentKindCount; ++k)
        row = withColumn(row, kFirstAttachmentColumn + k, k == kind ? "1" : "0");
      rows += "\n" + row;
      pairs.push_back(packAttachment(weapon, kAttachmentKinds[kind].itemNumber));
      if (++weapon == 70) weapon = 0, ++kind;
    }
    parseRows(rows);
    // Drops what the parse printed, leaving the text of the rebuilding alone to compare.
    console_.clearCaptured();
    rebuildWeaponAttachments(state_.image.bytes(), state_.record(), state_.buckets, console_);
    EXPECT_EQ(output(), "\nSorting weapon attachments..." + c.message);
    std::vector<uint32_t> expected = pairs;
    // Sorting by kind alone must be stable to keep the order of reading within a kind. The low 16
    // bits of a pair are the item number of its attachment.
    std::stable_sort(expected.begin(), expected.end(), [](uint32_t a, uint32_t b) {
      return *attachmentKindOf(a & 0xFFFF) < *attachmentKindOf(b & 0xFFFF);
    });
    EXPECT_EQ(attachmentTableOf(state_), rebuiltTable(expected, 182));
  }
}

}  // namespace
}  // namespace torvane::testing
