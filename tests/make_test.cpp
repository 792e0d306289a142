// The make command end to end: the built tool dumps a synthetic game folder
// and the test reads what it printed and wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#ifdef __linux__
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "base/bytes.h"
#include "support/expected_text.h"
#include "support/stats_rows.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {
// Rows as this file holds them.
std::string itemRow(std::initializer_list<std::vector<std::string>> groups) {
  // The support helpers take the line end as a parameter. These wrappers fix it to CRLF, so an
  // expected row starts with "\r\n", as the AmmoName checks below spell out.
  return testing::itemRow("\r\n", groups);
}
std::string rowOf(const std::string& file, std::string_view firstField) {
  return testing::rowOf(file, firstField, "\r\n");
}
using testing::notApplicable;

// These are indexes into kVersionCatalogue and are also passed to writeSyntheticGame, so they must
// follow the catalogue's order.
constexpr int kGold = 0;         // "V1.12 (JA2 Gold)"
constexpr int kBetaGerman = 1;   // "V0.95 Beta German"
constexpr int kUnfinished = 13;  // "UB V1.00"

// Starts with a line feed and ends without one, so an error message follows on the same line, as
// in "...descriptions...Error reading".
const std::string kReadingDescriptions = "\nReading item descriptions...";
const std::string kDumping = "\nDumping weapon stats...";

// There are 70 columns with 69 tabs between them. Some titles occur more than once, such as
// "Unknown" and "Clip Size", so the tests find a column by its position and not by its title.
const std::string kHeadingLine =
    "Offset\tShort Name\tLong Name\tDescription\tBobby Ray's Name\tBobby Ray's Description\t"
    "Class1\tClass2\tAmmo Type\tDraw Cost\tFire Rate\tBurst Size\tBurst Pen\tVelocity\tDamage\t"
    "Prestige\tUnknown\tClip Size\tRange\tUnknown\tUnknown\tLoudness\tUnknown\tFire Sound\t"
    "Burst Sound (Unused)\tReload Sound 1\tReload Sound 2\t"
    "Attack Type\tUsage\tUnknown\tUnknown\tSpecial Offset\tCursor Type\tUnknown\tGraphic1\t"
    "Graphic2\tWeight\tSize\tUnknown\tPrice\tProgress\tDurability\tRepair\tUnknown\tHands\t"
    "Availability\t"
    "Clip Type\tClip Size\tClip Kind\t"
    "Armour Type\tArmour Strength\tArmour Durabilty\t"
    "Exp Type\tExp Damage\tExp Breath\tExp Radius\tUnknown (Sound?)\tStability\tAnimation\t"
    "Bobby Ray's Stock\tBR's Used Stock\t"
    "BR's Fire Rate\t"
    "Silencer?\tLaser Scope?\tSniper Scope?\tBipod?\tTalon?\tDuckbill?\tRod & Spring?\t"
    "Barrel Extender?";

// Record contents poked into the executable, and the columns that must show
// them. Offsets below are the builds' own, written out by hand.
struct RecordPattern {
  // The two lists can differ in length, because some columns show two bytes as one number.
  std::vector<uint8_t> bytes;
  std::vector<std::string> values;
};
// The 26 bytes fill 21 columns. Five of them are 16-bit with the low byte first: 13 and 14 give 13
// + 14 * 256 = 3597, and the last pair, 25 and 26, gives 6681. Rising byte values make a shifted
// or swapped column show up.
const RecordPattern kWeapon = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26},
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "3597", "15", "16", "17", "18",
     "5139", "5653", "6167", "6681"}};
// The 20 bytes fill 19 columns. Bytes 140 and 141 join to 140 + 141 * 256 = 36236. Starting at 128
// tells signed columns from unsigned ones: 143 and 144 must print as -113 and -112, while the
// others stay positive.
const RecordPattern kAllItems = {
    {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145,
     146, 147},
    {"128", "129", "130", "131", "132", "133", "134", "135", "136", "137", "138", "139", "36236",
     "142", "-113", "-112", "145", "146", "147"}};
// 255 proves that the stock columns are unsigned.
const RecordPattern kShop = {{255, 0}, {"255", "0"}};
// The bytes FE FF are 0xFFFE, which must print as the signed 16-bit value -2.
const RecordPattern kShopFireRate = {{0xFE, 0xFF}, {"-2"}};

// The search resumes one character after each hit, so overlapping matches would be counted too.
size_t count(const std::string& text, std::string_view part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++found;
  return found;
}

// A line feed that is the very first character counts as bare, since nothing can stand before it.
bool hasBareLineFeed(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
  return false;
}

// GoogleTest builds a new fixture object for each test, so every test has its own folder_. Within
// one test, writeGame may be called again and writes into the same folder.
class MakeTest : public ::testing::Test {
 protected:
  void writeGame(int version, const SyntheticContent& content = {}) {
    writeSyntheticGame(folder_.path(), version, 1, content);
  }

  // Runs with the game folder as working directory, so relative text paths resolve there. It
  // checks only that the run itself worked; the exit status is left to the caller, because the
  // failure tests need it to be 1.
  ToolRun make(const std::string& textPath = "stats.txt") {
    ToolRunOptions options;
    options.workingDirectory = folder_.path();
    ToolRun result = runTool({"game.exe", textPath, "make"}, options);
    EXPECT_EQ(result.failure, "");
    return result;
  }
  // Makes and expects success.
  std::string dump() {
    ToolRun result = make();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    return asText(readFileBytes(file("stats.txt")));
  }

  std::filesystem::path file(const std::string& name) const { return folder_.path() / name; }

  // Changes a file of the game folder in place.
  void edit(const std::string& name, const std::function<void(std::vector<uint8_t>&)>& change) {
    // An ASSERT here leaves only this function and not the test that called it. An empty read
    // stops before the change can index into nothing.
    std::vector<uint8_t> bytes = readFileBytes(file(name));
    ASSERT_FALSE(bytes.empty()) << name;
    change(bytes);
    ASSERT_TRUE(writeFileBytes(file(name), bytes));
  }
  void pokeExecutable(int64_t offset, const std::vector<uint8_t>& values) {
    edit("game.exe", [&](std::vector<uint8_t>& bytes) {
      for (size_t i = 0; i < values.size(); ++i)
        storeU8(bytes, offset + static_cast<int64_t>(i), values[i]);
    });
  }
  // 16-bit characters with non-zero high bytes, then a terminator.
  static void storeWide(std::vector<uint8_t>& bytes, int64_t offset, std::string_view stored) {
    // The high byte 0x5A is there to be ignored: the expected names come out right only if the
    // reader goes by the low byte of each character.
    for (size_t i = 0; i < stored.size(); ++i) {
      storeU8(bytes, offset + 2 * static_cast<int64_t>(i), static_cast<uint8_t>(stored[i]));
      storeU8(bytes, offset + 2 * static_cast<int64_t>(i) + 1, 0x5A);
    }
    // Only the low byte of the terminator is cleared. Its high byte keeps what the file held, so a
    // string ends where the low byte is zero.
    storeU8(bytes, offset + 2 * static_cast<int64_t>(stored.size()), 0);
  }
  void pokeAmmoName(int64_t offset, std::string_view text) {
    edit("game.exe", [&](std::vector<uint8_t>& bytes) { storeWide(bytes, offset, text); });
  }
  // Names as stored: every byte above a space is one more than its text.
  void pokeNames(int item, bool withShop) {
    // Each item has a record of 800 bytes, with its texts at 0, 160 and 320. Item 70 therefore
    // starts at byte 56000.
    edit("data/binarydata/" + std::string(withShop ? "itemdesc.edt" : "itmdsc25.edt"),
         [&](std::vector<uint8_t>& bytes) {
           storeWide(bytes, item * 800 + 0, "Sjgmf");          // "Rifle"
           storeWide(bytes, item * 800 + 160, "");             // empty
           storeWide(bytes, item * 800 + 320, "Mpoh!ufyu");    // "Long text"
         });
    if (withShop)
      edit("data/binarydata/braydesc.edt", [&](std::vector<uint8_t>& bytes) {
        // In the shop file the second text sits at 160, where the item file has the string that is
        // left empty.
        storeWide(bytes, item * 800 + 0, "Tipq");    // "Shop"
        storeWide(bytes, item * 800 + 160, "Ufyu");  // "Text"
      });
  }
  // Leaves only these (attachment item, weapon) pairs in the weapon attachment
  // table; every other entry names no attachment kind.
  void setAttachmentPairs(int32_t start, int32_t end,
                          std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
    edit("game.exe", [&](std::vector<uint8_t>& bytes) {
      // Entries are four bytes, attachment first and weapon second, and end is exclusive. For the
      // base build, 0x223004 to 0x2232DC makes 182 entries.
      for (int32_t at = start; at < end; at += 4) storeU32(bytes, at, 1234);
      int32_t at = start;
      // The pairs overwrite the first entries in the order given. They are not checked against
      // end, so the caller must pass no more pairs than the table has entries.
      for (auto [attachment, weapon] : pairs) {
        storeU16(bytes, at, attachment);
        storeU16(bytes, at + 2, weapon);
        at += 4;
      }
    });
  }

  TempFolder folder_;
};

// The five name columns in row order. A name that is stored but empty stays an empty field, while
// a build without a shop file shows "n/a"; the two must not be mixed up.
const std::vector<std::string> kNamesWithShop = {"Rifle", "", "Long text", "Shop", "Text"};
const std::vector<std::string> kNamesWithoutShop = {"Rifle", "", "Long text", "n/a", "n/a"};

TEST_F(MakeTest, PrintsEveryStepAndDone) {
  writeGame(kGold);
  ToolRun result = make();
  // Compares the whole output, so an extra, missing or reordered message fails the test.
  EXPECT_EQ(result.output,
            consoleText(kBanner + kGoldRead + kReadingDescriptions + kDumping + "\nDone!\n"));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errorOutput, "");
}

TEST_F(MakeTest, BeginsWithTheHeadingLine) {
  writeGame(kGold);
  std::string stats = dump();
  // The first row must follow the heading directly, with no blank line between them.
  EXPECT_TRUE(stats.starts_with(kHeadingLine + "\r\nItem 0\t"));
  // Guards the literal above, which is typed by hand: 69 tabs mean 70 columns.
  EXPECT_EQ(std::count(kHeadingLine.begin(), kHeadingLine.end(), '\t'), 69);
}

TEST_F(MakeTest, ItemRowsOfABaseBuild) {
  writeGame(kGold);
  for (int item : {0, 70, 350}) pokeNames(item, true);
  pokeExecutable(0x223610, kWeapon.bytes);        // "Weapons" item 0
  pokeExecutable(0x2213E0, kAllItems.bytes);      // "All Items" item 0
  pokeExecutable(0x2658A8, kShop.bytes);          // "Bobby Ray's" item 0
  pokeExecutable(0x265B68, kShopFireRate.bytes);  // "Bobby Ray's 2" item 0
  // Items 70 and 350 get no weapon bytes: in this build they have no weapon record, and their 21
  // weapon columns must read "n/a". Records are 20 bytes apart in this table and 2 bytes apart in
  // the shop table.
  pokeExecutable(0x2213E0 + 70 * 20, kAllItems.bytes);
  pokeExecutable(0x2658A8 + 70 * 2, kShop.bytes);
  pokeExecutable(0x2213E0 + 350 * 20, kAllItems.bytes);
  pokeExecutable(0x2658A8 + 350 * 2, kShop.bytes);
  // Clip 118 (from 0x223DB9) overlaps armour 161 (from 0x223DB8) and 162.
  pokeExecutable(0x223DB8, {11, 22, 33, 44});
  // Attachment 207 sets the first of the eight flag columns and 307 the seventh. The repeated pair
  // must still give a plain 1, and the pair for item 70 must leave its flags at "n/a", as that
  // item has no weapon columns.
  setAttachmentPairs(0x223004, 0x2232DC, {{207, 0}, {307, 0}, {207, 0}, {207, 70}});
  std::string stats = dump();

  // The groups add up to the full row: 1 + 5 + 21 + 19 + 13 + 2 + 1 + 8 = 70. The 13 are three
  // clip, three armour and seven explosive columns.
  EXPECT_EQ(rowOf(stats, "Item 0"),
            itemRow({{"Item 0"}, kNamesWithShop, kWeapon.values, kAllItems.values,
                     notApplicable(3 + 3 + 7), kShop.values, kShopFireRate.values,
                     {"1", "0", "0", "0", "0", "0", "1", "0"}}));
  for (int item : {70, 350}) {
    std::string keyword = "Item " + std::to_string(item);
    EXPECT_EQ(rowOf(stats, keyword),
              itemRow({{keyword}, kNamesWithShop, notApplicable(21), kAllItems.values,
                       notApplicable(3 + 3 + 7), kShop.values, notApplicable(1 + 8)}));
  }
  // Columns 47 to 52: the clip and armour values of each item.
  auto clipAndArmour = [&](const char* keyword) {
    std::string row = rowOf(stats, keyword);
    size_t at = 0;
    // Passing 46 tabs lands on the first character of column 47. Six more put end at the start of
    // column 53, so end - 1 is the tab that closes column 52 and is left out of the result.
    for (int tab = 0; tab < 46; ++tab) at = row.find('\t', at) + 1;
    size_t end = at;
    for (int tab = 0; tab < 6; ++tab) end = row.find('\t', end) + 1;
    return row.substr(at, end - 1 - at);
  };
  // The four poked bytes are shared. The clip starts one byte later than armour 161 and reads 22,
  // 33, 44; armour 161 reads 11, 22, 33; and armour 162, three bytes on, starts with 44.
  EXPECT_EQ(clipAndArmour("Item 118"), "22\t33\t44\tn/a\tn/a\tn/a");
  EXPECT_EQ(clipAndArmour("Item 161"), "n/a\tn/a\tn/a\t11\t22\t33");
  EXPECT_TRUE(clipAndArmour("Item 162").starts_with("n/a\tn/a\tn/a\t44\t"));
}

TEST_F(MakeTest, ItemAndAmmoNameRowsOfAnUnfinishedBusinessBuild) {
  writeGame(kUnfinished);
  for (int item : {0, 70, 350}) pokeNames(item, false);
  // Unlike in the base build, item 70 has a weapon record and a fire rate here, at strides of 26
  // and 2 bytes. Item 350 has neither and gets only the two records poked below.
  for (int item : {0, 70}) {
    pokeExecutable(0x23C820 + item * 26, kWeapon.bytes);
    pokeExecutable(0x23A518 + item * 20, kAllItems.bytes);
    pokeExecutable(0x28829C + item * 2, kShop.bytes);
    pokeExecutable(0x28855C + item * 2, kShopFireRate.bytes);
  }
  pokeExecutable(0x23A518 + 350 * 20, kAllItems.bytes);
  pokeExecutable(0x28829C + 350 * 2, kShop.bytes);
  // Attachment 241 must set the second flag of item 0, and 310 the last flag of item 70.
  setAttachmentPairs(0x23C13C, 0x23C4C8, {{241, 0}, {310, 70}, {50, 71}});
  // Table B, row 1 at 0x23EB78; rows 17 to 19 have no table A row.
  pokeAmmoName(0x23EB78 - 40, "Cal. 9");
  pokeAmmoName(0x23EE98 - 40, "9 mm");  // table A row 0
  // Rows are 40 bytes apart, so row n of table B lies at 0x23EB78 + (n - 1) * 40. Its 20 rows end
  // exactly where table A's row 0 begins, so reading table B too far would show table A's names.
  // Unlike the description files, these names are stored as plain text, without the shift by one.
  pokeAmmoName(0x23EB78 + 16 * 40, "Cal. 17");
  pokeAmmoName(0x23EB78 + 17 * 40, "");
  pokeAmmoName(0x23EB78 + 18 * 40, "Cal. 19");
  std::string stats = dump();

  EXPECT_EQ(rowOf(stats, "Item 0"),
            itemRow({{"Item 0"}, kNamesWithoutShop, kWeapon.values, kAllItems.values,
                     notApplicable(3 + 3 + 7), kShop.values, kShopFireRate.values,
                     {"0", "1", "0", "0", "0", "0", "0", "0"}}));
  EXPECT_EQ(rowOf(stats, "Item 70"),
            itemRow({{"Item 70"}, kNamesWithoutShop, kWeapon.values, kAllItems.values,
                     notApplicable(3 + 3 + 7), kShop.values, kShopFireRate.values,
                     {"0", "0", "0", "0", "0", "0", "0", "1"}}));
  EXPECT_EQ(rowOf(stats, "Item 350"),
            itemRow({{"Item 350"}, kNamesWithoutShop, notApplicable(21), kAllItems.values,
                     notApplicable(3 + 3 + 7), kShop.values, notApplicable(1 + 8)}));
  for (int item = 0; item < 351; ++item) {
    // Both shop strings are "n/a": columns 5 and 6.
    std::string row = rowOf(stats, "Item " + std::to_string(item));
    size_t at = 0;
    // Four tabs lead to the start of column 5, and the eight characters compared are both shop
    // columns with their tabs.
    for (int tab = 0; tab < 4; ++tab) at = row.find('\t', at) + 1;
    ASSERT_EQ(row.substr(at, 8), "n/a\tn/a\t") << item;
  }
  EXPECT_EQ(rowOf(stats, "AmmoName 0"), "\r\nAmmoName 0\t9 mm\tCal. 9");
  EXPECT_EQ(rowOf(stats, "AmmoName 17"), "\r\nAmmoName 17\tn/a\tCal. 17");
  // Row 18 shows both kinds of nothing: "n/a" where table A has no row, and an empty field where
  // table B stores an empty name.
  EXPECT_EQ(rowOf(stats, "AmmoName 18"), "\r\nAmmoName 18\tn/a\t");
  EXPECT_EQ(rowOf(stats, "AmmoName 19"), "\r\nAmmoName 19\tn/a\tCal. 19");
  EXPECT_EQ(count(stats, "\r\nAmmoName "), 20u);
}

TEST_F(MakeTest, BetaGermanListsAllItsConvertAmmoEntries) {
  writeGame(kBetaGerman);
  // Entry 354 is the last of 355, each four bytes long. 39 30 is 0x3039 = 12345, and FF FF must
  // print as the unsigned 65535.
  pokeExecutable(0x350B5C + 354 * 4, {0x39, 0x30, 0xFF, 0xFF});
  std::string stats = dump();
  EXPECT_EQ(count(stats, "\r\nConvertAmmo "), 355u);
  // The AmmoName row in the same search text proves that no entry follows 354.
  EXPECT_NE(stats.find("\r\nConvertAmmo 354\t12345\t65535\r\nAmmoName 0\t"), std::string::npos);
}

TEST_F(MakeTest, HasCrLfLineEndsEverywhereAndEndsWithTheLastBurst) {
  struct Case {
    int version;
    int lines;
    int32_t burst15;
  } cases[] = {{kGold, 823, 0x223F1A + 15 * 30}, {kUnfinished, 834, 0x23D162 + 15 * 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    writeGame(c.version);
    std::string stats = dump();
    // The last line has no line end, so the number of lines is one more than the number of CRLF
    // pairs.
    EXPECT_EQ(count(stats, "\r\n") + 1, static_cast<size_t>(c.lines));
    EXPECT_FALSE(hasBareLineFeed(stats));
    std::vector<uint8_t> executable = readFileBytes(file("game.exe"));
    std::string burst;
    // Reads up to the zero byte with no other limit, so it relies on the default content ending
    // its strings. The next test bounds the same read by the slot's room.
    for (int32_t at = c.burst15; executable[static_cast<size_t>(at)] != 0; ++at)
      burst += static_cast<char>(executable[static_cast<size_t>(at)]);
    EXPECT_TRUE(stats.ends_with("\r\nBurst 15\t" + burst));
  }
}

TEST_F(MakeTest, WritesStoredLineFeedsAsCrLfAndCutsFullStringsAtTheirRoom) {
  // Asks for strings that fill their slot without a terminator and for strings that contain
  // separators.
  SyntheticContent hostile;
  hostile.unterminatedStrings = true;
  hostile.separatorsInStrings = true;
  writeGame(kGold, hostile);
  std::string stats = dump();
  std::vector<uint8_t> executable = readFileBytes(file("game.exe"));
  // Reads a string independently of the tool: it stops at a zero byte or at the end of the room,
  // whichever comes first.
  auto slot = [&](int32_t offset, int32_t room) {
    std::string text;
    for (int32_t at = offset; at < offset + room && executable[static_cast<size_t>(at)] != 0; ++at)
      text += static_cast<char>(executable[static_cast<size_t>(at)]);
    return text;
  };
  // Puts a CR before each LF without looking at what precedes it, so a stored CR LF would be
  // expected as CR CR LF.
  auto withCrLf = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  };
  std::string unterminated = slot(0x24EC8C + 5 * 255, 255);  // Sound 5 fills its slot
  // Checks the premise: if the string were shorter than its slot, the test would pass without
  // proving that the tool stops at the slot's end.
  ASSERT_EQ(unterminated.size(), 255u);
  std::string separators = slot(0x24EC8C + 6 * 255, 255);    // Sound 6 holds LF
  ASSERT_NE(separators.find('\n'), std::string::npos);
  // Three neighbouring rows are searched for as one text, so nothing read past the end of Sound 5
  // can slip in before Sound 6.
  EXPECT_NE(stats.find("\r\nSound 5\t" + withCrLf(unterminated) + "\r\nSound 6\t" +
                       withCrLf(separators) + "\r\nSound 7\t"),
            std::string::npos);
  EXPECT_TRUE(stats.ends_with("\r\nBurst 15\t" + withCrLf(slot(0x223F1A + 15 * 30, 30))));
  EXPECT_EQ(slot(0x223F1A + 15 * 30, 30).size(), 30u);
  EXPECT_FALSE(hasBareLineFeed(stats));
}

TEST_F(MakeTest, TwoDumpsAreIdenticalAndLeaveTheGameFilesUnchanged) {
  writeGame(kGold);
  const char* gameFiles[] = {"game.exe", "data/binarydata/itemdesc.edt",
                             "data/binarydata/braydesc.edt"};
  std::vector<std::vector<uint8_t>> before;
  for (const char* name : gameFiles) before.push_back(readFileBytes(file(name)));
  std::string first = dump();
  // The second run replaces a longer file with exactly its dump.
  ASSERT_TRUE(writeFileBytes(file("stats.txt"), std::vector<uint8_t>(first.size() * 3, 'x')));
  // Had the file been overwritten without being cut, the tail of x characters would remain and the
  // comparison would fail.
  std::string second = dump();
  EXPECT_EQ(second, first);
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(readFileBytes(file(gameFiles[i])), before[i]) << gameFiles[i];
}

// ---- Failures ----

struct EarlyFailure {
  const char* name;
  int version;
  std::function<void(const std::filesystem::path& folder)> damage;
  std::string printed;  // after "\nReading item descriptions..."
};

void cutTo(const std::filesystem::path& path, size_t size) {
  std::vector<uint8_t> bytes = readFileBytes(path);
  bytes.resize(size);
  ASSERT_TRUE(writeFileBytes(path, bytes));
}

TEST_F(MakeTest, ADescriptionFileFailureLeavesTheTextFileAlone) {
  // A full file holds 351 records of 800 bytes, 280800 in all. The short cases are cut by a single
  // byte, the smallest shortage there can be.
  const EarlyFailure cases[] = {
      {"item file missing", kGold,
       [](const auto& folder) { std::filesystem::remove(folder / "data/binarydata/itemdesc.edt"); },
       "Error reading item descriptions.\n"
       "You must have the data/binarydata/itemdesc.edt file installed.\n"},
      {"UB item file missing", kUnfinished,
       [](const auto& folder) { std::filesystem::remove(folder / "data/binarydata/itmdsc25.edt"); },
       "Error reading item descriptions.\n"
       "You must have the data/binarydata/itmdsc25.edt file installed.\n"},
      {"shop file missing", kGold,
       [](const auto& folder) { std::filesystem::remove(folder / "data/binarydata/braydesc.edt"); },
       "Error reading Bobby Ray's item descriptions.\n"
       "You must have the data/binarydata/braydesc.edt file installed.\n"},
      {"item file short", kGold,
       [](const auto& folder) { cutTo(folder / "data/binarydata/itemdesc.edt", 280799); },
       "Error while reading item descriptions (Read 280799 of 280800 bytes).\n"},
      {"shop file short", kGold,
       [](const auto& folder) { cutTo(folder / "data/binarydata/braydesc.edt", 280799); },
       "Error while reading Bobby Ray's item descriptions (Read 280799 of 280800 bytes).\n"},
  };
  for (const EarlyFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the description files of the round before, since the builds use different ones and a
    // leftover could hide or cause a failure.
    std::filesystem::remove_all(file("data"));
    writeGame(c.version);
    c.damage(folder_.path());
    std::string loaded = std::string(kVersionCatalogue[c.version].label) +
                         " version of executable detected\n\nReading binary data...";
    // The round before leaves its own stats.txt behind, which would spoil the check that a failed
    // run creates none.
    std::filesystem::remove(file("stats.txt"));
    ToolRun result = make();
    EXPECT_EQ(result.output, consoleText(kBanner + loaded + kReadingDescriptions + c.printed));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(file("stats.txt")));

    // The second half repeats the failure with a text file already there: it must come through
    // with its bytes unchanged, neither emptied nor replaced.
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    ASSERT_TRUE(writeFileBytes(file("stats.txt"), earlier));
    EXPECT_EQ(make().exitStatus, 1);
    EXPECT_EQ(readFileBytes(file("stats.txt")), earlier);
  }
}

TEST_F(MakeTest, ATextFileThatCannotBeCreatedIsReported) {
  writeGame(kGold);
  std::filesystem::create_directory(file("folder"));
  // Two ways to fail: a parent folder that does not exist, and a path that is itself a folder.
  for (const char* textPath : {"missing/stats.txt", "folder"}) {
    SCOPED_TRACE(textPath);
    ToolRun result = make(textPath);
    EXPECT_EQ(result.output,
              consoleText(kBanner + kGoldRead + kReadingDescriptions + kDumping +
                          "Unable to create " + textPath + "!\n"));
    EXPECT_EQ(result.exitStatus, 1);
  }
  // The tool must not create the missing parent folder on its way to the error.
  EXPECT_FALSE(std::filesystem::exists(file("missing")));
}

// A text file path that leads to the executable or a description file, by
// its own name, another spelling or a link, is refused before anything is
// written: a slip of the command line must not cost the game's files.
TEST_F(MakeTest, TheGamesOwnFilesAreRefusedAsTheTextFile) {
  writeGame(kGold);
  // The target is relative to the link's own folder, so the link leads to the game.exe beside it.
  std::filesystem::create_symlink("game.exe", file("link.exe"));
  const std::vector<std::string> gameFiles = {"game.exe", "data/binarydata/itemdesc.edt",
                                              "data/binarydata/braydesc.edt"};
  std::vector<std::vector<uint8_t>> before;
  for (const std::string& name : gameFiles) before.push_back(readFileBytes(file(name)));
  for (const char* textPath : {"game.exe", "./game.exe", "link.exe", "data/binarydata/itemdesc.edt",
                               "data/../data/binarydata/braydesc.edt"}) {
    SCOPED_TRACE(textPath);
    ToolRun result = make(textPath);
    EXPECT_EQ(result.output, consoleText(kBanner + kGoldRead + kReadingDescriptions + kDumping +
                                         "Unable to create " + textPath +
                                         ": it is one of the game's files!\n"));
    EXPECT_EQ(result.exitStatus, 1);
  }
  for (size_t i = 0; i < gameFiles.size(); ++i)
    EXPECT_EQ(readFileBytes(file(gameFiles[i])), before[i]) << gameFiles[i];
  // The link must still be a link, not a regular file written in its place.
  EXPECT_TRUE(std::filesystem::is_symlink(file("link.exe")));
}

// Read-only for every user, root included (see the read-only executable).
TEST_F(MakeTest, AReadOnlyTextFileIsReportedAndKept) {
  writeGame(kGold);
  const std::vector<uint8_t> earlier = {'k', 'e', 'p', 't'};
  ASSERT_TRUE(writeFileBytes(file("stats.txt"), earlier));
  // Called without an option, permissions() replaces all the mode bits, so no write permission is
  // left for anyone.
  std::filesystem::permissions(file("stats.txt"), std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
  // Root passes over permission bits on Linux, so the first round, when run as root, needs the
  // tool to refuse the file by itself. The second round covers an ordinary user and is left out
  // where it cannot be run.
  for (bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as an unprivileged user" : "as the user running the tests");
    ToolRunOptions options;
    options.workingDirectory = folder_.path();
    if (unprivileged) {
      std::string whyNot;
      if (toolIsWindowsBuild() || !unprivilegedRunPossible(&whyNot)) continue;
      // Without this access the run could fail on the folder itself and prove nothing about the
      // read-only file.
      ASSERT_TRUE(grantUnprivilegedAccess(folder_.path()));
      options.asUnprivilegedUser = true;
    }
    ToolRun result = runTool({"game.exe", "stats.txt", "make"}, options);
    EXPECT_EQ(result.output, kBanner + kGoldRead + kReadingDescriptions + kDumping +
                                 "Unable to create stats.txt!\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFileBytes(file("stats.txt")), earlier);
  }
}

// Under Wine the path reaches the same device through drive Z:, so the
// Windows build's failed write is tested too.
TEST_F(MakeTest, AFailedWriteIsReportedInsteadOfDone) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  writeGame(kGold);
  // On Linux this device opens normally but fails each write as if the disk were full. The message
  // is therefore about writing and not about creating.
  ToolRun result = make("/dev/full");
  EXPECT_EQ(result.output, kBanner + kGoldRead + kReadingDescriptions + kDumping +
                               "Error writing /dev/full!\n");
  EXPECT_EQ(result.exitStatus, 1);
}

#ifdef __linux__
// A file system too small for the dump: the new file cannot be written whole,
// and the earlier one must survive, whole, with nothing left beside it.
TEST_F(MakeTest, AFullDiskKeepsTheEarlierTextFileAndLeavesNoTemporaryFile) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "the full disk is mounted for the native build only";
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeGame(kGold);
  const std::filesystem::path disk = folder_.path() / "small-disk";
  std::filesystem::create_directory(disk);
  // A container may forbid mounting even to root, so a failed mount skips the test instead of
  // failing it.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no tmpfs may be mounted here";
  // Unmounts on every way out, including an ASSERT that returns early. As a local it is destroyed
  // before the fixture's folder_, so the mount is gone by the time that folder is cleaned up.
  struct Unmount {
    std::filesystem::path at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{disk};
  const std::string textPath = (disk / "stats.txt").string();
  const std::vector<uint8_t> earlier = {'k', 'e', 'p', 't'};
  ASSERT_TRUE(writeFileBytes(textPath, earlier));
  ToolRun result = make(textPath);
  EXPECT_EQ(result.output, kBanner + kGoldRead + kReadingDescriptions + kDumping +
                               "Error writing " + textPath + "!\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(readFileBytes(textPath), earlier);
  // The listing must hold stats.txt alone; a partly written temporary file would appear here as a
  // second name.
  EXPECT_EQ(namesIn(disk), std::vector<std::string>{"stats.txt"});
}
#endif

}  // namespace
}  // namespace torvane::testing
