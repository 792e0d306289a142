// What a record of each item class holds: 30 field slots per class, each with
// its offset in the record, its storage and its column heading, plus the eight
// attachment items whose per-weapon flags close every item row. The dump, the
// patch reader and the heading line all walk these in one order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "image/version_catalogue.h"

namespace torvane {

// Read as a signed byte, a code's magnitude is the width and its sign the signedness.
enum class FieldType : uint8_t {
  None = 0,
  Unsigned8 = 1,
  Unsigned16 = 2,
  Signed8 = 255,
  Signed16 = 254,
};

struct FieldSlot {
  int16_t offset;
  FieldType type;
  const char* columnName = "";  // also for the slots a class row leaves out
};

inline constexpr int kSlotsPerClass = 30;
inline constexpr int kUsedSlotCount = 56;

namespace field_detail {
inline constexpr FieldType U8 = FieldType::Unsigned8;
inline constexpr FieldType U16 = FieldType::Unsigned16;
inline constexpr FieldType S8 = FieldType::Signed8;
inline constexpr FieldType S16 = FieldType::Signed16;
inline constexpr FieldSlot kEmpty = {0, FieldType::None, ""};
}  // namespace field_detail

// kFieldSlots[class][slot]; slots not listed are empty.
inline constexpr FieldSlot kFieldSlots[kItemClassCount][kSlotsPerClass] = {
    // "Weapons": slots 18, 20, 22 and 24 to 29 are empty.
    {{0, field_detail::U8, "Class1"},
     {1, field_detail::U8, "Class2"},
     {2, field_detail::U8, "Ammo Type"},
     {3, field_detail::U8, "Draw Cost"},
     {4, field_detail::U8, "Fire Rate"},
     {5, field_detail::U8, "Burst Size"},
     {6, field_detail::U8, "Burst Pen"},
     {7, field_detail::U8, "Velocity"},
     {8, field_detail::U8, "Damage"},
     {9, field_detail::U8, "Prestige"},
     {10, field_detail::U8, "Unknown"},
     {11, field_detail::U8, "Clip Size"},
     {12, field_detail::U16, "Range"},
     {14, field_detail::U8, "Unknown"},
     {15, field_detail::U8, "Unknown"},
     {16, field_detail::U8, "Loudness"},
     {17, field_detail::U8, "Unknown"},
     {18, field_detail::U16, "Fire Sound"},
     field_detail::kEmpty,
     {20, field_detail::U16, "Burst Sound (Unused)"},
     field_detail::kEmpty,
     {22, field_detail::U16, "Reload Sound 1"},
     field_detail::kEmpty,
     {24, field_detail::U16, "Reload Sound 2"}},
    // "All Items"
    {{0, field_detail::U8, "Attack Type"},
     {1, field_detail::U8, "Usage"},
     {2, field_detail::U8, "Unknown"},
     {3, field_detail::U8, "Unknown"},
     {4, field_detail::U8, "Special Offset"},
     {5, field_detail::U8, "Cursor Type"},
     {6, field_detail::U8, "Unknown"},
     {7, field_detail::U8, "Graphic1"},
     {8, field_detail::U8, "Graphic2"},
     {9, field_detail::U8, "Weight"},
     {10, field_detail::U8, "Size"},
     {11, field_detail::U8, "Unknown"},
     {12, field_detail::U16, "Price"},
     {14, field_detail::U8, "Progress"},
     {15, field_detail::S8, "Durability"},
     {16, field_detail::S8, "Repair"},
     {17, field_detail::U8, "Unknown"},
     {18, field_detail::U8, "Hands"},
     {19, field_detail::U8, "Availability"}},
    // "Ammo Clips"
    {{0, field_detail::U8, "Clip Type"},
     {1, field_detail::U8, "Clip Size"},
     {2, field_detail::U8, "Clip Kind"}},
    // "Armour"
    {{0, field_detail::U8, "Armour Type"},
     {1, field_detail::U8, "Armour Strength"},
     {2, field_detail::U8, "Armour Durabilty"}},
    // "Explosives"
    {{0, field_detail::U8, "Exp Type"},
     {1, field_detail::U8, "Exp Damage"},
     {2, field_detail::U8, "Exp Breath"},
     {3, field_detail::U8, "Exp Radius"},
     {4, field_detail::U8, "Unknown (Sound?)"},
     {5, field_detail::U8, "Stability"},
     {6, field_detail::U8, "Animation"}},
    // "Bobby Ray's"
    {{0, field_detail::U8, "Bobby Ray's Stock"},
     {1, field_detail::U8, "BR's Used Stock"}},
    // "Bobby Ray's 2"
    {{0, field_detail::S16, "BR's Fire Rate"}},
};

constexpr int fieldWidth(FieldType type) {
  return type == FieldType::None ? 0 : (static_cast<int8_t>(type) < 0 ? -static_cast<int8_t>(type)
                                                                       : static_cast<int8_t>(type));
}
constexpr bool fieldIsSigned(FieldType type) { return static_cast<int8_t>(type) < 0; }

// One used slot, as visited by the field walk.
struct FieldRef {
  ItemClass itemClass;
  int8_t slot;
  const FieldSlot& fieldSlot() const { return kFieldSlots[static_cast<int>(itemClass)][slot]; }
};

namespace field_detail {
constexpr int countUsedSlots() {
  int count = 0;
  for (const auto& slots : kFieldSlots)
    for (const FieldSlot& slot : slots) count += slot.type != FieldType::None;
  return count;
}
static_assert(countUsedSlots() == kUsedSlotCount);

constexpr std::array<FieldRef, kUsedSlotCount> makeFieldWalk() {
  std::array<FieldRef, kUsedSlotCount> walk{};
  int next = 0;
  for (int c = 0; c < kItemClassCount; ++c)
    for (int s = 0; s < kSlotsPerClass; ++s)
      if (kFieldSlots[c][s].type != FieldType::None)
        walk[next++] = {static_cast<ItemClass>(c), static_cast<int8_t>(s)};
  return walk;
}

// The used slots of each class cover every byte of its record exactly once.
constexpr bool slotsTileRecords() {
  for (int c = 0; c < kItemClassCount; ++c) {
    int covered = 0;
    for (const FieldSlot& slot : kFieldSlots[c]) {
      if (slot.type == FieldType::None) continue;
      if (slot.offset != covered) return false;
      covered += fieldWidth(slot.type);
    }
    if (covered != catalogue_detail::kClassShapes[c].recordSize) return false;
  }
  return true;
}
static_assert(slotsTileRecords());
}  // namespace field_detail

// Classes 0 to 6, slots 0 to 29, used slots only: the column order of an item row.
inline constexpr std::array<FieldRef, kUsedSlotCount> kFieldWalk = field_detail::makeFieldWalk();

struct AttachmentKind {
  int16_t itemNumber;
  const char* name;
};

inline constexpr int kAttachmentKindCount = 8;
inline constexpr AttachmentKind kAttachmentKinds[kAttachmentKindCount] = {
    {207, "Silencer"}, {241, "Laser Scope"}, {208, "Sniper Scope"}, {209, "Bipod"},
    {50, "Talon"},     {244, "Duckbill"},    {307, "Rod & Spring"}, {310, "Barrel Extender"},
};

// The kind whose item number is `attachmentItem`, or nothing.
constexpr std::optional<int> attachmentKindOf(int32_t attachmentItem) {
  for (int k = 0; k < kAttachmentKindCount; ++k)
    if (kAttachmentKinds[k].itemNumber == attachmentItem) return k;
  return std::nullopt;
}

// Items up to the last "Weapons" item carry attachment columns.
constexpr bool hasAttachmentColumns(int version, int32_t item) {
  return item <= classLayout(version, ItemClass::Weapons).lastItem;
}

// The six fixed headings, then every used slot and attachment kind.
inline constexpr const char kFixedHeadings[] =
    "Offset\tShort Name\tLong Name\tDescription\tBobby Ray's Name\tBobby Ray's Description";
inline constexpr int kFixedHeadingCount = 6;
inline constexpr int kHeadingCount = kFixedHeadingCount + kUsedSlotCount + kAttachmentKindCount;
static_assert(kHeadingCount == 70);

// The heading line of the current layout: 70 headings, 69 tabs, no line end.
std::string columnHeadings();

// A field's value by its type at image offset `at`, for a reader that found
// the item's record itself; 0 for an empty slot.
inline int32_t readFieldAt(ConstBytes image, FieldType type, int64_t at) {
  switch (type) {
    case FieldType::Unsigned8: return loadU8(image, at);
    case FieldType::Unsigned16: return loadU16(image, at);
    case FieldType::Signed8: return static_cast<int8_t>(loadU8(image, at));
    case FieldType::Signed16: return static_cast<int16_t>(loadU16(image, at));
    case FieldType::None: break;
  }
  return 0;
}

// What a field of the type holds, and a read gives back, once `value` was
// written into it: its low 8 or 16 bits, signed or not; 0 for an empty slot.
constexpr int32_t storedFieldValue(FieldType type, int32_t value) {
  auto bits = static_cast<uint32_t>(value);
  switch (type) {
    case FieldType::Unsigned8: return static_cast<int32_t>(bits & 0xFF);
    case FieldType::Unsigned16: return static_cast<int32_t>(bits & 0xFFFF);
    case FieldType::Signed8: return static_cast<int8_t>(bits & 0xFF);
    case FieldType::Signed16: return static_cast<int16_t>(bits & 0xFFFF);
    case FieldType::None: break;
  }
  return 0;
}

// Stores the value's low 8 or 16 bits at image offset `at`; an empty slot
// stores nothing.
inline void writeFieldAt(Bytes image, FieldType type, int64_t at, int32_t value) {
  auto bits = static_cast<uint32_t>(value);
  int width = fieldWidth(type);
  if (width == 1)
    storeU8(image, at, static_cast<uint8_t>(bits));
  else if (width == 2)
    storeU16(image, at, static_cast<uint16_t>(bits));
}

// Image offset of a field of an item, or nothing when the item has no record
// in the field's class.
std::optional<int32_t> fieldPosition(int version, FieldRef field, int32_t item);

// The value of a field by its type, or nothing when the item has no record.
std::optional<int32_t> readField(ConstBytes image, int version, FieldRef field, int32_t item);

// Stores the value's low 8 or 16 bits. Returns false (and writes nothing) when
// the item has no record in the field's class or the slot is empty.
bool writeField(Bytes image, int version, FieldRef field, int32_t item, int32_t value);

}  // namespace torvane
