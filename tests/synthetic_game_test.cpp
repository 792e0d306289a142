// The synthetic game generator is the ground every other test stands on:
// these tests hold it to what the others rely on.
#include "support/synthetic_game.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/console.h"
#include "descriptions/description_tables.h"
#include "image/executable_image.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/dump.h"
#include "support/expected_text.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

// ---- Reading strings back, independently of the tool's own readers ----

struct ScannedString {
  std::string where;  // for failure messages
  int slot = 0;       // index within its table
  int room = 0;       // characters, terminator included
  std::string text;   // up to the terminator or the end of the room
  bool terminated = false;
  // This and reencodes start true and are cleared by the first offender, so narrow strings, and
  // reencodes for unshifted ones, keep true and pass the shared checks.
  bool highBytesNonZero = true;   // wide strings: every character read, terminator included
  bool reencodes = true;          // shifted strings: encoding the text gives the stored bytes
  bool garbageAfterEnd = false;   // some non-zero byte between terminator and end of room
};

// Wide strings: 16-bit characters, text in the low byte; `shifted` for the
// description files' character shift.
ScannedString scanWide(ConstBytes bytes, int64_t start, int room, bool shifted) {
  // Character j has its low byte at start + 2 * j and its high byte right after. The scan stops at
  // the first zero low byte or after room characters, and the text excludes the terminator.
  ScannedString s;
  s.room = room;
  int j = 0;
  for (; j < room; ++j) {
    uint8_t low = loadU8(bytes, start + 2 * j);
    if (loadU8(bytes, start + 2 * j + 1) == 0) s.highBytesNonZero = false;
    // The stored byte is tested, before any decoding: a terminator is a plain zero in shifted
    // strings as well.
    if (low == 0) break;
    uint8_t text = shifted ? decodeCharacter(low) : low;
    // Two stored bytes that decode to the same character cannot both come back; this catches the
    // one that is lost.
    if (shifted && encodeCharacter(text) != low) s.reencodes = false;
    s.text += static_cast<char>(text);
  }
  s.terminated = j < room;
  // With the terminator at j = 3 in a room of 10, the bytes looked at are 8 to 19. Without one, j
  // is 10 and k starts at 22, so nothing past the field is read.
  for (int k = 2 * (j + 1); k < 2 * room; ++k)
    if (loadU8(bytes, start + k) != 0) s.garbageAfterEnd = true;
  return s;
}

ScannedString scanNarrow(ConstBytes bytes, int64_t start, int room) {
  ScannedString s;
  s.room = room;
  int j = 0;
  for (; j < room && loadU8(bytes, start + j) != 0; ++j)
    s.text += static_cast<char>(loadU8(bytes, start + j));
  s.terminated = j < room;
  for (int k = j + 1; k < room; ++k)
    if (loadU8(bytes, start + k) != 0) s.garbageAfterEnd = true;
  return s;
}

// Gathers the strings of one build in a fixed order: both ammunition name tables, then sounds,
// then bursts. The row count of each name table depends on the version, so it is asked for per
// table.
std::vector<ScannedString> executableStrings(const std::vector<uint8_t>& file, int version) {
  const VersionRecord& record = kVersionCatalogue[version];
  std::vector<ScannedString> strings;
  auto add = [&](ScannedString s, std::string where, int slot) {
    // HostileStringsStandWhereListedAndNowhereElse tells the tables apart by the start of this
    // label, so the words "AmmoName A", "AmmoName" and "Sound" must stay in step with it.
    s.where = where + " " + std::to_string(slot);
    s.slot = slot;
    strings.push_back(s);
  };
  for (AmmoNameTable table : {AmmoNameTable::A, AmmoNameTable::B})
    for (int row = 0; row < ammoNameRowCount(record, table); ++row)
      add(scanWide(file, ammoNameRowOffset(record, table, row), kAmmoNameRoom, false),
          table == AmmoNameTable::A ? "AmmoName A" : "AmmoName B", row);
  for (int n = 0; n < kSoundCount; ++n)
    add(scanNarrow(file, soundStringOffset(record, n), kSoundRoom), "Sound", n);
  for (int n = 0; n < kBurstCount; ++n)
    add(scanNarrow(file, burstStringOffset(record, n), kBurstRoom), "Burst", n);
  return strings;
}

std::vector<ScannedString> descriptionStrings(const std::vector<uint8_t>& file,
                                              DescriptionFileKind kind) {
  std::vector<DescriptionField> fields = {kShopName, kShopDescription};
  if (kind == DescriptionFileKind::Items) fields = {kShortName, kLongName, kDescription};
  std::vector<ScannedString> strings;
  for (int item = 0; item < kItemCount; ++item) {
    for (DescriptionField field : fields) {
      ScannedString s = scanWide(file, item * kDescriptionRecordBytes + field.start, field.room,
                                 true);
      s.where = "item " + std::to_string(item) + " at " + std::to_string(field.start);
      // The slot is the item number, so the listed edge and hostile items show in each of their
      // fields.
      s.slot = item;
      strings.push_back(s);
    }
  }
  return strings;
}

// Kept as they are by the stats file's readers and a Windows-1252 spreadsheet.
bool roundTripSafe(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<uint8_t>(c);
    // A tab (0x09), a quote (0x22) and 0x7F fail, 0xE9 passes. 0x80 to 0x9F stay out because
    // Windows-1252 puts other characters there than Latin-1, and leaves some undefined.
    return (b >= 0x20 && b <= 0x7E && b != '"') || b >= 0xA0;
  });
}

// With `edgeSlots`, also the empty and full-length strings of slots 0 and 1.
void expectRoundTripSafe(const std::vector<ScannedString>& strings, bool edgeSlots = true) {
  int withRoomAfter = 0, withGarbageAfter = 0, withHighText = 0;
  for (const ScannedString& s : strings) {
    SCOPED_TRACE(s.where);
    EXPECT_TRUE(s.terminated);
    EXPECT_TRUE(roundTripSafe(s.text));
    EXPECT_TRUE(s.highBytesNonZero);
    EXPECT_TRUE(s.reencodes);
    if (edgeSlots && s.slot == kEmptyStringSlot) {
      EXPECT_EQ(s.text, "");
    }
    if (edgeSlots && s.slot == kFullStringSlot) {
      // One character of the room belongs to the terminator: a room of 20 holds 19.
      EXPECT_EQ(s.text.size(), static_cast<size_t>(s.room - 1));
    }
    // Counts strings with two or more characters of room behind the terminator: in a room of 20, a
    // text of 17 counts and one of 18 does not.
    if (static_cast<int>(s.text.size()) < s.room - 2) ++withRoomAfter;
    withGarbageAfter += s.garbageAfterEnd;
    withHighText += std::any_of(s.text.begin(), s.text.end(),
                                [](char c) { return static_cast<uint8_t>(c) >= 0xA0; });
  }
  EXPECT_GT(withGarbageAfter, withRoomAfter / 2) << "the garbage behind terminators";
  if (edgeSlots) {
    EXPECT_GT(withHighText, 0) << "strings with bytes 0xA0-0xFF";
  }
}

// ---- Executables ----

// The rows whose size and signature the file has, found without the tool.
std::vector<int> rowsMatching(const std::vector<uint8_t>& file) {
  // Compares size and signature with each catalogue row and returns every match rather than the
  // first, so a file that fits two rows is noticed.
  std::vector<int> rows;
  for (int row = 0; row < kVersionCount; ++row) {
    const VersionRecord& record = kVersionCatalogue[row];
    bool same = file.size() == static_cast<size_t>(record.fileSize);
    // Each signature word is compared high byte first: k = 5 takes signature[1] shifted right by
    // 16, its second byte.
    for (int k = 0; same && k < 4 * kSignatureWords; ++k)
      same = file[kSignatureOffset + k] ==
             static_cast<uint8_t>(record.signature[k / 4] >> (24 - 8 * (k % 4)));
    if (same) rows.push_back(row);
  }
  return rows;
}

TEST(SyntheticExecutable, HasItsRowsSizeAndIsIdentifiedAsThatRowOnly) {
  TempFolder folder;
  for (int version = 0; version < kVersionCount; ++version) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    std::vector<uint8_t> file = makeSyntheticExecutable(version);
    EXPECT_EQ(file.size(), static_cast<size_t>(kVersionCatalogue[version].fileSize));
    EXPECT_EQ(rowsMatching(file), std::vector<int>{version});

    std::filesystem::path path = folder.path() / "game.exe";
    ASSERT_TRUE(writeFileBytes(path, file));
    ExecutableImage image;
    // Starts outside the valid rows, so a loadImage that did not set it would fail the check
    // below.
    int loaded = -1;
    Console console;
    ASSERT_EQ(loadImage(path.c_str(), image, loaded, console), LoadOutcome::Loaded);
    EXPECT_EQ(loaded, version);
    EXPECT_EQ(console.captured(), std::string(kVersionCatalogue[version].label) +
                                      " version of executable detected\n\nReading binary data...");
  }
}

TEST(SyntheticExecutable, StringsAreRoundTripSafeByDefault) {
  for (int version = 0; version < kVersionCount; ++version) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    expectRoundTripSafe(executableStrings(makeSyntheticExecutable(version, 7), version));
  }
}

TEST(SyntheticExecutable, HostileStringsStandWhereListedAndNowhereElse) {
  SyntheticContent hostile;
  hostile.unterminatedStrings = true;
  hostile.separatorsInStrings = true;
  for (int version : {0, 13}) {
    const VersionRecord& record = kVersionCatalogue[version];
    SCOPED_TRACE(record.label);
    // The last row differs by version and table, so it is worked out from the record: a table of
    // 30 rows gives slot 29.
    auto lastRow = [&](const ScannedString& s) {
      bool tableA = s.where.starts_with("AmmoName A");
      return s.slot == ammoNameRowCount(record, tableA ? AmmoNameTable::A : AmmoNameTable::B) - 1;
    };
    for (const ScannedString& s : executableStrings(makeSyntheticExecutable(version, 1, hostile),
                                                    version)) {
      SCOPED_TRACE(s.where);
      bool unterminated, separators;
      if (s.where.starts_with("AmmoName")) {
        unterminated = s.slot == kUnterminatedAmmoNameRow || lastRow(s);
        separators = s.slot == kSeparatorAmmoNameRow;
      } else if (s.where.starts_with("Sound")) {
        unterminated = s.slot == kUnterminatedSounds[0] || s.slot == kUnterminatedSounds[1];
        separators = s.slot == kSeparatorSound;
      } else {
        unterminated = s.slot == kUnterminatedBursts[0] || s.slot == kUnterminatedBursts[1];
        separators = s.slot == kSeparatorBurst;
      }
      EXPECT_EQ(s.terminated, !unterminated);
      // Equality checks both directions: a listed string without a separator fails, and so does an
      // unlisted string with one.
      EXPECT_EQ(s.text.find_first_of("\t\"\r\n") != std::string::npos, separators);
      for (char c : {'\t', '"', '\r', '\n'}) {
        if (separators) {
          EXPECT_NE(s.text.find(c), std::string::npos);
        }
      }
    }
  }
}

// The value the which-th extreme record must hold: zero, all bits set, the lowest value and the
// highest. A signed two-byte field runs 0, -1, -32768, 32767; an unsigned one-byte field runs 0,
// 255, 0, 255.
int32_t expectedExtreme(FieldType type, int which) {
  bool isSigned = fieldIsSigned(type);
  bool wide = fieldWidth(type) == 2;
  switch (which) {
    case 0: return 0;
    case 1: return isSigned ? -1 : wide ? 65535 : 255;
    case 2: return isSigned ? (wide ? -32768 : -128) : 0;
    default: return isSigned ? (wide ? 32767 : 127) : (wide ? 65535 : 255);
  }
}

TEST(SyntheticExecutable, ExtremeRecordsHoldEachFieldsRangeEnds) {
  for (int version : {0, 2, 13}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    std::vector<uint8_t> file = makeSyntheticExecutable(version);
    for (FieldRef field : kFieldWalk) {
      SCOPED_TRACE(field.fieldSlot().columnName);
      // Each field belongs to one item class, whose first item is looked up per version; the four
      // extreme records start kExtremeRecordsStart items after it.
      int32_t first = classLayout(version, field.itemClass).firstItem;
      for (int which = 0; which < 4; ++which)
        EXPECT_EQ(readField(file, version, field, first + kExtremeRecordsStart + which),
                  expectedExtreme(field.fieldSlot().type, which));
    }
  }
}

// What a patch writes back: per kind in column order, the pairs by weapon;
// the rest of the table repeats the last one.
TEST(SyntheticExecutable, WeaponAttachmentTableHoldsWhatTheFlagsShowInPatchOrder) {
  for (int version : {0, 1, 13, 15}) {
    const VersionRecord& record = kVersionCatalogue[version];
    SCOPED_TRACE(record.label);
    std::vector<uint8_t> file = makeSyntheticExecutable(version);
    TableBounds table = chainedTableBounds(record, ChainedTable::WeaponAttachments);
    int32_t lastWeapon = classLayout(version, ItemClass::Weapons).lastItem;
    std::vector<uint32_t> expected;
    std::set<int32_t> weapons;
    for (const AttachmentKind& kind : kAttachmentKinds) {
      // Taken before the kind's loop to prove that the kind adds at least one pair; a kind without
      // pairs would leave its place in the order untested.
      size_t before = expected.size();
      for (int32_t weapon = 0; weapon <= lastWeapon; ++weapon)
        if (hasWeaponAttachment(file, record, weapon, kind.itemNumber)) {
          expected.push_back(packAttachment(weapon, kind.itemNumber));
          weapons.insert(weapon);
        }
      EXPECT_GT(expected.size(), before) << kind.name;
    }
    // Strictly fewer pairs than entries, so the resize below only adds and the repeated tail has
    // at least one entry.
    ASSERT_LT(expected.size(), static_cast<size_t>(table.entryCount()));
    // Pairs P, Q, R in a table of five entries become P, Q, R, R, R.
    expected.resize(static_cast<size_t>(table.entryCount()), expected.back());
    std::vector<uint32_t> held;
    for (int32_t n = 0; n < table.entryCount(); ++n) held.push_back(loadU32(file, table.entryOffset(n)));
    EXPECT_EQ(held, expected);
    EXPECT_GT(weapons.size(), static_cast<size_t>(lastWeapon / 2)) << "weapons with a pair";
  }
}

TEST(SyntheticExecutable, UnusableAttachmentTableHoldsTheAwkwardPairs) {
  SyntheticContent unusable;
  unusable.unusableAttachments = true;
  for (int version : {0, 13}) {
    const VersionRecord& record = kVersionCatalogue[version];
    SCOPED_TRACE(record.label);
    std::vector<uint8_t> file = makeSyntheticExecutable(version, 1, unusable);
    TableBounds table = chainedTableBounds(record, ChainedTable::WeaponAttachments);
    int32_t lastWeapon = classLayout(version, ItemClass::Weapons).lastItem;
    auto entry = [&](int32_t n) { return loadU32(file, table.entryOffset(n)); };

    // The entry numbers 0, 9, 10, 11, 12 and the last are the places the generator has to use;
    // this test and the generator must change together.
    EXPECT_EQ(entry(0), packAttachment(0, 207));
    EXPECT_EQ(entry(table.entryCount() - 1), entry(0));
    EXPECT_EQ(entry(9), packAttachment(5, kNoKindAttachmentItem));
    EXPECT_EQ(entry(10), packAttachment(kNoWeaponItem, 50));
    EXPECT_EQ(entry(11), packAttachment(lastWeapon + 1, 207));
    EXPECT_EQ(entry(12), packAttachment(lastWeapon, 310));

    // The awkward entries must not cost the rest: each kind still has a weapon, and more than half
    // the weapon numbers still have a pair.
    std::set<int32_t> weapons;
    for (const AttachmentKind& kind : kAttachmentKinds) {
      int pairs = 0;
      for (int32_t weapon = 0; weapon <= lastWeapon; ++weapon)
        if (hasWeaponAttachment(file, record, weapon, kind.itemNumber)) {
          ++pairs;
          weapons.insert(weapon);
        }
      EXPECT_GT(pairs, 0) << kind.name;
    }
    EXPECT_GT(weapons.size(), static_cast<size_t>(lastWeapon / 2)) << "weapons with a pair";
  }
}

TEST(SyntheticExecutable, ChainedTablesRunFromZeroTo65535) {
  const VersionRecord& record = kVersionCatalogue[1];
  std::vector<uint8_t> file = makeSyntheticExecutable(1);
  for (int t = static_cast<int>(ChainedTable::Attach); t < kChainedTableCount; ++t) {
    TableBounds table = chainedTableBounds(record, static_cast<ChainedTable>(t));
    SCOPED_TRACE(t);
    std::set<uint16_t> values;
    // Reads the table as 16-bit values two bytes apart, whatever larger entries they form.
    // table.end is exclusive.
    for (int32_t at = table.start; at < table.end; at += 2) values.insert(loadU16(file, at));
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), 65535);
    // More distinct values than entries can happen only when entries hold more than one value and
    // these vary, so a table filled with a few repeated numbers fails.
    EXPECT_GT(values.size(), static_cast<size_t>(table.entryCount()));
  }
}

// The cells of a dump, by the row's first cell: "Item 12" -> its cells.
std::map<std::string, std::vector<std::string>> dumpCells(int version) {
  auto state = std::make_unique<RunState>();
  SyntheticContent content;
  // Version aside, the seed (1) and the content are the same for each call, which is what makes
  // dumps of two builds comparable.
  content.plausibleNames = true;
  loadSyntheticRunState(*state, version, 1, content);
  std::string text;
  renderStatsFile(*state, text);
  std::map<std::string, std::vector<std::string>> rows;
  for (const std::string& line : split(text, "\n")) {
    std::vector<std::string> cells = split(line, "\t");
    // The first cell is the key and stays in the list as cell 0: "Item 12", a tab and "x" give
    // rows["Item 12"] = {"Item 12", "x"}. A repeated first cell replaces the earlier row.
    rows[cells[0]] = cells;
  }
  return rows;
}

// Items whose record shares bytes with another class's table in this build:
// there the later class's values stand.
std::set<int32_t> itemsInOverlaps(int version) {
  std::set<int32_t> items;
  // Both orders of a pair are visited, so the items on either side of an overlap are collected;
  // the set drops duplicates.
  for (int a = 0; a < kItemClassCount; ++a)
    for (int b = 0; b < kItemClassCount; ++b) {
      if (a == b) continue;
      const ClassLayout& other = classLayout(version, static_cast<ItemClass>(b));
      // The end is exclusive: a table at 1000 with items 5 to 14 of 20 bytes ends at 1000 + 10 *
      // 20 = 1200. The int64_t factor makes the product 64 bits wide.
      int64_t otherEnd = other.tableOffset +
                         int64_t{other.lastItem - other.firstItem + 1} * other.recordSize;
      for (int32_t item = classLayout(version, static_cast<ItemClass>(a)).firstItem;
           item <= classLayout(version, static_cast<ItemClass>(a)).lastItem; ++item) {
        int64_t start = *classRecordOffset(version, static_cast<ItemClass>(a), item);
        int64_t end = start + classLayout(version, static_cast<ItemClass>(a)).recordSize;
        // Two half-open ranges meet when each starts before the other ends. Against a table from
        // 1000 to 1200, a record from 1190 to 1210 overlaps and one from 1200 to 1220 does not.
        if (start < otherEnd && other.tableOffset < end) items.insert(item);
      }
    }
  return items;
}

// Every build is made from one invented game: each cell that a build shares
// with "V1.12 (JA2 Gold)" holds the same text, but the records where one of
// the two builds lays class tables over each other, the shop columns, which
// the UB builds leave out, and the fields of the UB builds' extra items.
TEST(SyntheticGame, EveryBuildSharesTheValuesOfOneInventedGame) {
  const auto gold = dumpCells(0);
  const std::set<int32_t> goldOverlaps = itemsInOverlaps(0);
  for (int version = 1; version < kVersionCount; ++version) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    std::set<int32_t> overlaps = itemsInOverlaps(version);
    // A record cannot be compared if either build overlaps it, so both sets are joined.
    overlaps.insert(goldOverlaps.begin(), goldOverlaps.end());
    const bool shop = kVersionCatalogue[version].hasShopDescriptions();
    int shared = 0;
    for (const auto& [first, cells] : dumpCells(version)) {
      auto same = gold.find(first);
      if (same == gold.end()) continue;
      bool item = first.starts_with("Item ");
      // substr(5) skips "Item ", so "Item 12" gives 12. Other rows are not items and bypass the
      // overlap rule.
      if (item && overlaps.count(std::stoi(first.substr(5)))) continue;
      // Guards same->second[c] in the loop below, and ends the test on a mismatch.
      ASSERT_EQ(cells.size(), same->second.size()) << first;
      for (size_t c = 0; c < cells.size(); ++c) {
        if (item && !shop && (c == 4 || c == 5)) continue;
        if (cells[c] == "n/a" || same->second[c] == "n/a") continue;  // a field one build lacks
        EXPECT_EQ(cells[c], same->second[c]) << first << ", column " << c + 1;
        ++shared;
      }
    }
    // The skips above could hide a broken comparison; this floor per version proves that enough
    // cells were really compared.
    EXPECT_GT(shared, 12000);
  }
}

// ---- Description files ----

TEST(SyntheticDescriptionFile, HoldsRoundTripSafeShiftedStringsByDefault) {
  for (DescriptionFileKind kind : {DescriptionFileKind::Items, DescriptionFileKind::Shop}) {
    std::vector<uint8_t> file = makeSyntheticDescriptionFile(3, kind);
    EXPECT_EQ(file.size(), 280800u);
    expectRoundTripSafe(descriptionStrings(file, kind));
  }
}

TEST(SyntheticDescriptionFile, HostileStringsStandWhereListed) {
  SyntheticContent hostile;
  hostile.unterminatedStrings = true;
  hostile.separatorsInStrings = true;
  for (DescriptionFileKind kind : {DescriptionFileKind::Items, DescriptionFileKind::Shop}) {
    for (const ScannedString& s :
         descriptionStrings(makeSyntheticDescriptionFile(1, kind, hostile), kind)) {
      SCOPED_TRACE(s.where);
      // The kind makes no difference here: the same item numbers are listed for both files, and
      // each field of such an item is expected to be hostile.
      bool unterminated = s.slot == kUnterminatedItems[0] || s.slot == kUnterminatedItems[1];
      bool separators = s.slot == kSeparatorItems[0] || s.slot == kSeparatorItems[1];
      EXPECT_EQ(s.terminated, !unterminated);
      EXPECT_EQ(s.text.find_first_of("\t\"\r\n") != std::string::npos, separators);
    }
  }
}

TEST(SyntheticDescriptionFile, PlausibleNamesAreInventedWords) {
  SyntheticContent demo;
  demo.plausibleNames = true;
  std::vector<uint8_t> file = makeSyntheticDescriptionFile(1, DescriptionFileKind::Items, demo);
  DescriptionTable table;
  table.data = std::make_unique<uint8_t[]>(file.size());
  std::copy(file.begin(), file.end(), table.data.get());
  std::string shortName, longName;
  decodeDescription(table, 0, kShortName, shortName);
  decodeDescription(table, 0, kLongName, longName);
  EXPECT_EQ(shortName, "Carbine");
  EXPECT_EQ(longName, "Rusted Carbine");
  // With plausible names item 0 reads "Carbine", so the edge-slot rules for slots 0 and 1 cannot
  // hold and are switched off.
  expectRoundTripSafe(descriptionStrings(file, DescriptionFileKind::Items), false);
}

// ---- Seeds, folders, run states ----

TEST(SyntheticGame, SameSeedSameBytesOtherSeedOtherBytes) {
  // Two separate calls are compared, so state carried over from one call to the next would show.
  EXPECT_EQ(makeSyntheticExecutable(4, 11), makeSyntheticExecutable(4, 11));
  EXPECT_NE(makeSyntheticExecutable(4, 11), makeSyntheticExecutable(4, 12));
  EXPECT_EQ(makeSyntheticDescriptionFile(11), makeSyntheticDescriptionFile(11));
  EXPECT_NE(makeSyntheticDescriptionFile(11), makeSyntheticDescriptionFile(12));
  EXPECT_NE(makeSyntheticDescriptionFile(11, DescriptionFileKind::Items),
            makeSyntheticDescriptionFile(11, DescriptionFileKind::Shop));
}

TEST(SyntheticGame, FolderHoldsTheBuildsFilesOnly) {
  struct Case {
    int version;
    std::vector<std::string> descriptionFiles;
  };
  const Case cases[] = {
      {0, {"braydesc.edt", "itemdesc.edt"}},
      {12, {"braydesc.edt", "itemdesc.edt"}},
      {13, {"itmdsc25.edt"}},
      {15, {"itmdsc25.edt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kVersionCatalogue[c.version].label);
    TempFolder folder;
    // The folder has a space in its name and does not exist yet, so writeSyntheticGame has to
    // create it.
    SyntheticGame game = writeSyntheticGame(folder.path() / "game folder", c.version, 5);
    EXPECT_EQ(game.executable, folder.path() / "game folder" / "game.exe");
    EXPECT_EQ(readFileBytes(game.executable), makeSyntheticExecutable(c.version, 5));
    std::vector<std::string> found;
    for (const auto& entry :
         std::filesystem::directory_iterator(game.folder / "data" / "binarydata")) {
      found.push_back(entry.path().filename().string());
      EXPECT_EQ(entry.file_size(), 280800u);
    }
    // directory_iterator gives entries in no set order, so the names are sorted; the expected
    // lists are written in sorted order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.descriptionFiles);
  }
}

TEST(SyntheticGame, RunStateHoldsWhatTheFolderWould) {
  for (int version : {0, 14}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    auto state = std::make_unique<RunState>();
    // A leftover as if from an earlier run, which loading must clear; the last check of the loop
    // looks for 0 here.
    state->buckets.kinds[2].added = 3;
    loadSyntheticRunState(*state, version, 9);
    EXPECT_EQ(state->version, version);
    std::vector<uint8_t> image(state->image.bytes().begin(), state->image.bytes().end());
    EXPECT_EQ(image, makeSyntheticExecutable(version, 9));
    std::vector<uint8_t> items(state->descriptions.items.bytes().begin(),
                               state->descriptions.items.bytes().end());
    EXPECT_EQ(items, makeSyntheticDescriptionFile(9, DescriptionFileKind::Items));
    EXPECT_EQ(state->descriptions.hasShop(), kVersionCatalogue[version].hasShopDescriptions());
    EXPECT_EQ(state->buckets.kinds[2].added, 0);
  }
}

// ---- The tool runner ----

TEST(ToolRunner, CapturesOutputAndStatusOfARunWithoutArguments) {
  ToolRun run = runTool({});
  // Checked first: with a failure set, output and status may be incomplete or still -1.
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.output, kBanner + kUsage);
  EXPECT_EQ(run.exitStatus, 0);
  // Wine writes its own diagnostics there.
  if (!toolIsWindowsBuild()) {
    EXPECT_EQ(run.errorOutput, "");
  }
}

TEST(ToolRunner, RunsInTheGivenFolderWithTheGivenArguments) {
  TempFolder folder;
  writeSyntheticGame(folder.path(), 0);
  ToolRunOptions options;
  options.workingDirectory = folder.path();
  // The bare name game.exe is found only if workingDirectory took effect, and the expected text
  // shows the executable is read before the option "remake" is refused.
  ToolRun run = runTool({"game.exe", "stats.txt", "remake"}, options);
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.output, kBanner + "V1.12 (JA2 Gold) version of executable detected\n"
                                  "\nReading binary data..."
                                  "\nInvalid option.  Use either MAKE or PATCH\n" + kUsage);
  EXPECT_EQ(run.exitStatus, 1);
}

TEST(ToolRunner, UnprivilegedRunHonoursPermissionBits) {
  std::string whyNot;
  if (!unprivilegedRunPossible(&whyNot)) GTEST_SKIP() << whyNot;
  TempFolder folder;
  writeSyntheticGame(folder.path(), 0);
  ASSERT_TRUE(grantUnprivilegedAccess(folder.path()));
  // Mode 0 shuts out the owner too, yet root could still open the file, so the "Can't open"
  // message shows that the switch of user worked.
  ASSERT_EQ(chmod((folder.path() / "game.exe").c_str(), 0), 0);
  ToolRunOptions options;
  options.workingDirectory = folder.path();
  options.asUnprivilegedUser = true;
  ToolRun run = runTool({"game.exe", "stats.txt", "make"}, options);
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.output, kBanner + "Can't open game.exe!\n" + kUsage);
  EXPECT_EQ(run.exitStatus, 1);
}

}  // namespace
}  // namespace torvane::testing
