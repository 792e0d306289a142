#include "image/version_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace torvane {
namespace {

// The edition is the record's own field; the facts below follow from it.
bool isUbRow(int row) { return kVersionCatalogue[row].isUnfinishedBusiness(); }

// Entries of the eight chained tables per row, in file order, as the offsets
// must give them.
constexpr int32_t kEntryCounts[kVersionCount][kChainedTableCount] = {
    {182, 28, 11, 24, 53, 5, 19, 7},   {182, 28, 11, 24, 53, 5, 19, 355},
    {182, 28, 12, 24, 53, 5, 20, 8},   {182, 28, 12, 24, 53, 5, 20, 8},
    {182, 28, 12, 24, 53, 5, 20, 8},   {182, 28, 12, 24, 53, 5, 20, 8},
    {182, 28, 12, 24, 53, 5, 20, 8},   {182, 28, 12, 24, 53, 5, 20, 8},
    {182, 28, 12, 24, 52, 5, 20, 8},   {182, 28, 12, 24, 52, 5, 20, 7},
    {182, 28, 12, 24, 52, 5, 20, 8},   {182, 28, 12, 24, 52, 5, 20, 8},
    {182, 28, 11, 24, 53, 5, 19, 7},   {227, 29, 13, 28, 53, 6, 19, 7},
    {227, 29, 13, 28, 53, 6, 19, 7},   {227, 29, 13, 28, 53, 6, 19, 7},
};

struct ClassRange {
  const char* name;
  int32_t firstItem;
  int32_t lastItem;    // the 13 base-game rows
  int32_t lastItemUb;  // the three "UB" rows
  int32_t recordSize;
  int32_t records;
  int32_t recordsUb;
};

constexpr ClassRange kClassRanges[kItemClassCount] = {
    {"Weapons", 0, 69, 70, 26, 70, 71},
    {"All Items", 0, 350, 350, 20, 351, 351},
    {"Ammo Clips", 71, 118, 120, 3, 48, 50},
    {"Armour", 161, 198, 198, 3, 38, 38},
    {"Explosives", 131, 160, 160, 7, 30, 30},
    {"Bobby Ray's", 0, 350, 350, 2, 351, 351},
    {"Bobby Ray's 2", 0, 69, 70, 2, 70, 71},
};

constexpr ChainedTable kChainedTables[kChainedTableCount] = {
    ChainedTable::WeaponAttachments, ChainedTable::Attach,        ChainedTable::AmmoAttach,
    ChainedTable::Exclude,           ChainedTable::Combine2,      ChainedTable::Combine3,
    ChainedTable::ConvertWeapon,     ChainedTable::ConvertAmmo,
};

struct ByteRange {
  int64_t start;
  int64_t end;
};

ByteRange classTable(int row, ItemClass itemClass) {
  const ClassLayout& layout = classLayout(row, itemClass);
  int64_t records = layout.lastItem - layout.firstItem + 1;
  return {layout.tableOffset, layout.tableOffset + records * layout.recordSize};
}

int64_t overlapBytes(ByteRange a, ByteRange b) {
  return std::max<int64_t>(0, std::min(a.end, b.end) - std::max(a.start, b.start));
}

// Bytes shared by the "Ammo Clips" / "Armour" tables and by the "Armour" /
// "Explosives" tables; no other two class tables share a byte.
struct StatedOverlap {
  int64_t ammoClipsArmour;
  int64_t armourExplosives;
};

StatedOverlap statedOverlap(int row) {
  if (row == 0 || row == 1 || row == 12) return {4, 1};
  if (row >= 2 && row <= 11) return {0, 2};
  return {0, 0};
}

int32_t recordOffset(int row, ItemClass itemClass, int32_t item) {
  return classRecordOffset(row, itemClass, item).value_or(-1);
}

bool sameTablesAndLayouts(int a, int b) {
  const VersionRecord& x = kVersionCatalogue[a];
  const VersionRecord& y = kVersionCatalogue[b];
  for (int c = 0; c < kItemClassCount; ++c)
    if (kClassLayouts[a][c].tableOffset != kClassLayouts[b][c].tableOffset) return false;
  return std::equal(std::begin(x.chain), std::end(x.chain), std::begin(y.chain)) &&
         x.ammoNameTableBRow1 == y.ammoNameTableBRow1 &&
         x.ammoNameTableARow1 == y.ammoNameTableARow1 && x.soundStart == y.soundStart &&
         x.burstStart == y.burstStart && x.ammoNameRowCount == y.ammoNameRowCount &&
         x.tableARowCount == y.tableARowCount;
}

bool sameSignature(const VersionRecord& a, const VersionRecord& b) {
  return std::equal(std::begin(a.signature), std::end(a.signature), std::begin(b.signature));
}

// Every fact about the catalogue that stands apart from its big offset tables.
TEST(VersionCatalogue, TranscriptionHoldsEveryStatedFact) {
  for (int row = 0; row < kVersionCount; ++row) {
    SCOPED_TRACE(::testing::Message() << "row " << row << " " << kVersionCatalogue[row].label);
    const VersionRecord& record = kVersionCatalogue[row];
    const int64_t fileSize = record.fileSize;

    // Labels and description files: only the "UB" rows use the other item
    // file, and they have no shop file: rows 13 to 15.
    EXPECT_EQ(std::string_view(record.label).starts_with("UB"), isUbRow(row));
    EXPECT_EQ(isUbRow(row), row >= 13 && row <= 15);
    EXPECT_STREQ(record.itemDescriptionPath, isUbRow(row) ? "data/binarydata/itmdsc25.edt"
                                                          : "data/binarydata/itemdesc.edt");
    EXPECT_STREQ(record.shopDescriptionPath, isUbRow(row) ? "" : "data/binarydata/braydesc.edt");
    EXPECT_EQ(record.hasShopDescriptions(), !isUbRow(row));
    EXPECT_GE(fileSize, kSignatureOffset + 4 * kSignatureWords);

    // The chain: ascending offsets, whole entries, the stated counts.
    for (int t = 0; t < kChainedTableCount; ++t) {
      SCOPED_TRACE(::testing::Message() << "chained table " << t);
      TableBounds bounds = chainedTableBounds(record, kChainedTables[t]);
      EXPECT_EQ(bounds.entrySize, t == 4 || t == 5 ? 8 : 4);
      EXPECT_LT(bounds.start, bounds.end);
      EXPECT_EQ((bounds.end - bounds.start) % bounds.entrySize, 0);
      EXPECT_EQ(bounds.entryCount(), kEntryCounts[row][t]);
      EXPECT_GE(bounds.start, 0);
      EXPECT_LE(bounds.end, fileSize);
      if (t + 1 < kChainedTableCount) {
        EXPECT_EQ(bounds.end, chainedTableBounds(record, kChainedTables[t + 1]).start);
      }
    }

    // Class record tables: ranges, sizes and names; inside the file.
    for (int c = 0; c < kItemClassCount; ++c) {
      SCOPED_TRACE(kClassRanges[c].name);
      const ClassLayout& layout = classLayout(row, static_cast<ItemClass>(c));
      const ClassRange& range = kClassRanges[c];
      EXPECT_STREQ(layout.className, range.name);
      EXPECT_EQ(layout.firstItem, range.firstItem);
      EXPECT_EQ(layout.lastItem, isUbRow(row) ? range.lastItemUb : range.lastItem);
      EXPECT_EQ(layout.recordSize, range.recordSize);
      EXPECT_EQ(layout.lastItem - layout.firstItem + 1,
                isUbRow(row) ? range.recordsUb : range.records);
      ByteRange table = classTable(row, static_cast<ItemClass>(c));
      EXPECT_GE(table.start, 0);
      EXPECT_LE(table.end, fileSize);
    }

    // Ammunition names: table A follows table B at once; row 0 lies 40 bytes
    // before the stored row 1; every row inside the file.
    EXPECT_EQ(record.ammoNameRowCount, isUbRow(row) ? 20 : 17);
    EXPECT_EQ(record.tableARowCount, 17);
    EXPECT_EQ(record.ammoNameTableARow1 - record.ammoNameTableBRow1,
              40 * record.ammoNameRowCount);
    EXPECT_EQ(record.ammoNameTableARow1 - record.ammoNameTableBRow1, isUbRow(row) ? 800 : 680);
    for (AmmoNameTable table : {AmmoNameTable::A, AmmoNameTable::B}) {
      int32_t rows = ammoNameRowCount(record, table);
      EXPECT_GE(ammoNameRowOffset(record, table, 0), 0);
      EXPECT_LE(int64_t{ammoNameRowOffset(record, table, rows - 1)} + 40, fileSize);
    }
    EXPECT_EQ(ammoNameRowOffset(record, AmmoNameTable::A, 0),
              ammoNameRowOffset(record, AmmoNameTable::B, record.ammoNameRowCount));

    // Sound and Burst strings inside the file.
    EXPECT_GE(record.soundStart, 0);
    EXPECT_LE(int64_t{soundStringOffset(record, 290)} + 255, fileSize);
    EXPECT_GE(record.burstStart, 0);
    EXPECT_LE(int64_t{burstStringOffset(record, 15)} + 30, fileSize);

    // Class tables share bytes only where stated.
    StatedOverlap stated = statedOverlap(row);
    for (int a = 0; a < kItemClassCount; ++a) {
      for (int b = a + 1; b < kItemClassCount; ++b) {
        SCOPED_TRACE(::testing::Message() << kClassRanges[a].name << " / " << kClassRanges[b].name);
        int64_t expected = 0;
        if (a == 2 && b == 3) expected = stated.ammoClipsArmour;
        if (a == 3 && b == 4) expected = stated.armourExplosives;
        EXPECT_EQ(overlapBytes(classTable(row, static_cast<ItemClass>(a)),
                               classTable(row, static_cast<ItemClass>(b))),
                  expected);
      }
    }
  }

  // The overlaps byte by byte.
  for (int row : {0, 1, 12}) {
    SCOPED_TRACE(::testing::Message() << "row " << row);
    // Last byte of clip 117 is the first of armour 161; clip 118 covers the
    // last two bytes of 161 and the first of 162.
    EXPECT_EQ(recordOffset(row, ItemClass::AmmoClips, 117) + 2,
              recordOffset(row, ItemClass::Armour, 161));
    EXPECT_EQ(recordOffset(row, ItemClass::AmmoClips, 118),
              recordOffset(row, ItemClass::Armour, 161) + 1);
    EXPECT_EQ(recordOffset(row, ItemClass::Armour, 198) + 2,
              recordOffset(row, ItemClass::Explosives, 131));
  }
  for (int row = 2; row <= 11; ++row) {
    SCOPED_TRACE(::testing::Message() << "row " << row);
    EXPECT_EQ(recordOffset(row, ItemClass::Armour, 198) + 1,
              recordOffset(row, ItemClass::Explosives, 131));
  }

  // Sizes shared only by rows 5/6 and 13/14, signatures only by 4, 6, 7, 8;
  // size and signature together name one row.
  for (int a = 0; a < kVersionCount; ++a) {
    for (int b = a + 1; b < kVersionCount; ++b) {
      SCOPED_TRACE(::testing::Message() << "rows " << a << " and " << b);
      const VersionRecord& x = kVersionCatalogue[a];
      const VersionRecord& y = kVersionCatalogue[b];
      bool statedSharedSize = (a == 5 && b == 6) || (a == 13 && b == 14);
      auto inSignatureGroup = [](int row) { return row == 4 || row == 6 || row == 7 || row == 8; };
      EXPECT_EQ(x.fileSize == y.fileSize, statedSharedSize);
      EXPECT_EQ(sameSignature(x, y), inSignatureGroup(a) && inSignatureGroup(b));
      EXPECT_FALSE(x.fileSize == y.fileSize && sameSignature(x, y));
    }
  }
  EXPECT_EQ(kVersionCatalogue[5].fileSize, 2826240);
  EXPECT_EQ(kVersionCatalogue[13].fileSize, 2940962);
  // "V1.05 Wildfire" / "V1.05" differ in word 2 only; the "UB V1.00" / "UB V1.01"
  // pair already in word 0.
  for (int word = 0; word < kSignatureWords; ++word) {
    EXPECT_EQ(kVersionCatalogue[5].signature[word] != kVersionCatalogue[6].signature[word],
              word == 2);
  }
  EXPECT_NE(kVersionCatalogue[13].signature[0], kVersionCatalogue[14].signature[0]);

  // Rows that share every table.
  EXPECT_TRUE(sameTablesAndLayouts(3, 4));
  EXPECT_TRUE(sameTablesAndLayouts(5, 6));
  EXPECT_TRUE(sameTablesAndLayouts(5, 7));
  EXPECT_NE(kVersionCatalogue[3].fileSize, kVersionCatalogue[4].fileSize);
  EXPECT_FALSE(sameSignature(kVersionCatalogue[3], kVersionCatalogue[4]));
  EXPECT_FALSE(sameTablesAndLayouts(14, 15));
  {
    // Rows 14 and 15 differ in the Sound start and the two shop tables only.
    const VersionRecord& ub101 = kVersionCatalogue[14];
    const VersionRecord& russian = kVersionCatalogue[15];
    EXPECT_NE(ub101.soundStart, russian.soundStart);
    for (int c = 0; c < kItemClassCount; ++c) {
      bool shopTable = c == static_cast<int>(ItemClass::BobbyRays) ||
                       c == static_cast<int>(ItemClass::BobbyRays2);
      EXPECT_EQ(kClassLayouts[14][c].tableOffset != kClassLayouts[15][c].tableOffset, shopTable)
          << kClassRanges[c].name;
    }
    EXPECT_TRUE(std::equal(std::begin(ub101.chain), std::end(ub101.chain),
                           std::begin(russian.chain)));
    EXPECT_EQ(ub101.ammoNameTableBRow1, russian.ammoNameTableBRow1);
    EXPECT_EQ(ub101.ammoNameTableARow1, russian.ammoNameTableARow1);
    EXPECT_EQ(ub101.burstStart, russian.burstStart);
  }

  // "V0.95 Beta German": ConvertAmmo runs up to its "Weapons" table, 1420
  // bytes, 355 entries.
  const VersionRecord& beta = kVersionCatalogue[1];
  TableBounds convertAmmo = chainedTableBounds(beta, ChainedTable::ConvertAmmo);
  EXPECT_EQ(convertAmmo.end, classLayout(1, ItemClass::Weapons).tableOffset);
  EXPECT_EQ(convertAmmo.end - convertAmmo.start, 1420);
  EXPECT_EQ(convertAmmo.entryCount(), 355);
}

TEST(VersionCatalogue, LookupsFollowTheStoredOffsets) {
  const VersionRecord& gold = kVersionCatalogue[0];
  // Records: table offset + (item - first) * size, nothing outside the range.
  EXPECT_EQ(classRecordOffset(0, ItemClass::Weapons, 0), 0x223610);
  EXPECT_EQ(classRecordOffset(0, ItemClass::Weapons, 69), 0x223610 + 69 * 26);
  EXPECT_EQ(classRecordOffset(0, ItemClass::AmmoClips, 71), 0x223D2C);
  EXPECT_EQ(classRecordOffset(0, ItemClass::Armour, 162), 0x223DB8 + 3);
  EXPECT_EQ(classRecordOffset(0, ItemClass::Weapons, 70), std::nullopt);
  EXPECT_EQ(classRecordOffset(13, ItemClass::Weapons, 70), 0x23C820 + 70 * 26);
  EXPECT_EQ(classRecordOffset(0, ItemClass::AllItems, -1), std::nullopt);
  EXPECT_EQ(classRecordOffset(0, ItemClass::AllItems, 351), std::nullopt);
  EXPECT_EQ(classRecordOffset(0, ItemClass::Explosives, 130), std::nullopt);

  // Ammunition name row 0 lies 40 bytes before the stored row 1.
  EXPECT_EQ(ammoNameRowOffset(gold, AmmoNameTable::B, 0), 0x225B1C - 40);
  EXPECT_EQ(ammoNameRowOffset(gold, AmmoNameTable::B, 1), 0x225B1C);
  EXPECT_EQ(ammoNameRowOffset(gold, AmmoNameTable::A, 0), 0x225DC4 - 40);
  EXPECT_EQ(ammoNameRowOffset(gold, AmmoNameTable::A, 16), 0x225DC4 + 15 * 40);
  EXPECT_EQ(ammoNameRowCount(kVersionCatalogue[13], AmmoNameTable::B), 20);
  EXPECT_EQ(ammoNameRowCount(kVersionCatalogue[13], AmmoNameTable::A), 17);

  EXPECT_EQ(soundStringOffset(gold, 0), 0x24EC8C);
  EXPECT_EQ(soundStringOffset(gold, 290), 0x24EC8C + 290 * 255);
  EXPECT_EQ(burstStringOffset(gold, 15), 0x223F1A + 15 * 30);

  TableBounds combine2 = chainedTableBounds(gold, ChainedTable::Combine2);
  EXPECT_EQ(combine2.entryOffset(0), 0x2233D8);
  EXPECT_EQ(combine2.entryOffset(52), 0x2233D8 + 52 * 8);
}

}  // namespace
}  // namespace torvane
