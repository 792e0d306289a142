/*
 * Checks the field table, its walk order, the attachment kinds and the heading line against lists
 * spelled out here, then runs field reads and writes on byte images as large as a build's
 * executable. Several image tests share a pattern: fill an image, write through writeField, then
 * compare the whole image with a copy holding just the expected change. Positions come from the
 * class layouts in the version catalogue, while item ranges and stored bytes are given here.
 */
#include "image/field_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace torvane {
namespace {

TEST(ColumnHeadings, HoldSixtyNineTabsAndEndWithTheLastKind) {
  std::string line = columnHeadings();
  // 70 headings need 69 separators: 5 inside the fixed part, 56 before the fields and 8 before the
  // attachment kinds.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 69);
  EXPECT_TRUE(line.starts_with("Offset\tShort Name\tLong Name\tDescription\tBobby Ray's Name\t"
                               "Bobby Ray's Description\tClass1\t"));
  EXPECT_TRUE(line.ends_with("\tRod & Spring?\tBarrel Extender?"));
}

// Every used slot in walk order: class, slot, offset in the record, type code
// and column name.
struct ExpectedSlot {
  int itemClass;
  int slot;
  int offset;
  int typeCode;
  const char* name;
};

// A slot number is not an offset: the two agree up to the first 16-bit field and then differ by
// one, as with weapon slot 17 at offset 18. The empty slots 18, 20 and 22 keep that gap from
// growing across the 16-bit sounds.
constexpr ExpectedSlot kExpectedSlots[] = {
    {0, 0, 0, 1, "Class1"},
    {0, 1, 1, 1, "Class2"},
    {0, 2, 2, 1, "Ammo Type"},
    {0, 3, 3, 1, "Draw Cost"},
    {0, 4, 4, 1, "Fire Rate"},
    {0, 5, 5, 1, "Burst Size"},
    {0, 6, 6, 1, "Burst Pen"},
    {0, 7, 7, 1, "Velocity"},
    {0, 8, 8, 1, "Damage"},
    {0, 9, 9, 1, "Prestige"},
    {0, 10, 10, 1, "Unknown"},
    {0, 11, 11, 1, "Clip Size"},
    {0, 12, 12, 2, "Range"},
    {0, 13, 14, 1, "Unknown"},
    {0, 14, 15, 1, "Unknown"},
    {0, 15, 16, 1, "Loudness"},
    {0, 16, 17, 1, "Unknown"},
    {0, 17, 18, 2, "Fire Sound"},
    {0, 19, 20, 2, "Burst Sound (Unused)"},
    {0, 21, 22, 2, "Reload Sound 1"},
    {0, 23, 24, 2, "Reload Sound 2"},
    {1, 0, 0, 1, "Attack Type"},
    {1, 1, 1, 1, "Usage"},
    {1, 2, 2, 1, "Unknown"},
    {1, 3, 3, 1, "Unknown"},
    {1, 4, 4, 1, "Special Offset"},
    {1, 5, 5, 1, "Cursor Type"},
    {1, 6, 6, 1, "Unknown"},
    {1, 7, 7, 1, "Graphic1"},
    {1, 8, 8, 1, "Graphic2"},
    {1, 9, 9, 1, "Weight"},
    {1, 10, 10, 1, "Size"},
    {1, 11, 11, 1, "Unknown"},
    {1, 12, 12, 2, "Price"},
    {1, 13, 14, 1, "Progress"},
    {1, 14, 15, 255, "Durability"},
    {1, 15, 16, 255, "Repair"},
    {1, 16, 17, 1, "Unknown"},
    {1, 17, 18, 1, "Hands"},
    {1, 18, 19, 1, "Availability"},
    {2, 0, 0, 1, "Clip Type"},
    {2, 1, 1, 1, "Clip Size"},
    {2, 2, 2, 1, "Clip Kind"},
    {3, 0, 0, 1, "Armour Type"},
    {3, 1, 1, 1, "Armour Strength"},
    {3, 2, 2, 1, "Armour Durabilty"},
    {4, 0, 0, 1, "Exp Type"},
    {4, 1, 1, 1, "Exp Damage"},
    {4, 2, 2, 1, "Exp Breath"},
    {4, 3, 3, 1, "Exp Radius"},
    {4, 4, 4, 1, "Unknown (Sound?)"},
    {4, 5, 5, 1, "Stability"},
    {4, 6, 6, 1, "Animation"},
    {5, 0, 0, 1, "Bobby Ray's Stock"},
    {5, 1, 1, 1, "BR's Used Stock"},
    {6, 0, 0, 254, "BR's Fire Rate"},
};
// The array takes its length from its rows, so a row lost or doubled by mistake stops the build.
// By class the sum is 21 + 19 + 3 + 3 + 7 + 2 + 1 = 56.
static_assert(std::size(kExpectedSlots) == 56);

struct ExpectedKind {
  int itemNumber;
  const char* name;
};
constexpr ExpectedKind kExpectedKinds[] = {
    {207, "Silencer"}, {241, "Laser Scope"}, {208, "Sniper Scope"}, {209, "Bipod"},
    {50, "Talon"},     {244, "Duckbill"},    {307, "Rod & Spring"}, {310, "Barrel Extender"},
};

TEST(FieldCatalogue, WalkVisitsEveryUsedSlotInClassAndSlotOrder) {
  // Stops the test on a length mismatch, since the loop uses one index for both arrays.
  ASSERT_EQ(kFieldWalk.size(), std::size(kExpectedSlots));
  for (size_t i = 0; i < kFieldWalk.size(); ++i) {
    const ExpectedSlot& expected = kExpectedSlots[i];
    SCOPED_TRACE(::testing::Message() << "column " << i << " " << expected.name);
    EXPECT_EQ(static_cast<int>(kFieldWalk[i].itemClass), expected.itemClass);
    EXPECT_EQ(kFieldWalk[i].slot, expected.slot);
    const FieldSlot& slot = kFieldWalk[i].fieldSlot();
    EXPECT_EQ(slot.offset, expected.offset);
    EXPECT_EQ(static_cast<int>(slot.type), expected.typeCode);
    EXPECT_STREQ(slot.columnName, expected.name);
  }
  // Slots missing from the walk are empty: no type, offset 0, no name.
  for (int c = 0; c < kItemClassCount; ++c) {
    // The two loops cover 7 * 30 = 210 slots; the 56 listed ones are skipped, which leaves 154
    // that must be empty.
    for (int s = 0; s < kSlotsPerClass; ++s) {
      bool listed = std::any_of(std::begin(kExpectedSlots), std::end(kExpectedSlots),
                                [&](const ExpectedSlot& e) { return e.itemClass == c && e.slot == s; });
      if (listed) continue;
      SCOPED_TRACE(::testing::Message() << "class " << c << " slot " << s);
      EXPECT_EQ(kFieldSlots[c][s].type, FieldType::None);
      EXPECT_EQ(kFieldSlots[c][s].offset, 0);
      EXPECT_STREQ(kFieldSlots[c][s].columnName, "");
    }
  }
}

TEST(FieldCatalogue, TypeCodesGiveWidthAndSign) {
  EXPECT_EQ(fieldWidth(FieldType::None), 0);
  EXPECT_EQ(fieldWidth(FieldType::Unsigned8), 1);
  EXPECT_EQ(fieldWidth(FieldType::Unsigned16), 2);
  // Read as a signed byte, code 255 becomes -1, so one byte and signed, and 254 becomes -2, so two
  // bytes and signed.
  EXPECT_EQ(fieldWidth(FieldType::Signed8), 1);
  EXPECT_EQ(fieldWidth(FieldType::Signed16), 2);
  EXPECT_FALSE(fieldIsSigned(FieldType::Unsigned8));
  EXPECT_FALSE(fieldIsSigned(FieldType::Unsigned16));
  EXPECT_TRUE(fieldIsSigned(FieldType::Signed8));
  EXPECT_TRUE(fieldIsSigned(FieldType::Signed16));
}

TEST(AttachmentKinds, StandInKindOrderAndAreFoundByItemNumber) {
  ASSERT_EQ(std::size(kAttachmentKinds), std::size(kExpectedKinds));
  for (int k = 0; k < kAttachmentKindCount; ++k) {
    SCOPED_TRACE(kExpectedKinds[k].name);
    EXPECT_EQ(kAttachmentKinds[k].itemNumber, kExpectedKinds[k].itemNumber);
    EXPECT_STREQ(kAttachmentKinds[k].name, kExpectedKinds[k].name);
    EXPECT_EQ(attachmentKindOf(kExpectedKinds[k].itemNumber), k);
  }
  // 49, 206, 210 and 311 sit next to real kinds. 207 + 65536 has the same low 16 bits as 207, so
  // it would pass for the Silencer if the argument were cut to itemNumber's 16-bit type before the
  // comparison.
  for (int notAKind : {0, 49, 206, 210, 311, 207 + 65536, -207}) {
    EXPECT_EQ(attachmentKindOf(notAKind), std::nullopt) << notAKind;
  }
}

TEST(ColumnHeadings, AreTheFixedHeadingsThenEveryFieldThenEveryKind) {
  std::string expected =
      "Offset\tShort Name\tLong Name\tDescription\tBobby Ray's Name\tBobby Ray's Description";
  for (const ExpectedSlot& slot : kExpectedSlots) expected += std::string("\t") + slot.name;
  for (const ExpectedKind& kind : kExpectedKinds) expected += std::string("\t") + kind.name + "?";
  EXPECT_EQ(columnHeadings(), expected);
}

// Does no range check and accepts empty slots, which the walk leaves out, so tests can aim at
// them. The cast is required because braces refuse to narrow an int variable to int8_t.
FieldRef field(ItemClass itemClass, int slot) { return {itemClass, static_cast<int8_t>(slot)}; }

// These are row numbers in kVersionCatalogue, so inserting a row above one of them would point the
// tests at another build.
constexpr int kGold = 0;  // "V1.12 (JA2 Gold)"
constexpr int kUb = 13;   // "UB V1.00"
// None of the values written by these tests has a byte of 0xA5, so a changed byte cannot be
// mistaken for an untouched one.
constexpr uint8_t kBackground = 0xA5;

// A build's image filled with one byte value, so any stray write shows.
class FieldAccess : public ::testing::Test {
 protected:
  // Each call returns a new vector of the build's full file size, so image offsets work directly
  // as indexes and one case cannot see another's writes.
  std::vector<uint8_t> imageOf(int version) {
    return std::vector<uint8_t>(static_cast<size_t>(kVersionCatalogue[version].fileSize),
                                kBackground);
  }
};

struct CutCase {
  const char* what;
  ItemClass itemClass;
  int slot;
  int32_t item;
  int32_t written;
  std::vector<uint8_t> stored;  // the field's bytes afterwards, low byte first
  int32_t readBack;
};

TEST_F(FieldAccess, WriteCutsToTheFieldWidthAndReadAppliesTheSign) {
  // 300 is 256 + 44, so one byte keeps 44. 70000 is 65536 + 4464, kept as 0x1170 with 0x70 first.
  // 40000 is 0x9C40 with its top bit set, so the signed field reads 40000 - 65536 = -25536. -129
  // has the low byte 0x7F and comes back as 127.
  const CutCase cases[] = {
      {"Damage 300", ItemClass::Weapons, 8, 5, 300, {44}, 44},
      {"Damage -1", ItemClass::Weapons, 8, 5, -1, {255}, 255},
      {"Durability -1", ItemClass::AllItems, 14, 5, -1, {255}, -1},
      {"Durability 200", ItemClass::AllItems, 14, 5, 200, {200}, -56},
      {"Durability -129", ItemClass::AllItems, 14, 5, -129, {0x7F}, 127},
      {"Price 70000", ItemClass::AllItems, 12, 5, 70000, {0x70, 0x11}, 4464},
      {"Price -1", ItemClass::AllItems, 12, 5, -1, {0xFF, 0xFF}, 65535},
      {"BR's Fire Rate 40000", ItemClass::BobbyRays2, 0, 5, 40000, {0x40, 0x9C}, -25536},
      {"BR's Fire Rate -2", ItemClass::BobbyRays2, 0, 5, -2, {0xFE, 0xFF}, -2},
      {"Range 0x1234", ItemClass::Weapons, 12, 69, 0x1234, {0x34, 0x12}, 0x1234},
      {"Fire Sound 65536 + 7", ItemClass::Weapons, 17, 0, 65543, {7, 0}, 7},
      {"Armour Durabilty 256", ItemClass::Armour, 2, 198, 256, {0}, 0},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = imageOf(kGold);
    const std::vector<uint8_t> before = image;
    FieldRef ref = field(c.itemClass, c.slot);
    const ClassLayout& layout = classLayout(kGold, c.itemClass);
    // Works out the position without classRecordOffset, as a second opinion. For "Damage 300" it
    // is 0x223610 + 5 * 26 + 8 = 0x22369A.
    int64_t at = layout.tableOffset + int64_t{c.item - layout.firstItem} * layout.recordSize +
                 ref.fieldSlot().offset;
    EXPECT_EQ(fieldPosition(kGold, ref, c.item), at);

    ASSERT_TRUE(writeField(image, kGold, ref, c.item, c.written));
    // The copy receives the stored bytes alone, so comparing whole images below catches a write
    // that is too wide or lands elsewhere.
    std::vector<uint8_t> expected = before;
    for (size_t b = 0; b < c.stored.size(); ++b) {
      EXPECT_EQ(image[static_cast<size_t>(at) + b], c.stored[b]) << "byte " << b;
      expected[static_cast<size_t>(at) + b] = c.stored[b];
    }
    EXPECT_TRUE(image == expected) << "a byte outside the field changed";
    EXPECT_EQ(readField(image, kGold, ref, c.item), c.readBack);
  }
}

// Writing all-ones into each 16-bit weapon field touches exactly its two bytes:
// "Range" covers 12 and 13, so slot 13 starts at 14; the sounds lie at 18 to 25.
TEST_F(FieldAccess, SixteenBitWeaponFieldsCoverTheirTwoBytesOnly) {
  struct Wide {
    int slot;
    int offset;
  };
  constexpr Wide wide[] = {{12, 12}, {17, 18}, {19, 20}, {21, 22}, {23, 24}};
  // Item 3 lies inside the weapon range 0 to 69, so the result can be dereferenced: 0x223610 + 3 *
  // 26 = 0x22365E.
  const int64_t record = *classRecordOffset(kGold, ItemClass::Weapons, 3);
  for (Wide w : wide) {
    SCOPED_TRACE(::testing::Message() << "slot " << w.slot);
    std::vector<uint8_t> image(static_cast<size_t>(kVersionCatalogue[kGold].fileSize), 0);
    std::vector<uint8_t> expected = image;
    expected[static_cast<size_t>(record + w.offset)] = 0xFF;
    expected[static_cast<size_t>(record + w.offset + 1)] = 0xFF;
    ASSERT_TRUE(writeField(image, kGold, field(ItemClass::Weapons, w.slot), 3, 0xFFFF));
    EXPECT_TRUE(image == expected);
  }
  // Now the neighbour: writing slot 13 at offset 14 must leave both bytes of "Range" at 0xA5,
  // which read together as 0xA5A5.
  std::vector<uint8_t> image = imageOf(kGold);
  ASSERT_TRUE(writeField(image, kGold, field(ItemClass::Weapons, 13), 3, 9));
  EXPECT_EQ(image[static_cast<size_t>(record + 14)], 9);
  EXPECT_EQ(readField(image, kGold, field(ItemClass::Weapons, 12), 3), 0xA5A5);
}

TEST_F(FieldAccess, AnEmptySlotIsNeverWritten) {
  std::vector<uint8_t> image = imageOf(kGold);
  const std::vector<uint8_t> before = image;
  for (int slot : {18, 20, 22, 24, 29}) {
    FieldRef empty = field(ItemClass::Weapons, slot);
    EXPECT_FALSE(writeField(image, kGold, empty, 3, 0x1234)) << slot;
    EXPECT_EQ(readField(image, kGold, empty, 3), std::nullopt) << slot;
  }
  // This class lists one slot, so slot 1 is empty through default values rather than through
  // kEmpty.
  EXPECT_FALSE(writeField(image, kGold, field(ItemClass::BobbyRays2, 1), 3, 0x1234));
  EXPECT_TRUE(image == before);
}

// Which classes hold a record of an item; every other class's fields are
// absent for it: nothing is read and nothing written.
struct Membership {
  int version;
  int32_t item;
  std::vector<ItemClass> classes;
  bool attachmentColumns;
};

TEST_F(FieldAccess, ItemsOutsideAClassRangeHaveNoFieldsThere) {
  using C = ItemClass;
  // The items sit on both sides of range ends. Gold weapons stop at 69 and its clips run from 71
  // to 118, so item 70 is in neither; the UB build has weapon 70 and clips up to 120. Item 351 is
  // one past the last item.
  const Membership cases[] = {
      {kGold, 0, {C::Weapons, C::AllItems, C::BobbyRays, C::BobbyRays2}, true},
      {kGold, 69, {C::Weapons, C::AllItems, C::BobbyRays, C::BobbyRays2}, true},
      {kGold, 70, {C::AllItems, C::BobbyRays}, false},
      {kUb, 70, {C::Weapons, C::AllItems, C::BobbyRays, C::BobbyRays2}, true},
      {kUb, 71, {C::AllItems, C::AmmoClips, C::BobbyRays}, false},
      {kGold, 118, {C::AllItems, C::AmmoClips, C::BobbyRays}, false},
      {kGold, 119, {C::AllItems, C::BobbyRays}, false},
      {kUb, 119, {C::AllItems, C::AmmoClips, C::BobbyRays}, false},
      {kGold, 120, {C::AllItems, C::BobbyRays}, false},
      {kUb, 120, {C::AllItems, C::AmmoClips, C::BobbyRays}, false},
      {kUb, 121, {C::AllItems, C::BobbyRays}, false},
      {kGold, 130, {C::AllItems, C::BobbyRays}, false},
      {kGold, 131, {C::AllItems, C::Explosives, C::BobbyRays}, false},
      {kGold, 160, {C::AllItems, C::Explosives, C::BobbyRays}, false},
      {kGold, 161, {C::AllItems, C::Armour, C::BobbyRays}, false},
      {kGold, 198, {C::AllItems, C::Armour, C::BobbyRays}, false},
      {kGold, 199, {C::AllItems, C::BobbyRays}, false},
      {kGold, 350, {C::AllItems, C::BobbyRays}, false},
      {kUb, 350, {C::AllItems, C::BobbyRays}, false},
      {kGold, 351, {}, false},
  };
  for (const Membership& m : cases) {
    SCOPED_TRACE(::testing::Message() << kVersionCatalogue[m.version].label << " item " << m.item);
    std::vector<uint8_t> image = imageOf(m.version);
    const std::vector<uint8_t> before = image;
    for (FieldRef ref : kFieldWalk) {
      bool present = std::find(m.classes.begin(), m.classes.end(), ref.itemClass) != m.classes.end();
      SCOPED_TRACE(ref.fieldSlot().columnName);
      EXPECT_EQ(fieldPosition(m.version, ref, m.item).has_value(), present);
      EXPECT_EQ(readField(image, m.version, ref, m.item).has_value(), present);
      if (!present) {
        // 1 differs from the background byte, so a write that happened despite a false result
        // would show in the comparison after the loop. Present fields are only read, which keeps
        // that comparison valid.
        EXPECT_FALSE(writeField(image, m.version, ref, m.item, 1));
      }
    }
    EXPECT_TRUE(image == before);
    EXPECT_EQ(hasAttachmentColumns(m.version, m.item), m.attachmentColumns);
  }
}

// In "V1.12 (JA2 Gold)" the "Ammo Clips" table runs into "Armour": clip 117's
// last byte is armour 161's first, clip 118 covers 161's last two bytes and
// 162's first. Whatever is written last stays.
TEST_F(FieldAccess, OverlappingRecordsShareTheirBytesInGold) {
  std::vector<uint8_t> image = imageOf(kGold);
  // Clip 118 starts at 0x223D2C + 47 * 3 = 0x223DB9, one byte into armour 161, which starts at
  // 0x223DB8.
  ASSERT_TRUE(writeField(image, kGold, field(ItemClass::AmmoClips, 0), 118, 11));
  ASSERT_TRUE(writeField(image, kGold, field(ItemClass::AmmoClips, 1), 118, 12));
  ASSERT_TRUE(writeField(image, kGold, field(ItemClass::AmmoClips, 2), 118, 13));
  ASSERT_TRUE(writeField(image, kGold, field(ItemClass::AmmoClips, 2), 117, 10));
  EXPECT_EQ(readField(image, kGold, field(ItemClass::Armour, 0), 161), 10);
  EXPECT_EQ(readField(image, kGold, field(ItemClass::Armour, 1), 161), 11);
  EXPECT_EQ(readField(image, kGold, field(ItemClass::Armour, 2), 161), 12);
  EXPECT_EQ(readField(image, kGold, field(ItemClass::Armour, 0), 162), 13);

  // 0x223DBA is the last byte of armour 161 and the middle byte of clip 118, so 99 replaces the 12
  // written before.
  ASSERT_TRUE(writeField(image, kGold, field(ItemClass::Armour, 2), 161, 99));
  EXPECT_EQ(readField(image, kGold, field(ItemClass::AmmoClips, 1), 118), 99);

  // Armour 198's last byte is explosive 131's first.
  ASSERT_TRUE(writeField(image, kGold, field(ItemClass::Explosives, 0), 131, 77));
  // Armour 198 starts at 0x223DB8 + 37 * 3 = 0x223E27, so its third byte is 0x223E29, where the
  // explosives table begins.
  EXPECT_EQ(readField(image, kGold, field(ItemClass::Armour, 2), 198), 77);
}

}  // namespace
}  // namespace torvane
