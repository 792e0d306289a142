// The catalogue of the 16 known builds of the game executable: one record per
// build with its label, edition, files, size, signature and where each of its
// tables lies. Nothing is ever searched for in the executable: every offset
// the tool uses comes from the record of the build it identified.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

namespace torvane {

inline constexpr int kItemCount = 351;  // items 0 to 350, in every build
inline constexpr int kSignatureOffset = 128;
inline constexpr int kSignatureWords = 4;

// The eight tables that lie end to end in every build, in file order.
enum class ChainedTable : uint8_t {
  // The enumerator values index VersionRecord::chain, so their order has to stay the file order of
  // the tables.
  WeaponAttachments,
  Attach,
  AmmoAttach,
  Exclude,
  Combine2,
  Combine3,
  ConvertWeapon,
  ConvertAmmo,
};
inline constexpr int kChainedTableCount = 8;

// ---- Item classes and their record tables ----

enum class ItemClass : uint8_t {
  // The values index kClassShapes and the columns of kClassTableOffsets, so all three must keep
  // one order.
  Weapons,
  AllItems,
  AmmoClips,
  Armour,
  Explosives,
  BobbyRays,
  BobbyRays2,
};
inline constexpr int kItemClassCount = 7;

// The base game and its expansion: the "UB" builds ("Unfinished Business")
// cover a few more items and have no shop description file.
enum class GameEdition : uint8_t { Base, UnfinishedBusiness };

// Everything the tool knows about one build. A new build is one new record.
struct VersionRecord {
  const char* label;
  GameEdition edition;
  const char* itemDescriptionPath;
  const char* shopDescriptionPath;  // "" when the build has no shop file
  int32_t fileSize;
  uint32_t signature[kSignatureWords];  // bytes 128..143, read big-endian in groups of 4
  // Start of each chained table in ChainedTable order, then the end of the last.
  int32_t chain[kChainedTableCount + 1];
  int32_t ammoNameTableBRow1;  // row 1, not row 0: row 0 lies 40 bytes before
  int32_t ammoNameTableARow1;
  int32_t soundStart;
  int32_t burstStart;
  int32_t ammoNameRowCount;  // rows 0..count-1 exist in table B
  int32_t tableARowCount;    // rows 0..count-1 exist in table A as well
  int32_t classTables[kItemClassCount];  // start of each class's record table, in ItemClass order

  constexpr bool hasShopDescriptions() const { return shopDescriptionPath[0] != '\0'; }
  constexpr bool isUnfinishedBusiness() const { return edition == GameEdition::UnfinishedBusiness; }
};

// Each record: label, edition; item and shop description files, file size;
// signature; the chain; ammunition name rows 1 of tables B and A, Sound and
// Burst starts, ammunition name row counts of tables B and A; class tables.
// A record's index is the build's number in the code and the tests' tables
// (the files name a build by its label): add a new build at the end.
inline constexpr VersionRecord kVersionCatalogue[] = {
    {"V1.12 (JA2 Gold)", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2748447,
     {0xDA1CB8E3, 0x9E7DD6B0, 0x9E7DD6B0, 0x9E7DD6B0},
     {0x223004, 0x2232DC, 0x22334C, 0x223378, 0x2233D8, 0x223580, 0x2235A8, 0x2235F4, 0x223610},
     0x225B1C, 0x225DC4, 0x24EC8C, 0x223F1A, 17, 17,
     {0x223610, 0x2213E0, 0x223D2C, 0x223DB8, 0x223E29, 0x2658A8, 0x265B68}},
    {"V0.95 Beta German", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 4213811,
     {0x03283275, 0x47495C26, 0x47495C26, 0x47495C26},
     {0x35056C, 0x350844, 0x3508B4, 0x3508E0, 0x350940, 0x350AE8, 0x350B10, 0x350B5C, 0x3510E8},
     0x354740, 0x3549E8, 0x37F838, 0x3519F2, 17, 17,
     {0x3510E8, 0x34E948, 0x351804, 0x351890, 0x351901, 0x3AC1F4, 0x3AC4B4}},
    {"V1.07", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2961920,
     {0x50450000, 0x4C010600, 0x08C13339, 0x00000000},
     {0x2383C0, 0x238698, 0x238708, 0x238738, 0x238798, 0x238940, 0x238968, 0x2389B8, 0x2389D8},
     0x23AF40, 0x23B1E8, 0x263180, 0x2392EE, 17, 17,
     {0x2389D8, 0x236798, 0x2390F8, 0x239188, 0x2391F8, 0x279E18, 0x27A0D8}},
    {"V1.06 Wildfire", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2961965,
     {0x50450000, 0x4C010600, 0xA1663038, 0x00000000},
     {0x2383A8, 0x238680, 0x2386F0, 0x238720, 0x238780, 0x238928, 0x238950, 0x2389A0, 0x2389C0},
     0x23AF28, 0x23B1D0, 0x263168, 0x2392D6, 17, 17,
     {0x2389C0, 0x236780, 0x2390E0, 0x239170, 0x2391E0, 0x279E00, 0x27A0C0}},
    {"V1.06", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2827776,
     {0x50450000, 0x4C010600, 0x31393131, 0x00000000},
     {0x2383A8, 0x238680, 0x2386F0, 0x238720, 0x238780, 0x238928, 0x238950, 0x2389A0, 0x2389C0},
     0x23AF28, 0x23B1D0, 0x263168, 0x2392D6, 17, 17,
     {0x2389C0, 0x236780, 0x2390E0, 0x239170, 0x2391E0, 0x279E00, 0x27A0C0}},
    {"V1.05 Wildfire", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2826240,
     {0x50450000, 0x4C010600, 0xFF83CD37, 0x00000000},
     {0x236320, 0x2365F8, 0x236668, 0x236698, 0x2366F8, 0x2368A0, 0x2368C8, 0x236918, 0x236938},
     0x239038, 0x2392E0, 0x261278, 0x23724E, 17, 17,
     {0x236938, 0x2346F8, 0x237058, 0x2370E8, 0x237158, 0x277E50, 0x278110}},
    {"V1.05", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2826240,
     {0x50450000, 0x4C010600, 0x31393131, 0x00000000},
     {0x236320, 0x2365F8, 0x236668, 0x236698, 0x2366F8, 0x2368A0, 0x2368C8, 0x236918, 0x236938},
     0x239038, 0x2392E0, 0x261278, 0x23724E, 17, 17,
     {0x236938, 0x2346F8, 0x237058, 0x2370E8, 0x237158, 0x277E50, 0x278110}},
    {"V1.05r", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2818048,
     {0x50450000, 0x4C010600, 0x31393131, 0x00000000},
     {0x236320, 0x2365F8, 0x236668, 0x236698, 0x2366F8, 0x2368A0, 0x2368C8, 0x236918, 0x236938},
     0x239038, 0x2392E0, 0x261278, 0x23724E, 17, 17,
     {0x236938, 0x2346F8, 0x237058, 0x2370E8, 0x237158, 0x277E50, 0x278110}},
    {"V1.03", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2812928,
     {0x50450000, 0x4C010600, 0x31393131, 0x00000000},
     {0x235118, 0x2353F0, 0x235460, 0x235490, 0x2354F0, 0x235690, 0x2356B8, 0x235708, 0x235728},
     0x237E28, 0x2380D0, 0x260018, 0x23603E, 17, 17,
     {0x235728, 0x2334F0, 0x235E48, 0x235ED8, 0x235F48, 0x276C10, 0x276ED0}},
    {"V1.02 Russian", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2439168,
     {0x50450000, 0x4C010500, 0xFAA87337, 0x00000000},
     {0x203420, 0x2036F8, 0x203768, 0x203798, 0x2037F8, 0x203998, 0x2039C0, 0x203A10, 0x203A2C},
     0x205DA8, 0x206050, 0x22CD90, 0x204596, 17, 17,
     {0x203C80, 0x2017F8, 0x2043A0, 0x204430, 0x2044A0, 0x2439E0, 0x243CA0}},
    {"V1.02 German", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2919936,
     {0x50450000, 0x4C010600, 0xFA496137, 0x00000000},
     {0x22DEC8, 0x22E1A0, 0x22E210, 0x22E240, 0x22E2A0, 0x22E440, 0x22E468, 0x22E4B8, 0x22E4D8},
     0x230BD8, 0x230E80, 0x259E90, 0x22EDEE, 17, 17,
     {0x22E4D8, 0x22C2A0, 0x22EBF8, 0x22EC88, 0x22ECF8, 0x270B38, 0x270DF8}},
    {"V1.02b German", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2924544,
     {0x50450000, 0x4C010600, 0xDA925537, 0x00000000},
     {0x22EE28, 0x22F100, 0x22F170, 0x22F1A0, 0x22F200, 0x22F3A0, 0x22F3C8, 0x22F418, 0x22F438},
     0x2319A0, 0x231C48, 0x25ACA8, 0x22FD4E, 17, 17,
     {0x22F438, 0x22D200, 0x22FB58, 0x22FBE8, 0x22FC58, 0x271A10, 0x271CD0}},
    {"V1.05 German", GameEdition::Base,
     "data/binarydata/itemdesc.edt", "data/binarydata/braydesc.edt", 2719775,
     {0x708A2BE3, 0x34EB45B0, 0x34EB45B0, 0x34EB45B0},
     {0x21DF5C, 0x21E234, 0x21E2A4, 0x21E2D0, 0x21E330, 0x21E4D8, 0x21E500, 0x21E54C, 0x21E568},
     0x220A74, 0x220D1C, 0x249BE4, 0x21EE72, 17, 17,
     {0x21E568, 0x21C338, 0x21EC84, 0x21ED10, 0x21ED81, 0x2608B8, 0x260B78}},
    {"UB V1.00", GameEdition::UnfinishedBusiness,
     "data/binarydata/itmdsc25.edt", "", 2940962,
     {0xFFDEACC2, 0xBBBFC291, 0xBBBFC291, 0xBBBFC291},
     {0x23C13C, 0x23C4C8, 0x23C53C, 0x23C570, 0x23C5E0, 0x23C788, 0x23C7B8, 0x23C804, 0x23C820},
     0x23EB78, 0x23EE98, 0x262914, 0x23D162, 20, 17,
     {0x23C820, 0x23A518, 0x23CF58, 0x23CFF4, 0x23D069, 0x28829C, 0x28855C}},
    {"UB V1.01", GameEdition::UnfinishedBusiness,
     "data/binarydata/itmdsc25.edt", "", 2940962,
     {0x7AA7AC3F, 0x3EC6C26C, 0x3EC6C26C, 0x3EC6C26C},
     {0x23C134, 0x23C4C0, 0x23C534, 0x23C568, 0x23C5D8, 0x23C780, 0x23C7B0, 0x23C7FC, 0x23C818},
     0x23EB5C, 0x23EE7C, 0x2628F8, 0x23D15A, 20, 17,
     {0x23C818, 0x23A510, 0x23CF50, 0x23CFEC, 0x23D061, 0x288284, 0x288544}},
    {"UB V1.01 Russian", GameEdition::UnfinishedBusiness,
     "data/binarydata/itmdsc25.edt", "", 2936866,
     {0xAF1A048D, 0xEB7B6ADE, 0xEB7B6ADE, 0xEB7B6ADE},
     {0x23C134, 0x23C4C0, 0x23C534, 0x23C568, 0x23C5D8, 0x23C780, 0x23C7B0, 0x23C7FC, 0x23C818},
     0x23EB5C, 0x23EE7C, 0x261738, 0x23D15A, 20, 17,
     {0x23C818, 0x23A510, 0x23CF50, 0x23CFEC, 0x23D061, 0x286C84, 0x286F44}},
};
inline constexpr int kVersionCount = static_cast<int>(std::size(kVersionCatalogue));
static_assert(kVersionCount == 16, "the 16 known builds");

struct ClassLayout {
  int32_t tableOffset;
  int32_t firstItem;
  // Inclusive, so a class has lastItem - firstItem + 1 records: 118 - 71 + 1 = 48 clips in "V1.12
  // (JA2 Gold)".
  int32_t lastItem;
  int32_t recordSize;
  const char* className;
};

namespace catalogue_detail {

struct ClassShape {
  const char* name;
  int32_t firstItem;
  int32_t lastItem;
  int32_t lastItemUB;  // the "UB" builds cover a few more items
  // Must equal the summed widths of the class's used fields, or slotsTileRecords in the field
  // catalogue fails to compile. For weapons that is 16 one-byte and 5 two-byte fields, 16 + 10 =
  // 26.
  int32_t recordSize;
};

// An item can have records in several classes: "All Items" and "Bobby Ray's" cover 0 to 350, so
// weapon 5 has a record in four tables. The narrower classes leave gaps, such as 121 to 130, whose
// items have records in those two alone.
inline constexpr ClassShape kClassShapes[kItemClassCount] = {
    {"Weapons", 0, 69, 70, 26},
    {"All Items", 0, 350, 350, 20},
    {"Ammo Clips", 71, 118, 120, 3},
    {"Armour", 161, 198, 198, 3},
    {"Explosives", 131, 160, 160, 7},
    {"Bobby Ray's", 0, 350, 350, 2},
    {"Bobby Ray's 2", 0, 69, 70, 2},
};

constexpr std::array<std::array<ClassLayout, kItemClassCount>, kVersionCount> makeClassLayouts() {
  std::array<std::array<ClassLayout, kItemClassCount>, kVersionCount> layouts{};
  for (int v = 0; v < kVersionCount; ++v) {
    for (int c = 0; c < kItemClassCount; ++c) {
      const ClassShape& shape = kClassShapes[c];
      const VersionRecord& version = kVersionCatalogue[v];
      layouts[v][c] = {version.classTables[c], shape.firstItem,
                       version.isUnfinishedBusiness() ? shape.lastItemUB : shape.lastItem,
                       shape.recordSize, shape.name};
    }
  }
  return layouts;
}

}  // namespace catalogue_detail

// kClassLayouts[version][class]
inline constexpr auto kClassLayouts = catalogue_detail::makeClassLayouts();

// ---- Lookups ----

struct TableBounds {
  int32_t start;
  int32_t end;  // one past the last byte
  int32_t entrySize;
  // The Combine2 table in row 0 gives (0x223580 - 0x2233D8) / 8 = 424 / 8 = 53 entries.
  int32_t entryCount() const { return (end - start) / entrySize; }
  // Does no bounds check: entry must be 0 to entryCount() - 1 to stay inside the table.
  int32_t entryOffset(int32_t entry) const { return start + entry * entrySize; }
};

constexpr int32_t chainedEntrySize(ChainedTable table) {
  return table == ChainedTable::Combine2 || table == ChainedTable::Combine3 ? 8 : 4;
}

constexpr TableBounds chainedTableBounds(const VersionRecord& version, ChainedTable table) {
  auto index = static_cast<int>(table);
  // A table ends where the next one begins. The ninth chain value closes ConvertAmmo, so index + 1
  // is valid for all eight tables.
  return {version.chain[index], version.chain[index + 1], chainedEntrySize(table)};
}

constexpr const ClassLayout& classLayout(int version, ItemClass itemClass) {
  // Both arguments index directly, so version must be 0 to 15. The reference points into a static
  // constant and stays valid.
  return kClassLayouts[version][static_cast<int>(itemClass)];
}

// The image offset of item `item`'s record in the class, or nothing when the
// item has no record there.
constexpr std::optional<int32_t> classRecordOffset(int version, ItemClass itemClass, int32_t item) {
  const ClassLayout& layout = classLayout(version, itemClass);
  // Both ends belong to the range. Turning items away before the arithmetic also keeps a huge or
  // negative number from overflowing the product.
  if (item < layout.firstItem || item > layout.lastItem) return std::nullopt;
  // Clip 120 in row 13 gives 0x23CF58 + (120 - 71) * 3 = 0x23CFEB.
  return layout.tableOffset + (item - layout.firstItem) * layout.recordSize;
}

// The bytes that the records of two item classes both cover: in some builds
// the class tables overlap, so two cells of the stats file are the same
// bytes of the executable. One run of bytes at most for each two classes.
struct SharedClassBytes {
  struct Run {
    int32_t begin;
    int32_t end;
  };
  std::array<Run, kItemClassCount * (kItemClassCount - 1) / 2> runs{};
  int count = 0;

  // Whether any of the `width` bytes from `at` on is shared.
  constexpr bool touches(int32_t at, int32_t width) const {
    for (int i = 0; i < count; ++i)
      if (at < runs[static_cast<size_t>(i)].end && runs[static_cast<size_t>(i)].begin < at + width) return true;
    return false;
  }
};

constexpr SharedClassBytes sharedClassBytes(int version) {
  SharedClassBytes shared;
  auto tableEnd = [](const ClassLayout& layout) {
    return layout.tableOffset + (layout.lastItem - layout.firstItem + 1) * layout.recordSize;
  };
  for (int a = 0; a < kItemClassCount; ++a) {
    for (int b = a + 1; b < kItemClassCount; ++b) {
      const ClassLayout& x = classLayout(version, static_cast<ItemClass>(a));
      const ClassLayout& y = classLayout(version, static_cast<ItemClass>(b));
      int32_t begin = x.tableOffset > y.tableOffset ? x.tableOffset : y.tableOffset;
      int32_t end = tableEnd(x) < tableEnd(y) ? tableEnd(x) : tableEnd(y);
      if (begin < end) shared.runs[static_cast<size_t>(shared.count++)] = {begin, end};
    }
  }
  return shared;
}

enum class AmmoNameTable : uint8_t { A, B };
inline constexpr int32_t kAmmoNameRowBytes = 40;   // 20 16-bit characters
inline constexpr int32_t kAmmoNameRoom = 20;       // characters, terminator included

constexpr int32_t ammoNameRowCount(const VersionRecord& version, AmmoNameTable table) {
  return table == AmmoNameTable::A ? version.tableARowCount : version.ammoNameRowCount;
}

// The image offset of row `row` (0 to the table's row count - 1).
constexpr int32_t ammoNameRowOffset(const VersionRecord& version, AmmoNameTable table, int32_t row) {
  int32_t row1 = table == AmmoNameTable::A ? version.ammoNameTableARow1 : version.ammoNameTableBRow1;
  // The stored offset is that of row 1, so row 0 comes out 40 bytes earlier: 0x225B1C - 40 =
  // 0x225AF4 for table B in row 0 of the catalogue.
  return row1 + (row - 1) * kAmmoNameRowBytes;
}

inline constexpr int32_t kSoundCount = 291;
// Also the distance from one string to the next, so text longer than 254 bytes plus its terminator
// would run into the following sound.
inline constexpr int32_t kSoundRoom = 255;  // bytes, terminator included
inline constexpr int32_t kBurstCount = 16;
inline constexpr int32_t kBurstRoom = 30;

constexpr int32_t soundStringOffset(const VersionRecord& version, int32_t n) {
  // n must be 0 to 290 and is not checked. The last string in catalogue row 0 starts at 0x24EC8C +
  // 290 * 255 = 0x260D6A.
  return version.soundStart + n * kSoundRoom;
}
constexpr int32_t burstStringOffset(const VersionRecord& version, int32_t n) {
  // n must be 0 to 15; the last string starts 15 * 30 = 450 bytes after burstStart.
  return version.burstStart + n * kBurstRoom;
}

}  // namespace torvane
