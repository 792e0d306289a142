/*
 * Checks the stats text against a synthetic game whose bytes the tests poke by hand. A test loads
 * a build, pokes records and strings at that build's offsets, renders the text with LF line ends
 * and compares single rows, found by their first field. The tests of writing go through dumpStats
 * into a temporary folder and compare the file with the same rendering given CR LF, along with the
 * console messages and what is left on disk after a failure. Loading comes first, since the
 * offsets belong to one build.
 */
#include "statsfile/dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/console.h"
#include "support/stats_rows.h"
#include "support/synthetic_game.h"

namespace torvane {
namespace {
// Rows as this file holds them.
std::string itemRow(std::initializer_list<std::vector<std::string>> groups) {
  return testing::itemRow("\n", groups);
}
// The row comes back with the line feed in front of it, so expected texts begin with one too. For
// a row that is not there the result is a text such as "(no row Combine2 53)", which a test can
// compare like a row.
std::string rowOf(const std::string& file, std::string_view firstField) {
  return testing::rowOf(file, firstField, "\n");
}
using testing::notApplicable;

// Catalogue rows the tests look at.
constexpr int kGold = 0;          // "V1.12 (JA2 Gold)"
constexpr int kBetaGerman = 1;    // "V0.95 Beta German"
constexpr int kUnfinished = 13;   // "UB V1.00"

// Expected values are worked out here from bytes poked at offsets written out
// by hand, so a wrong offset or a wrong reading in the dump shows.
struct RecordPattern {
  std::vector<uint8_t> bytes;
  std::vector<std::string> values;  // the columns the dump must show for them
};

// 26 bytes: twelve bytes, Range, four bytes, four sounds.
const RecordPattern kWeaponRecord = {
    {0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF, 0xFF, 11, 12, 13, 14, 0x34, 0x12, 0, 0, 1, 0,
     0x00, 0x80},
    {"0", "255", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "65535", "11", "12", "13",
     "14", "4660", "0", "1", "32768"}};
// 20 bytes: twelve bytes, Price, Progress, signed Durability and Repair, three bytes.
const RecordPattern kAllItemsRecord = {
    {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0x39, 0x30, 200, 0x80, 0x7F, 0xFF, 2, 0},
    {"20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "12345", "200",
     "-128", "127", "255", "2", "0"}};
const RecordPattern kShopRecord = {{254, 3}, {"254", "3"}};
// The same two bytes, 00 80, end kWeaponRecord and read 32768 there, so the pair of patterns tells
// signed from unsigned 16-bit fields. At six characters this is also the longest value a numeric
// cell has to hold.
const RecordPattern kShopFireRateRecord = {{0x00, 0x80}, {"-32768"}};  // signed 16-bit

// The line feed in front keeps "Attach" from counting the AmmoAttach rows, and the space behind it
// keeps a keyword from matching a longer one. The heading line has no line feed before it and is
// not counted.
size_t rowsBeginningWith(const std::string& file, std::string_view keyword) {
  std::string opening = "\n" + std::string(keyword) + " ";
  size_t count = 0;
  for (size_t at = file.find(opening); at != std::string::npos; at = file.find(opening, at + 1))
    ++count;
  return count;
}

class DumpTest : public ::testing::Test {
 protected:
  // A test that moves on to another build loads it and then pokes its names and records again, at
  // the new build's offsets.
  void load(int version) { testing::loadSyntheticRunState(*state_, version); }

  Bytes image() { return state_->image.bytes(); }
  Bytes items() { return state_->descriptions.items.bytes(); }
  Bytes shop() { return state_->descriptions.shop.bytes(); }

  void poke(Bytes bytes, int64_t offset, const std::vector<uint8_t>& values) {
    for (size_t i = 0; i < values.size(); ++i)
      storeU8(bytes, offset + static_cast<int64_t>(i), values[i]);
  }
  // 16-bit characters, each with a non-zero high byte the dump must not show.
  void pokeWide(Bytes bytes, int64_t offset, std::string_view stored, bool terminate = true) {
    for (size_t i = 0; i < stored.size(); ++i) {
      storeU8(bytes, offset + 2 * static_cast<int64_t>(i), static_cast<uint8_t>(stored[i]));
      storeU8(bytes, offset + 2 * static_cast<int64_t>(i) + 1, 0xA5);
    }
    // Clears just the low byte of the terminator; the high byte keeps what was there. The dump
    // therefore has to stop at a zero low byte rather than wait for a whole 16-bit zero.
    if (terminate) storeU8(bytes, offset + 2 * static_cast<int64_t>(stored.size()), 0);
  }
  // A description string: stored bytes are the text's shifted by one.
  void pokeDescription(Bytes table, int item, int start, std::string_view storedText) {
    // Records are 800 bytes, two per character. In the item table the short name starts at 0, the
    // long name at 160 and the description at 320, so the long name of item 4 begins at 4 * 800 +
    // 160 = 3360. In the shop table the name starts at 0 and the text at 160 runs to the record's
    // end.
    pokeWide(table, item * 800 + start, storedText);
  }
  // Makes the dump show kNamesWithShop, or kNamesWithoutShop for a build without shop
  // descriptions. The shift covers punctuation too: a stored '!' (0x21) is the space (0x20) in "Ab
  // x!", and a stored quotation mark is its '!'.
  void pokeNames(int item) {
    pokeDescription(items(), item, 0, "Bc!y\"");   // "Ab x!" shifted
    pokeDescription(items(), item, 160, "Mpoh");    // "Long"
    pokeDescription(items(), item, 320, "");        // empty
    if (state_->descriptions.hasShop()) {
      pokeDescription(shop(), item, 0, "Tipq");     // "Shop"
      pokeDescription(shop(), item, 160, "Ufyu");   // "Text"
    }
  }
  // Leaves only the given (attachment item, weapon) pairs in the weapon
  // attachment table; every other entry names no attachment kind.
  void setAttachmentPairs(int32_t start, int32_t end,
                          std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
    // As a little-endian 32-bit value, 1234 fills an entry with attachment item 1234 on weapon 0.
    // The whole table has to be overwritten first, or pairs from the loaded image would set flags
    // the test does not expect.
    for (int32_t at = start; at < end; at += 4) storeU32(image(), at, 1234);
    int32_t at = start;
    // Each pair takes four bytes, attachment first and weapon second, so the range from start to
    // end must have room for all of them.
    for (auto [attachment, weapon] : pairs) {
      storeU16(image(), at, attachment);
      storeU16(image(), at + 2, weapon);
      at += 4;
    }
  }

  std::string render() {
    std::string out;
    renderStatsFile(*state_, out);
    return out;
  }

  std::unique_ptr<RunState> state_ = std::make_unique<RunState>();
};

const std::vector<std::string> kNamesWithShop = {"Ab x!", "Long", "", "Shop", "Text"};
const std::vector<std::string> kNamesWithoutShop = {"Ab x!", "Long", "", "n/a", "n/a"};

TEST_F(DumpTest, ItemZeroOfUnfinishedBusinessShowsEveryClassItHasAndNoShopText) {
  load(kUnfinished);
  pokeNames(0);
  poke(image(), 0x23C820, kWeaponRecord.bytes);
  poke(image(), 0x23A518, kAllItemsRecord.bytes);
  poke(image(), 0x28829C, kShopRecord.bytes);
  poke(image(), 0x28855C, kShopFireRateRecord.bytes);
  // Silencer once, Talon twice; Sniper Scope only on a weapon above the last.
  setAttachmentPairs(0x23C13C, 0x23C4C8, {{207, 0}, {50, 0}, {50, 0}, {208, 200}, {1234, 0}});


  std::string row = rowOf(render(), "Item 0");
  EXPECT_EQ(row, itemRow({{"Item 0"}, kNamesWithoutShop, kWeaponRecord.values,
                          kAllItemsRecord.values, notApplicable(3 + 3 + 7), kShopRecord.values,
                          kShopFireRateRecord.values, {"1", "0", "0", "0", "1", "0", "0", "0"}}));
  // A tab stands before every cell but the first: 5 names, 21 weapon, 19 all-items, 13 without a
  // record, 2 shop, 1 fire rate and 8 attachment columns make 69.
  EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 69);
}

TEST_F(DumpTest, ItemSeventyIsAWeaponOnlyInUnfinishedBusiness) {
  load(kGold);
  pokeNames(70);
  poke(image(), 0x2213E0 + 70 * 20, kAllItemsRecord.bytes);
  poke(image(), 0x2658A8 + 70 * 2, kShopRecord.bytes);
  // The table does hold a pair for item 70, but the weapons of this build end at 69. The columns
  // must say "n/a" rather than "1": the item decides, not the table.
  setAttachmentPairs(0x223004, 0x2232DC, {{207, 70}, {310, 69}});
  std::string gold = render();
  EXPECT_EQ(rowOf(gold, "Item 70"),
            itemRow({{"Item 70"}, kNamesWithShop, notApplicable(21), kAllItemsRecord.values,
                     notApplicable(3 + 3 + 7), kShopRecord.values, notApplicable(1),
                     notApplicable(8)}));
  // The last weapon of the build still has its columns.
  EXPECT_TRUE(rowOf(gold, "Item 69").ends_with("\t0\t0\t0\t0\t0\t0\t0\t1"));

  load(kUnfinished);
  pokeNames(70);
  poke(image(), 0x23C820 + 70 * 26, kWeaponRecord.bytes);
  poke(image(), 0x23A518 + 70 * 20, kAllItemsRecord.bytes);
  poke(image(), 0x28829C + 70 * 2, kShopRecord.bytes);
  poke(image(), 0x28855C + 70 * 2, kShopFireRateRecord.bytes);
  setAttachmentPairs(0x23C13C, 0x23C4C8, {{310, 70}});
  EXPECT_EQ(rowOf(render(), "Item 70"),
            itemRow({{"Item 70"}, kNamesWithoutShop, kWeaponRecord.values,
                     kAllItemsRecord.values, notApplicable(3 + 3 + 7), kShopRecord.values,
                     kShopFireRateRecord.values, {"0", "0", "0", "0", "0", "0", "0", "1"}}));
}

TEST_F(DumpTest, OverlappingClipAndArmourRecordsShowTheSharedBytesInBoth) {
  load(kGold);
  // The last byte of clip 117 is the first of armour 161; clip 118 covers the
  // last two bytes of armour 161 and the first of armour 162.
  poke(image(), 0x223DB8, {11, 22, 33, 44});
  std::string file = render();
  auto clipColumns = [](const std::string& row) {
    // Columns 47 to 49, after the 46 tabs before them.
    size_t at = 0;
    // Before the clip columns stand the first field, 5 names, 21 weapon and 19 all-items columns,
    // 46 cells in all, so the clip's first value follows the 46th tab. Each find starts one past
    // the previous tab.
    for (int tab = 0; tab < 46; ++tab) at = row.find('\t', at) + 1;
    size_t end = at;
    // Six more tabs pass the three clip and three armour values. `end` then lies one past the
    // sixth tab, hence the 1 taken off the length below.
    for (int tab = 0; tab < 6; ++tab) end = row.find('\t', end) + 1;
    return row.substr(at, end - 1 - at);
  };
  // Records of both classes are three bytes. Clip 118 starts at 0x223DB9 and reads 22, 33, 44;
  // armour 161 starts one byte earlier and reads 11, 22, 33.
  EXPECT_EQ(clipColumns(rowOf(file, "Item 118")), "22\t33\t44\tn/a\tn/a\tn/a");
  EXPECT_EQ(clipColumns(rowOf(file, "Item 161")), "n/a\tn/a\tn/a\t11\t22\t33");
  // The poke leaves the first two bytes of clip 117 alone, so their expected values are read from
  // the image; its third byte is the poked 11.
  EXPECT_TRUE(clipColumns(rowOf(file, "Item 117")).starts_with(
      std::to_string(loadU8(image(), 0x223DB6)) + "\t" +
      std::to_string(loadU8(image(), 0x223DB7)) + "\t11\tn/a"));
}

TEST_F(DumpTest, LastItemHasOnlyAllItemsAndShopValues) {
  load(kGold);
  pokeNames(350);
  poke(image(), 0x2213E0 + 350 * 20, kAllItemsRecord.bytes);
  poke(image(), 0x2658A8 + 350 * 2, kShopRecord.bytes);
  EXPECT_EQ(rowOf(render(), "Item 350"),
            itemRow({{"Item 350"}, kNamesWithShop, notApplicable(21), kAllItemsRecord.values,
                     notApplicable(3 + 3 + 7), kShopRecord.values, notApplicable(1),
                     notApplicable(8)}));
}

TEST_F(DumpTest, AttachmentColumnsShowEachPairOfAKindOnItsWeaponOnly) {
  load(kGold);
  // The pairs are out of weapon order and one is repeated three times. Attachment items 12 and
  // 1234 belong to no kind, and 200 is no weapon; these must set nothing, even where the weapon,
  // like 12, has a valid pair as well.
  setAttachmentPairs(0x223004, 0x2232DC,
                     {{241, 3}, {241, 3}, {241, 3}, {209, 0}, {244, 12}, {1234, 12}, {307, 200},
                      {12, 5}, {307, 69}});
  std::string file = render();
  struct Expected {
    const char* row;
    const char* flags;
  } cases[] = {
      {"Item 0", "\t0\t0\t0\t1\t0\t0\t0\t0"},  {"Item 3", "\t0\t1\t0\t0\t0\t0\t0\t0"},
      {"Item 5", "\t0\t0\t0\t0\t0\t0\t0\t0"},  {"Item 12", "\t0\t0\t0\t0\t0\t1\t0\t0"},
      {"Item 69", "\t0\t0\t0\t0\t0\t0\t1\t0"}, {"Item 68", "\t0\t0\t0\t0\t0\t0\t0\t0"},
      {"Item 200", "\tn/a\tn/a\tn/a\tn/a\tn/a\tn/a\tn/a\tn/a"},
  };
  for (const Expected& expected : cases) {
    SCOPED_TRACE(expected.row);
    EXPECT_TRUE(rowOf(file, expected.row).ends_with(expected.flags)) << rowOf(file, expected.row);
  }
  // Four weapons have a pair of a kind; no other column says "1".
  size_t ones = 0;
  for (int item = 0; item <= 69; ++item) {
    std::string row = rowOf(file, "Item " + std::to_string(item));
    // The eight flags are a tab and one digit each, so they are the last 16 characters of a
    // weapon's row.
    std::string flags = row.substr(row.size() - 16);
    ones += static_cast<size_t>(std::count(flags.begin(), flags.end(), '1'));
  }
  EXPECT_EQ(ones, 4u);
}

TEST_F(DumpTest, TableRowsListEveryEntryOfTheChainedTables) {
  load(kGold);
  poke(image(), 0x2232DC, {0xFF, 0xFF, 0x00, 0x00});                          // Attach 0
  // Row 52 is the last: 53 rows of 8 bytes from 0x2233D8 end at 0x223580, where Combine3 begins. A
  // wrong end for one table would add or drop rows here, which is why row 53 is looked for below
  // and must be missing.
  poke(image(), 0x2233D8 + 52 * 8, {1, 0, 2, 0, 3, 0, 0x00, 0x80});            // Combine2 52
  poke(image(), 0x223580 + 4 * 8, {0x10, 0x27, 0, 0, 0xFE, 0xFF, 0x01, 0x01}); // Combine3 4
  poke(image(), 0x2235F4 + 6 * 4, {7, 0, 8, 0});                               // ConvertAmmo 6
  std::string file = render();
  EXPECT_EQ(rowOf(file, "Attach 0"), "\nAttach 0\t65535\t0");
  EXPECT_EQ(rowOf(file, "Combine2 52"), "\nCombine2 52\t1\t2\t3\t32768");
  EXPECT_EQ(rowOf(file, "Combine3 4"), "\nCombine3 4\t10000\t0\t65534\t257");
  // Searching across the line end shows that ConvertAmmo 6 is the last of its kind: the next row
  // must already be AmmoName 0.
  EXPECT_NE(file.find("\nConvertAmmo 6\t7\t8\nAmmoName 0\t"), std::string::npos);
  EXPECT_EQ(rowOf(file, "Combine2 53"), "(no row Combine2 53)");
  // The kinds follow one another in their fixed order.
  std::vector<size_t> firstRows;
  for (const char* kind : {"Item 350", "Attach 0", "AmmoAttach 0", "Exclude 0", "Combine2 0",
                           "Combine3 0", "ConvertWeapon 0", "ConvertAmmo 0", "AmmoName 0",
                           "Sound 0", "Burst 0"})
    firstRows.push_back(file.find("\n" + std::string(kind) + "\t"));
  EXPECT_TRUE(std::is_sorted(firstRows.begin(), firstRows.end()));
  // A kind that was not found is npos, the greatest value, and would still pass as sorted at the
  // end of the list. This count rules that out.
  EXPECT_EQ(std::count(firstRows.begin(), firstRows.end(), std::string::npos), 0);
}

TEST_F(DumpTest, BetaGermanListsAllItsConvertAmmoEntries) {
  load(kBetaGerman);
  // Entries are four bytes, so row 354 lies 1416 bytes into the table. It is the last of 355 and
  // must be followed directly by the ammunition names.
  poke(image(), 0x350B5C + 354 * 4, {0x2A, 0, 0xFF, 0});
  std::string file = render();
  EXPECT_EQ(rowsBeginningWith(file, "ConvertAmmo"), 355u);
  EXPECT_NE(file.find("\nConvertAmmo 354\t42\t255\nAmmoName 0\t"), std::string::npos);
}

// Rows of each kind per catalogue row, and the lines of the whole file.
struct RowCounts {
  int attach, ammoAttach, exclude, combine2, combine3, convertWeapon, convertAmmo, ammoName;
  int lines;
};
// In catalogue order, one entry per build. The lines are the sum of the parts: for the first build
// 1 heading, 351 items, 164 rows of the kinds listed here, 291 sounds and 16 bursts make 823. A
// changed count has to change the total with it.
constexpr RowCounts kRowCounts[kVersionCount] = {
    {28, 11, 24, 53, 5, 19, 7, 17, 823},   {28, 11, 24, 53, 5, 19, 355, 17, 1171},
    {28, 12, 24, 53, 5, 20, 8, 17, 826},   {28, 12, 24, 53, 5, 20, 8, 17, 826},
    {28, 12, 24, 53, 5, 20, 8, 17, 826},   {28, 12, 24, 53, 5, 20, 8, 17, 826},
    {28, 12, 24, 53, 5, 20, 8, 17, 826},   {28, 12, 24, 53, 5, 20, 8, 17, 826},
    {28, 12, 24, 52, 5, 20, 8, 17, 825},   {28, 12, 24, 52, 5, 20, 7, 17, 824},
    {28, 12, 24, 52, 5, 20, 8, 17, 825},   {28, 12, 24, 52, 5, 20, 8, 17, 825},
    {28, 11, 24, 53, 5, 19, 7, 17, 823},   {29, 13, 28, 53, 6, 19, 7, 20, 834},
    {29, 13, 28, 53, 6, 19, 7, 20, 834},   {29, 13, 28, 53, 6, 19, 7, 20, 834},
};

TEST_F(DumpTest, EveryBuildHasItsRowsOfEachKind) {
  for (int version = 0; version < kVersionCount; ++version) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    load(version);
    std::string file = render();
    const RowCounts& counts = kRowCounts[version];
    EXPECT_EQ(rowsBeginningWith(file, "Item"), 351u);
    EXPECT_EQ(rowsBeginningWith(file, "Attach"), static_cast<size_t>(counts.attach));
    EXPECT_EQ(rowsBeginningWith(file, "AmmoAttach"), static_cast<size_t>(counts.ammoAttach));
    EXPECT_EQ(rowsBeginningWith(file, "Exclude"), static_cast<size_t>(counts.exclude));
    EXPECT_EQ(rowsBeginningWith(file, "Combine2"), static_cast<size_t>(counts.combine2));
    EXPECT_EQ(rowsBeginningWith(file, "Combine3"), static_cast<size_t>(counts.combine3));
    EXPECT_EQ(rowsBeginningWith(file, "ConvertWeapon"), static_cast<size_t>(counts.convertWeapon));
    EXPECT_EQ(rowsBeginningWith(file, "ConvertAmmo"), static_cast<size_t>(counts.convertAmmo));
    EXPECT_EQ(rowsBeginningWith(file, "AmmoName"), static_cast<size_t>(counts.ammoName));
    EXPECT_EQ(rowsBeginningWith(file, "Sound"), 291u);
    EXPECT_EQ(rowsBeginningWith(file, "Burst"), 16u);
    // The last row has no line end, so the lines are one more than the line feeds. A line feed
    // inside a stored string would count as well.
    EXPECT_EQ(static_cast<int>(std::count(file.begin(), file.end(), '\n')) + 1, counts.lines);
    EXPECT_TRUE(file.starts_with("Offset\tShort Name\t"));
  }
}

TEST_F(DumpTest, AmmoNamesShowLowBytesUnshiftedAndNoTableATextPastItsRows) {
  load(kUnfinished);
  // Row 0 of each table lies 40 bytes before the row-1 offset.
  pokeWide(image(), 0x23EE98 - 40, "5.56 mm");     // table A row 0
  pokeWide(image(), 0x23EB78 - 40, "Cal. 5.56");   // table B row 0
  pokeWide(image(), 0x23EE98 + 15 * 40, "Last A"); // table A row 16
  pokeWide(image(), 0x23EB78 + 16 * 40, "B 17");
  pokeWide(image(), 0x23EB78 + 17 * 40, "");
  pokeWide(image(), 0x23EB78 + 18 * 40, "B 19");
  std::string file = render();
  EXPECT_EQ(rowOf(file, "AmmoName 0"), "\nAmmoName 0\t5.56 mm\tCal. 5.56");
  EXPECT_TRUE(rowOf(file, "AmmoName 16").starts_with("\nAmmoName 16\tLast A\t"));
  EXPECT_EQ(rowOf(file, "AmmoName 17"), "\nAmmoName 17\tn/a\tB 17");
  EXPECT_EQ(rowOf(file, "AmmoName 18"), "\nAmmoName 18\tn/a\t");
  EXPECT_EQ(rowOf(file, "AmmoName 19"), "\nAmmoName 19\tn/a\tB 19");
  EXPECT_EQ(rowOf(file, "AmmoName 20"), "(no row AmmoName 20)");
}

TEST_F(DumpTest, StringsWithoutTerminatorEndWithTheirRoom) {
  load(kGold);
  std::string name20(20, 'N');
  // Twenty characters of two bytes fill the 40-byte row. No terminator is written, and the name
  // poked into row 1 would show at once if the reading ran on.
  pokeWide(image(), 0x225B1C - 40, name20, false);  // table B row 0, row 1 follows
  pokeWide(image(), 0x225B1C, "Next");
  poke(image(), 0x24EC8C, std::vector<uint8_t>(255, 'x'));  // Sound 0
  poke(image(), 0x24EC8C + 255, {'y', 0});                  // Sound 1
  poke(image(), 0x223F1A + 15 * 30, std::vector<uint8_t>(30, 'z'));  // Burst 15
  // Lies just behind the last burst string. The file must end with the thirty z, so these bytes
  // may not appear.
  poke(image(), 0x223F1A + 16 * 30, {'q', 'q', 0});
  // The order of these pokes matters. Eighty characters fill the 160 bytes of the short name, and
  // pokeDescription then puts its terminator on the first byte of the long name; poking the long
  // name afterwards overwrites it and leaves the short name unterminated. The shop text of item 4
  // and the shop name of item 5 work the same way across the record's end.
  pokeDescription(items(), 4, 0, std::string(80, 'C'));  // 80 stored, then the long name
  pokeDescription(items(), 4, 160, "Mpoh");
  pokeDescription(shop(), 4, 160, std::string(320, 'D'));  // fills the record to its end
  pokeDescription(shop(), 5, 0, "Tipq");
  std::string file = render();
  EXPECT_TRUE(rowOf(file, "AmmoName 0").ends_with("\t" + name20));
  EXPECT_EQ(rowOf(file, "Sound 0"), "\nSound 0\t" + std::string(255, 'x'));
  EXPECT_EQ(rowOf(file, "Sound 1"), "\nSound 1\ty");
  EXPECT_TRUE(file.ends_with("\nBurst 15\t" + std::string(30, 'z')));
  std::string item4 = rowOf(file, "Item 4");
  EXPECT_TRUE(item4.starts_with("\nItem 4\t" + std::string(80, 'B') + "\tLong\t")) << item4;
  EXPECT_NE(item4.find("\t" + std::string(320, 'C') + "\t"), std::string::npos);
}

TEST_F(DumpTest, EmptyStringsLeaveEmptyFieldsAndTheFileEndsWithTheLastBurst) {
  load(kGold);
  poke(image(), 0x24EC8C + 5 * 255, {0, 'g', 'a', 'r', 'b'});  // Sound 5: empty, garbage after
  poke(image(), 0x24EC8C + 6 * 255, {'s', 'i', 'x', 0});
  poke(image(), 0x223F1A + 15 * 30, {'B', 'a', 'n', 'g', 0, 'x', 'x'});
  std::string file = render();
  // The empty string still gets its tab, and what follows the zero byte in the slot stays out of
  // the file.
  EXPECT_NE(file.find("\nSound 5\t\nSound 6\tsix\n"), std::string::npos);
  EXPECT_TRUE(file.ends_with("\nBurst 15\tBang"));

  poke(image(), 0x223F1A + 15 * 30, {0});
  EXPECT_TRUE(render().ends_with("\nBurst 15\t"));
}

// ---- Writing the file ----

std::string withCrLf(std::string_view text) {
  // Converts every line feed, those inside stored strings included, without using the dump's own
  // code, so the written file is compared with an independent conversion.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool hasBareLineFeed(const std::vector<uint8_t>& bytes) {
  // The first byte has nothing before it, so a line feed there counts as bare without reading
  // ahead of the array.
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
  return false;
}

class DumpFileTest : public DumpTest {
 protected:
  testing::TempFolder folder_;
  // Must stay declared after folder_: members are initialised in order, and this one is built from
  // the folder's path.
  std::string path_ = (folder_.path() / "stats.txt").string();
};

TEST_F(DumpFileTest, WritesTheRenderedFileWithCrLfLineEndsAndSaysDone) {
  load(kGold);
  // A stored line feed inside a description gets its carriage return too.
  pokeDescription(items(), 9, 320, "Uxp\nmjoft");
  Console console;
  ASSERT_TRUE(dumpStats(path_.c_str(), "", *state_, console));
  EXPECT_EQ(console.captured(), "\nDumping weapon stats...\nDone!\n");
  std::vector<uint8_t> bytes = testing::readFileBytes(path_);
  std::string rendered = render();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), withCrLf(rendered));
  EXPECT_FALSE(hasBareLineFeed(bytes));
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\tTwo\r\nlines\t"), std::string::npos);
  EXPECT_NE(bytes.back(), '\n');
}

TEST_F(DumpFileTest, ReplacesALongerFileWhole) {
  load(kUnfinished);
  // Two MiB is far more than the stats text, so old bytes left behind the new end would make the
  // comparison fail.
  ASSERT_TRUE(testing::writeFileBytes(path_, std::vector<uint8_t>(2 * 1024 * 1024, 'L')));
  Console console;
  ASSERT_TRUE(dumpStats(path_.c_str(), "", *state_, console));
  std::vector<uint8_t> bytes = testing::readFileBytes(path_);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), withCrLf(render()));
}

// A failure part-way leaves the file that was there before, whole.
TEST_F(DumpFileTest, AFailedWriteIsReportedInsteadOfDoneAndKeepsThePreviousFile) {
  struct Case {
    const char* name;
    FaultPlan faults;
  } cases[] = {
      {"write", {FileStep::Write, false}},
      {"short write", {FileStep::Write, true}},
      {"close", {FileStep::Close, false}},
      {"rename", {FileStep::Rename, false}},
  };
  load(kGold);
  const std::vector<uint8_t> previous(5000, 'P');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for every case, so each failure is judged against a whole previous file,
    // whatever the case before it did.
    ASSERT_TRUE(testing::writeFileBytes(path_, previous));
    state_->faults = c.faults;
    Console console;
    EXPECT_FALSE(dumpStats(path_.c_str(), "", *state_, console));
    EXPECT_EQ(console.captured(), "\nDumping weapon stats...Error writing " + path_ + "!\n");
    EXPECT_EQ(testing::readFileBytes(path_), previous);
    // The folder must hold the old file and nothing else: a failed write may not leave a partly
    // written file under another name.
    EXPECT_EQ(testing::namesIn(folder_.path()), std::vector<std::string>{"stats.txt"});
  }
}

// Without memory for the text, nothing is written: the old file stays.
TEST_F(DumpFileTest, NoMemoryForTheTextIsReportedAndKeepsThePreviousFile) {
  load(kGold);
  const std::vector<uint8_t> previous(5000, 'P');
  ASSERT_TRUE(testing::writeFileBytes(path_, previous));
  // Refuses the very first reservation, 512 * 1024 = 524288 bytes, the number in the message.
  // Nothing is rendered and the file is never opened.
  state_->faults.unallocated = RunBuffer::StatsText;
  Console console;
  EXPECT_FALSE(dumpStats(path_.c_str(), "", *state_, console));
  EXPECT_EQ(console.captured(), "\nDumping weapon stats...Unable to allocate 524288 bytes.\n");
  EXPECT_EQ(testing::readFileBytes(path_), previous);
  EXPECT_EQ(testing::namesIn(folder_.path()), std::vector<std::string>{"stats.txt"});
}

TEST_F(DumpFileTest, AFileThatCannotBeCreatedIsReported) {
  load(kGold);
  struct Case {
    std::string path;
    FaultPlan faults;
  } cases[] = {
      {path_, {FileStep::Open, false}},
      {(folder_.path() / "missing" / "stats.txt").string(), kNoFaults},
      {folder_.path().string(), kNoFaults},  // a folder
      {"", kNoFaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Assigned in each round, also with kNoFaults, so the failed open of the first case does not
    // carry over and hide the real reason of the later ones.
    state_->faults = c.faults;
    Console console;
    EXPECT_FALSE(dumpStats(c.path.c_str(), "", *state_, console));
    EXPECT_EQ(console.captured(), "\nDumping weapon stats...Unable to create " + c.path + "!\n");
  }
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(DumpFileTest, LeavesTheRunStateAsLoaded) {
  load(kUnfinished);
  // bytes() gives a view, so the contents are copied out before the dump; comparing two views of
  // the same memory would find no change.
  auto copyOf = [](ConstBytes bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); };
  std::vector<uint8_t> imageBefore = copyOf(state_->image.bytes());
  std::vector<uint8_t> itemsBefore = copyOf(state_->descriptions.items.bytes());
  Console console;
  ASSERT_TRUE(dumpStats(path_.c_str(), "", *state_, console));
  std::vector<uint8_t> first = testing::readFileBytes(path_);
  // The second run must give the same bytes, which shows that the first left nothing behind in the
  // state that alters the output.
  ASSERT_TRUE(dumpStats(path_.c_str(), "", *state_, console));
  EXPECT_EQ(testing::readFileBytes(path_), first);
  EXPECT_EQ(copyOf(state_->image.bytes()), imageBefore);
  EXPECT_EQ(copyOf(state_->descriptions.items.bytes()), itemsBefore);
}

}  // namespace
}  // namespace torvane
