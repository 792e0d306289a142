#include "support/synthetic_game.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <system_error>

#include "base/bytes.h"
#include "descriptions/description_tables.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"

namespace torvane::testing {

namespace {

// splitmix64: cheap, and every seed gives a well-mixed stream.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // The state moves on by an odd constant, so it passes through all 2^64 values before repeating,
  // and the shifts and multiplications scramble a copy of it. Any extra or missing call shifts
  // every later value of the same stream.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The bound must not be 0, since it is the divisor. below(94) gives 0 to 93.
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }
  // below(255) gives 0 to 254, so adding 1 covers 1 to 255 and leaves out 0.
  uint8_t nonZeroByte() { return static_cast<uint8_t>(1 + below(255)); }
  uint16_t word() { return static_cast<uint16_t>(next()); }

 private:
  uint64_t state_;
};

// Each file gets its own stream, so adding content to one leaves the others alone.
uint64_t streamSeed(uint32_t seed, uint64_t file) { return seed * 0x100000001B3ull ^ file << 40; }

// The invented game behind every build: what a table holds comes from a
// stream of its own record, entry or string table, never from where the build
// keeps it, so the items, entries and strings that builds share hold the same
// values in each. Only the noise between the tables is the build's own.
constexpr uint64_t kClassRecordStreams = 0x1000;  // + class * 0x400 + item
// The label ranges must stay apart, or two kinds of content would share a stream. The 0x3000
// labels from 0x1000 up to here hold twelve classes of 0x400 items. streamSeed shifts a label left
// by 40, so labels must also stay below 2^24 to keep all their bits.
constexpr uint64_t kChainedEntryStreams = 0x4000;  // + table * 0x1000 + entry
constexpr uint64_t kAttachmentStreams = 0x10000;   // + weapon
// Offset 1 is Sound, 2 is Burst, 3 is ammunition name table A and 4 is table B.
constexpr uint64_t kStringTableStreams = 0x20000;  // + table
constexpr uint64_t kUnusableAttachmentStreams = 0x30000;  // + version
// About one weapon in five takes a given kind: some 110 pairs, well within
// the smallest table's 182 entries.
constexpr uint32_t kAttachmentOdds = 5;

// Random words copied in whole: the largest build is 4.2 MB and tests make
// many, in debug builds too. Byte order is the host's, which only makes the
// noise differ between hosts, never the placed content.
void fillRandom(std::span<uint8_t> bytes, Rng& rng) {
  size_t i = 0;
  // memcpy spares the buffer any alignment demand. A size that is no multiple of 8 ends in the
  // loop below, which spends a whole draw per byte: 19 bytes take two draws here and three there.
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t value = rng.next();
    std::memcpy(&bytes[i], &value, 8);
  }
  for (; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(rng.next());
}

template <size_t N>
bool listed(const int (&list)[N], int value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// ---- Text ----

// A byte that every reader of the stats file and a Windows-1252 spreadsheet
// keep as it is: printable ASCII but the double quote, now and then one of
// 0xA0-0xFF.
char safeTextByte(Rng& rng) {
  // 0x60 values from 0xA0 up reach exactly 0xFF, and one character in sixteen on average comes
  // from there.
  if (rng.below(16) == 0) return static_cast<char>(0xA0 + rng.below(0x60));
  // The 94 draws cover 0x20 to 0x7D, and the next line moves those from the double quote up by one
  // to skip it. Draw 1 stays '!', draw 2 turns from '"' into '#', and draw 93 turns from '}' into
  // '~'.
  auto c = static_cast<char>(0x20 + rng.below(94));
  return c >= '"' ? static_cast<char>(c + 1) : c;
}

// Starts with a letter, so a spreadsheet takes it for neither number nor formula.
std::string randomText(Rng& rng, int length) {
  // A length of 0 gives an empty string and takes no draws.
  std::string text;
  for (int i = 0; i < length; ++i)
    text += i == 0 ? static_cast<char>('A' + rng.below(26)) : safeTextByte(rng);
  return text;
}

std::string separatorText(int room) {
  std::string text = "Tab\tquote\" CR\rLF\nCRLF\r\n\"\"end";
  // The text has 28 characters. It is cut to room - 1 so that the terminator still fits, and the
  // min keeps resize from padding it with zeros in a larger room.
  text.resize(std::min(text.size(), static_cast<size_t>(room - 1)));
  return text;
}

// What goes into one string slot, and whether a terminator follows.
struct SlotText {
  std::string text;
  // When false, the text must fill the room exactly, because the store functions then write
  // nothing after it.
  bool terminated = true;
};

// The shared rule of every string table: slot 0 empty, slot 1 full-length,
// the hostile slots when asked for, else what `ordinary` makes.
template <typename Ordinary>
SlotText slotText(int slot, int room, bool unterminated, bool separators, Rng& rng,
                  Ordinary ordinary) {
  // The order of these checks is the priority: slots 0 and 1 keep their roles whatever the options
  // ask, and an unterminated slot wins over a separator slot. The cases take different numbers of
  // draws, so switching an option on can also change the later strings of the same stream.
  if (slot == kEmptyStringSlot) return {};
  if (slot == kFullStringSlot) return {randomText(rng, room - 1)};
  // One character more than the full-length slot, taking the place of its terminator.
  if (unterminated) return {randomText(rng, room), false};
  if (separators) return {separatorText(room)};
  return {ordinary()};
}

// ---- Invented item names, for the demo ----

struct NameFamily {
  int firstItem;  // the family names items from here up to the next family
  const char* const* adjectives;
  int adjectiveCount;
  const char* const* nouns;
  int nounCount;
};

constexpr const char* kWeaponAdjectives[] = {"Rusted",  "Compact", "Heavy",  "Scoped",
                                             "Sawn-off", "Service", "Hunting", "Folding",
                                             "Trench",  "Nickel",  "Marksman", "Veteran"};
constexpr const char* kWeaponNouns[] = {"Carbine", "Revolver", "Pistol",     "Rifle",
                                        "Shotgun", "SMG",      "Autopistol", "Battle Rifle",
                                        "LMG",     "Derringer"};
constexpr const char* kAmmoAdjectives[] = {"9mm",    ".38",  ".45",  ".357",  "5.56mm",
                                           "7.62mm", "5.7mm", "10mm", "12 Gauge", "4.7mm"};
constexpr const char* kAmmoNouns[] = {"Clip", "AP Clip", "Hollow Clip", "Drum", "Tracer Clip"};
constexpr const char* kGearAdjectives[] = {"Field",  "Rugged", "Pocket", "Army",
                                           "Spare",  "Sealed", "Deluxe", "Makeshift"};
constexpr const char* kGearNouns[] = {
    "Dressing", "Canteen",  "Lockpicks", "Crowbar", "Binoculars", "Toolkit",   "Compass",
    "Torch",    "Rope",     "Radio",     "Medkit",  "Wire Cutter", "Gas Mask", "Goggles"};
constexpr const char* kExplosiveAdjectives[] = {"Frag", "Smoke", "Stun", "Tear Gas",
                                                "Incendiary", "Shaped"};
constexpr const char* kExplosiveNouns[] = {"Grenade", "Canister", "Charge", "Mine", "Shell"};
constexpr const char* kArmourAdjectives[] = {"Kevlar", "Ceramic", "Leather", "Padded",
                                             "Steel",  "Camo",    "Nylon"};
constexpr const char* kArmourNouns[] = {"Vest", "Helmet", "Leggings", "Jacket", "Plate"};

// Reads both counts from the array types, so a list can grow without a number to update beside it.
template <size_t A, size_t N>
constexpr NameFamily family(int firstItem, const char* const (&adjectives)[A],
                            const char* const (&nouns)[N]) {
  return {firstItem, adjectives, static_cast<int>(A), nouns, static_cast<int>(N)};
}

// Must stay in ascending order of firstItem and begin at 0, because inventItem takes the last
// family that starts at or before the item. The gear lists serve two ranges.
constexpr NameFamily kNameFamilies[] = {
    family(0, kWeaponAdjectives, kWeaponNouns),
    family(71, kAmmoAdjectives, kAmmoNouns),
    family(121, kGearAdjectives, kGearNouns),
    family(131, kExplosiveAdjectives, kExplosiveNouns),
    family(161, kArmourAdjectives, kArmourNouns),
    family(199, kGearAdjectives, kGearNouns),
};

constexpr const char* kRemarks[] = {
    "Has seen better days.",          "Favoured by quartermasters.",
    "Issued to every recruit.",       "Light enough to carry all day.",
    "Built to survive the jungle.",   "Bought cheap at the docks.",
    "A few honest scratches, no more.", "Kept in good order."};

struct InventedItem {
  std::string shortName;
  std::string longName;
  std::string description;
};

InventedItem inventItem(int item) {
  const NameFamily* family = &kNameFamilies[0];
  for (const NameFamily& candidate : kNameFamilies)
    if (candidate.firstItem <= item) family = &candidate;
  // Nouns cycle with the index, and the adjective moves one step further each time the nouns wrap.
  // Item 81 has index 10 in the ammunition family: noun 10 % 5 = 0 and adjective (10 / 5 + 10) %
  // 10 = 2 give ".45 Clip". Without the division it would be "9mm Clip" again, the name of item
  // 71.
  int index = item - family->firstItem;
  std::string noun = family->nouns[index % family->nounCount];
  std::string adjective = family->adjectives[(index / family->nounCount + index) %
                                             family->adjectiveCount];
  InventedItem invented;
  invented.shortName = noun;
  invented.longName = adjective + " " + noun;
  // The remark follows the item number, not the index in the family: 81 % 8 = 1 picks the second
  // one.
  invented.description = invented.longName + ". " + kRemarks[item % std::size(kRemarks)];
  return invented;
}

// ---- Description files ----

void storeDescription(Bytes file, int item, DescriptionField field, const SlotText& slot,
                      Rng& rng) {
  // A character takes two bytes, so character j sits at start + 2 * j with its high byte right
  // after it. The room that callers check against counts characters, not bytes.
  int64_t start = static_cast<int64_t>(item) * kDescriptionRecordBytes + field.start;
  int64_t j = 0;
  for (char c : slot.text) {
    storeU8(file, start + 2 * j, encodeCharacter(static_cast<uint8_t>(c)));
    storeU8(file, start + 2 * j + 1, rng.nonZeroByte());
    ++j;
  }
  // The text has used up the room here, so a terminator would land just past the field's end.
  if (!slot.terminated) return;
  // The terminator is a plain 0 that skips encodeCharacter. Its high byte is non-zero like the
  // others, so the low byte alone marks the end of the string.
  storeU8(file, start + 2 * j, 0);
  storeU8(file, start + 2 * j + 1, rng.nonZeroByte());
}

// Ordinary strings, by their field: readable names, random descriptions.
std::string ordinaryDescription(int item, int field, int room, Rng& rng) {
  // `field` is the position in the file's field list, so 1 means the long name in an item file but
  // the description in a shop file. The first two cases ignore the room: with a three-digit item
  // they need up to 8 and 33 characters plus a terminator.
  switch (field) {
    case 0: return "Item " + std::to_string(item);
    case 1: return "Long Item " + std::to_string(item) + " " + randomText(rng, rng.below(20));
    // Gives 1 to room - 2 characters, one short of the full-length slot at most. The room must be
    // above 2, or below would divide by 0.
    default: return randomText(rng, 1 + static_cast<int>(rng.below(room - 2)));
  }
}

// Uses no random stream, so the names are the same for every seed. The text may exceed the field's
// room, and the caller cuts it.
std::string inventedDescription(int item, DescriptionFileKind kind, int field) {
  InventedItem invented = inventItem(item);
  if (kind == DescriptionFileKind::Shop)
    return field == 0 ? invented.longName : "Fresh from the warehouse: " + invented.description;
  return field == 0 ? invented.shortName : field == 1 ? invented.longName : invented.description;
}

// ---- Executable tables ----

void storeSignature(Bytes file, const VersionRecord& record) {
  // Stores each word with its most significant byte first: 0x11223344 becomes 11 22 33 44.
  for (int word = 0; word < kSignatureWords; ++word)
    for (int k = 0; k < 4; ++k)
      storeU8(file, kSignatureOffset + 4 * word + k,
              static_cast<uint8_t>(record.signature[word] >> (24 - 8 * k)));
}

// Works for fields of one or two bytes, the widths storeExtremeRecords writes. A signed 16-bit
// field gets 0, -1, -32768 and 32767. For an unsigned one, -1 is cut to 65535 when stored, so
// choices 1 and 3 give the same bytes, as do 0 and 2.
int32_t extremeValue(FieldType type, int which) {
  int bits = 8 * fieldWidth(type);
  bool isSigned = fieldIsSigned(type);
  switch (which) {
    case 0: return 0;
    case 1: return -1;
    case 2: return isSigned ? -(1 << (bits - 1)) : 0;
    default: return isSigned ? (1 << (bits - 1)) - 1 : (1 << bits) - 1;
  }
}

// Every field of every record from the record's own stream, class by class
// (where two classes' tables overlap, the later class's bytes stand).
void storeClassRecords(Bytes file, int version, uint32_t seed) {
  for (int c = 0; c < kItemClassCount; ++c) {
    auto itemClass = static_cast<ItemClass>(c);
    const ClassLayout& layout = classLayout(version, itemClass);
    for (int32_t item = layout.firstItem; item <= layout.lastItem; ++item) {
      Rng rng(streamSeed(seed, kClassRecordStreams + static_cast<uint64_t>(c) * 0x400 +
                                   static_cast<uint64_t>(item)));
      // The dereference relies on an offset existing for every item from the layout's first to its
      // last.
      int64_t at = *classRecordOffset(version, itemClass, item);
      // Byte k takes draw k of the record's stream, so its value depends on neither the record's
      // place nor its size.
      for (int32_t k = 0; k < layout.recordSize; ++k)
        storeU8(file, at + k, static_cast<uint8_t>(rng.next()));
    }
  }
}

void storeChainedEntries(Bytes file, const VersionRecord& record, uint32_t seed) {
  // Starts at Attach, so tables that come earlier in the enum are left out. Which tables are
  // filled therefore depends on the enum's order, here and in storeChainedTableEdges.
  for (int t = static_cast<int>(ChainedTable::Attach); t < kChainedTableCount; ++t) {
    TableBounds table = chainedTableBounds(record, static_cast<ChainedTable>(t));
    for (int32_t entry = 0; entry < table.entryCount(); ++entry) {
      Rng rng(streamSeed(seed, kChainedEntryStreams + static_cast<uint64_t>(t) * 0x1000 +
                                   static_cast<uint64_t>(entry)));
      for (int32_t k = 0; k < table.entrySize; ++k)
        storeU8(file, table.entryOffset(entry) + k, static_cast<uint8_t>(rng.next()));
    }
  }
}

// Has to run after storeClassRecords, which would otherwise overwrite these values. Record bytes
// that belong to no field in kFieldWalk keep their random content.
void storeExtremeRecords(Bytes file, int version) {
  for (FieldRef field : kFieldWalk) {
    const ClassLayout& layout = classLayout(version, field.itemClass);
    const FieldSlot& slot = field.fieldSlot();
    for (int which = 0; which < 4; ++which) {
      // A class that starts at item 71 gets its extremes in items 73 to 76, one kind of value per
      // item across all of its fields.
      int32_t item = layout.firstItem + kExtremeRecordsStart + which;
      int64_t at = *classRecordOffset(version, field.itemClass, item) + slot.offset;
      // The unsigned cast keeps the two's complement bits, and the narrower casts below keep the
      // low ones: -128 is stored as 0x80 in one byte.
      auto value = static_cast<uint32_t>(extremeValue(slot.type, which));
      if (fieldWidth(slot.type) == 1)
        storeU8(file, at, static_cast<uint8_t>(value));
      else
        storeU16(file, at, static_cast<uint16_t>(value));
    }
  }
}

// The table as no game holds it: random pairs, now and then one that names no
// kind, and the awkward pairs placed where the header lists them.
void storeUnusableAttachments(Bytes file, int version, Rng& rng) {
  const VersionRecord& record = kVersionCatalogue[version];
  TableBounds table = chainedTableBounds(record, ChainedTable::WeaponAttachments);
  int32_t capacity = table.entryCount();
  int32_t lastWeapon = classLayout(version, ItemClass::Weapons).lastItem;
  // An entry is two 16-bit halves, the attachment item first and the weapon at + 2.
  auto store = [&](int32_t entry, int32_t attachmentItem, int32_t weapon) {
    storeU16(file, table.entryOffset(entry), static_cast<uint16_t>(attachmentItem));
    storeU16(file, table.entryOffset(entry) + 2, static_cast<uint16_t>(weapon));
  };
  for (int32_t entry = 0; entry < capacity; ++entry) {
    // About one entry in eight is two random words. The remaining entries pair a real kind with a
    // weapon from 0 to lastWeapon.
    if (rng.below(8) == 0) {
      store(entry, rng.word(), rng.word());
    } else {
      const AttachmentKind& kind = kAttachmentKinds[rng.below(kAttachmentKindCount)];
      store(entry, kind.itemNumber, static_cast<int32_t>(rng.below(lastWeapon + 1)));
    }
  }
  int16_t silencer = kAttachmentKinds[0].itemNumber;
  // The placed pairs come after the random loop, which would otherwise overwrite them. The table
  // needs more than 13 entries, or the last entry would coincide with one of the numbered ones.
  store(0, silencer, 0);
  store(capacity - 1, silencer, 0);
  // Kind 0 goes to entry 1 on weapon 4, and kind 7 to entry 8 on weapon 25. A ninth kind would run
  // into entry 9, which is placed next.
  for (int k = 0; k < kAttachmentKindCount; ++k)
    store(1 + k, kAttachmentKinds[k].itemNumber, 3 * (k + 1) + 1);
  store(9, kNoKindAttachmentItem, 5);
  store(10, kAttachmentKinds[4].itemNumber, kNoWeaponItem);
  // This weapon number is the first one outside the class and the next entry's is the last one
  // inside, so the pair tests both sides of the limit.
  store(11, silencer, lastWeapon + 1);
  store(12, kAttachmentKinds[kAttachmentKindCount - 1].itemNumber, lastWeapon);
}

// The table as a game holds it and as a patch writes it back: the pairs the
// weapons' flags show, grouped by kind, each group by weapon, the rest of the
// table repeating the last pair. Each weapon's flags come from its own
// stream, so every build pairs the weapons they share alike.
void storeCoherentAttachments(Bytes file, int version, uint32_t seed) {
  const VersionRecord& record = kVersionCatalogue[version];
  TableBounds table = chainedTableBounds(record, ChainedTable::WeaponAttachments);
  int32_t lastWeapon = classLayout(version, ItemClass::Weapons).lastItem;
  // One byte per weapon with bit k for kind k, which leaves room for eight kinds.
  std::vector<uint8_t> flags(static_cast<size_t>(lastWeapon) + 1);
  for (int32_t weapon = 0; weapon <= lastWeapon; ++weapon) {
    Rng rng(streamSeed(seed, kAttachmentStreams + static_cast<uint64_t>(weapon)));
    // Takes one draw per kind whether or not the flag is set, so a kind's flag does not depend on
    // the results before it.
    for (int k = 0; k < kAttachmentKindCount; ++k)
      if (rng.below(kAttachmentOdds) == 0) flags[static_cast<size_t>(weapon)] |= 1u << k;
  }
  int32_t written = 0;
  uint32_t last = 0;
  // With kinds in the outer loop and weapons in the inner one, the pairs come out in table order
  // without sorting. If weapon 2 has kinds 0 and 1 and weapon 5 has kind 0, the entries are (2,
  // kind 0), (5, kind 0), (2, kind 1). A full table ends the writing, and any pairs left are
  // dropped.
  for (int k = 0; k < kAttachmentKindCount; ++k)
    for (int32_t weapon = 0; weapon <= lastWeapon && written < table.entryCount(); ++weapon)
      if (flags[static_cast<size_t>(weapon)] >> k & 1) {
        last = packAttachment(weapon, kAttachmentKinds[k].itemNumber);
        storeU32(file, table.entryOffset(written++), last);
      }
  // Repeating a pair sets no new flag for a reader that turns pairs into flags. If no weapon has a
  // flag, `last` is still 0 and the whole table is filled with zeros.
  for (; written < table.entryCount(); ++written) storeU32(file, table.entryOffset(written), last);
}

// Entry 0 of each of the seven tables holds zeros, entry 1 65535s (the same
// entries in every build); the rest keep their random values.
void storeChainedTableEdges(Bytes file, const VersionRecord& record) {
  for (int t = static_cast<int>(ChainedTable::Attach); t < kChainedTableCount; ++t) {
    TableBounds table = chainedTableBounds(record, static_cast<ChainedTable>(t));
    // Writes whole 16-bit values, so it relies on an even entry size, and on at least two entries
    // per table. It must run after storeChainedEntries, which fills the same entries.
    for (int32_t at = 0; at < table.entrySize; at += 2) {
      storeU16(file, table.entryOffset(0) + at, 0);
      storeU16(file, table.entryOffset(1) + at, 0xFFFF);
    }
  }
}

// Used for the ordinary rows of table A, starting over after 15 rows. Rows 0 and 1 are the empty
// and full-length slots, so the first name to appear is row 2's ".45 cal".
constexpr const char* kAmmoNames[] = {"9mm",   ".38 cal", ".45 cal",  ".357 cal", "12 gauge",
                                      "5.45mm", "5.56mm", "7.62mm NATO", "7.62mm WP", "4.7mm",
                                      "5.7mm",  "10mm",   "Rocket",   "Dart",     "Flame"};

// Same two-byte layout as storeDescription, but the characters are stored as they are, without
// encodeCharacter.
void storeAmmoName(Bytes file, int32_t at, const SlotText& slot, Rng& rng) {
  int32_t j = 0;
  for (char c : slot.text) {
    storeU8(file, at + 2 * j, static_cast<uint8_t>(c));
    storeU8(file, at + 2 * j + 1, rng.nonZeroByte());
    ++j;
  }
  if (!slot.terminated) return;
  storeU8(file, at + 2 * j, 0);
  storeU8(file, at + 2 * j + 1, rng.nonZeroByte());
}

void storeAmmoNames(Bytes file, const VersionRecord& record, const SyntheticContent& content,
                    uint32_t seed) {
  for (AmmoNameTable table : {AmmoNameTable::B, AmmoNameTable::A}) {
    // One stream serves all rows of a table in order, so a row's text depends on the draws of the
    // rows before it. The row count just ends the loop.
    Rng rng(streamSeed(seed, kStringTableStreams + (table == AmmoNameTable::A ? 3 : 4)));
    int32_t rows = ammoNameRowCount(record, table);
    for (int32_t row = 0; row < rows; ++row) {
      bool unterminated = content.unterminatedStrings &&
                          (row == kUnterminatedAmmoNameRow || row == rows - 1);
      bool separators = content.separatorsInStrings && row == kSeparatorAmmoNameRow;
      // slotText calls the lambda at most once and before returning, so capturing the loop's
      // variables by reference is enough. It draws from the same rng that slotText uses.
      SlotText slot = slotText(row, kAmmoNameRoom, unterminated, separators, rng, [&] {
        return table == AmmoNameTable::A
                   ? std::string(kAmmoNames[row % std::size(kAmmoNames)])
                   : randomText(rng, 1 + static_cast<int>(rng.below(kAmmoNameRoom - 2)));
      });
      storeAmmoName(file, ammoNameRowOffset(record, table, row), slot, rng);
    }
  }
}

// Sound and Burst: 8-bit strings in fixed slots.
struct StringTable {
  int32_t start;
  int32_t count;
  int32_t room;
  // A view of one of the header's constant arrays, which outlive any table built from them.
  std::span<const int> unterminated;
  // The number of the one slot that gets separators, not a switch.
  int separators;
};

void storeStringTable(Bytes file, const StringTable& table, const SyntheticContent& content,
                      Rng& rng) {
  for (int32_t n = 0; n < table.count; ++n) {
    bool unterminated = content.unterminatedStrings &&
                        std::find(table.unterminated.begin(), table.unterminated.end(), n) !=
                            table.unterminated.end();
    bool separators = content.separatorsInStrings && n == table.separators;
    // Every tenth slot, 9, 19 and so on, may reach room - 2 characters, while the others stop at
    // 40 or at room - 2 if that is less.
    SlotText slot = slotText(n, table.room, unterminated, separators, rng, [&] {
      // Mostly short, now and then a long one.
      uint32_t longest = n % 10 == 9 ? table.room - 2 : std::min(table.room - 2, 40);
      return randomText(rng, 1 + static_cast<int>(rng.below(longest)));
    });
    int32_t at = table.start + n * table.room;
    for (char c : slot.text) storeU8(file, at++, static_cast<uint8_t>(c));
    // After an unterminated text, `at` already points to the next slot, or past the table's end
    // for the last one. Bytes after a terminator keep the noise.
    if (slot.terminated) storeU8(file, at, 0);
  }
}

}  // namespace

std::vector<uint8_t> makeSyntheticExecutable(int version, uint32_t seed,
                                             const SyntheticContent& content) {
  const VersionRecord& record = kVersionCatalogue[version];
  std::vector<uint8_t> file(static_cast<size_t>(record.fileSize));
  Bytes bytes(file);
  // Labels from 1 up belong to the executables' noise. The description files use 100 and 101, so
  // the two stay apart while versions are below 99.
  Rng noise(streamSeed(seed, 1 + static_cast<uint64_t>(version)));
  fillRandom(bytes, noise);
  storeSignature(bytes, record);
  // Random records and entries spread every class field and chained table
  // entry over its range; the rest places the edge cases.
  storeClassRecords(bytes, version, seed);
  storeExtremeRecords(bytes, version);
  storeChainedEntries(bytes, record, seed);
  if (content.unusableAttachments) {
    // The label includes the version, so unlike the coherent table this one is not shared between
    // builds. Its random weapons depend on the build's last weapon anyway.
    Rng rng(streamSeed(seed, kUnusableAttachmentStreams + static_cast<uint64_t>(version)));
    storeUnusableAttachments(bytes, version, rng);
  } else {
    storeCoherentAttachments(bytes, version, seed);
  }
  storeChainedTableEdges(bytes, record);
  storeAmmoNames(bytes, record, content, seed);
  Rng sounds(streamSeed(seed, kStringTableStreams + 1));
  storeStringTable(bytes,
                   {record.soundStart, kSoundCount, kSoundRoom, kUnterminatedSounds,
                    kSeparatorSound},
                   content, sounds);
  Rng bursts(streamSeed(seed, kStringTableStreams + 2));
  storeStringTable(bytes,
                   {record.burstStart, kBurstCount, kBurstRoom, kUnterminatedBursts,
                    kSeparatorBurst},
                   content, bursts);
  return file;
}

std::vector<uint8_t> makeSyntheticDescriptionFile(uint32_t seed, DescriptionFileKind kind,
                                                  const SyntheticContent& content) {
  std::vector<uint8_t> file(kDescriptionTableBytes);
  Bytes bytes(file);
  // One stream supplies the noise and then every string in item order. No version goes into it, so
  // builds get identical description files for the same seed and content.
  Rng rng(streamSeed(seed, kind == DescriptionFileKind::Items ? 100 : 101));
  fillRandom(bytes, rng);
  constexpr DescriptionField kItemFields[] = {kShortName, kLongName, kDescription};
  constexpr DescriptionField kShopFields[] = {kShopName, kShopDescription};
  std::span<const DescriptionField> fields =
      kind == DescriptionFileKind::Items ? std::span<const DescriptionField>(kItemFields)
                                         : std::span<const DescriptionField>(kShopFields);
  for (int item = 0; item < kItemCount; ++item) {
    for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
      DescriptionField field = fields[f];
      SlotText slot;
      // Takes precedence over the other string options: no slot is left empty, full-length,
      // unterminated or given separators.
      if (content.plausibleNames) {
        slot.text = inventedDescription(item, kind, f);
        // Cuts an overlong invented text to leave room for the terminator that storeDescription
        // adds.
        slot.text.resize(std::min(slot.text.size(), static_cast<size_t>(field.room - 1)));
      } else {
        bool unterminated = content.unterminatedStrings && listed(kUnterminatedItems, item);
        bool separators = content.separatorsInStrings && listed(kSeparatorItems, item);
        slot = slotText(item, field.room, unterminated, separators, rng,
                        [&] { return ordinaryDescription(item, f, field.room, rng); });
      }
      storeDescription(bytes, item, field, slot, rng);
      // Clears the high bytes of the whole room, also those after the terminator. It runs after
      // storeDescription, which has made its draws as usual, so the characters are the same with
      // or without this option.
      if (content.narrowCharacters && item != kWideCharacterItem)
        for (int j = 0; j < field.room; ++j)
          storeU8(bytes, static_cast<int64_t>(item) * kDescriptionRecordBytes + field.start + 2 * j + 1, 0);
    }
  }
  return file;
}

SyntheticGame writeSyntheticGame(const std::filesystem::path& folder, int version, uint32_t seed,
                                 const SyntheticContent& content) {
  const VersionRecord& record = kVersionCatalogue[version];
  SyntheticGame game{folder, folder / "game.exe"};
  struct Output {
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
  };
  std::vector<Output> outputs;
  outputs.push_back({game.executable, makeSyntheticExecutable(version, seed, content)});
  outputs.push_back({folder / record.itemDescriptionPath,
                     makeSyntheticDescriptionFile(seed, DescriptionFileKind::Items, content)});
  if (record.hasShopDescriptions())
    outputs.push_back({folder / record.shopDescriptionPath,
                       makeSyntheticDescriptionFile(seed, DescriptionFileKind::Shop, content)});
  for (const Output& output : outputs) {
    std::error_code error;
    // The error is ignored on purpose: if the folder could not be made, the write below fails and
    // reports it.
    std::filesystem::create_directories(output.path.parent_path(), error);
    if (!writeFileBytes(output.path, output.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", output.path.c_str());
      std::abort();
    }
  }
  return game;
}

namespace {
void copyInto(std::unique_ptr<uint8_t[]>& buffer, const std::vector<uint8_t>& bytes) {
  // Replaces and frees any earlier buffer. The pointer carries no length, so a caller that needs
  // the size has to store it separately, as the image does.
  buffer = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer.get());
}
}  // namespace

void loadSyntheticRunState(RunState& state, int version, uint32_t seed,
                           const SyntheticContent& content) {
  std::vector<uint8_t> executable = makeSyntheticExecutable(version, seed, content);
  state.version = version;
  copyInto(state.image.data, executable);
  state.image.size = executable.size();
  copyInto(state.descriptions.items.data,
           makeSyntheticDescriptionFile(seed, DescriptionFileKind::Items, content));
  if (kVersionCatalogue[version].hasShopDescriptions())
    copyInto(state.descriptions.shop.data,
             makeSyntheticDescriptionFile(seed, DescriptionFileKind::Shop, content));
  else
    state.descriptions.shop.data.reset();
  state.buckets = AttachmentBuckets{};
}

TempFolder::TempFolder() {
  std::error_code error;
  // On failure temp_directory_path returns an empty path and sets the error, and the next line
  // then falls back to /tmp.
  std::string pattern = (std::filesystem::temp_directory_path(error) / "torvane-test-XXXXXX");
  if (error) pattern = "/tmp/torvane-test-XXXXXX";
  // mkdtemp replaces the six X's in the string itself with a unique ending, which is why the
  // buffer must be writable and is kept as the path afterwards.
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // A test may have left a folder read-only; the owner can always undo that.
  std::error_code error;
  // The error_code overloads keep failures from throwing out of the destructor. A folder gets its
  // permissions back when it is visited, before increment goes down into it, so the walk can read
  // what is inside.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // is_directory follows links, so without the symlink test the permissions of a folder outside
    // the tree could be changed.
    if (it->is_directory(error) && !it->is_symlink(error))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

// An empty result may mean an empty file or one that could not be opened. Reading in chunks avoids
// having to know the size beforehand.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // Lists one level, subfolders included, and throws if the folder cannot be opened. The
  // directory's order is unspecified, so the sort makes results comparable.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // fwrite's buffer may not be null, not even for no bytes.
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write. It
  // also flushes the buffer, so its failure means that data was lost.
  return std::fclose(file) == 0 && written;
}

std::vector<uint32_t> attachmentPairsAfterPatch(std::span<const uint8_t> executable, int version,
                                                const std::vector<uint32_t>& flaggedPairs) {
  TableBounds table =
      chainedTableBounds(kVersionCatalogue[version], ChainedTable::WeaponAttachments);
  const int32_t lastWeapon = classLayout(version, ItemClass::Weapons).lastItem;
  std::vector<uint32_t> pairs;
  for (int k = 0; k < kAttachmentKindCount; ++k) {
    const auto item = static_cast<uint32_t>(kAttachmentKinds[k].itemNumber);
    // Marks where this kind's pairs begin, so the duplicate search below covers just those.
    const size_t kindStart = pairs.size();
    for (int32_t entry = 0; entry < table.entryCount(); ++entry) {
      uint32_t pair = loadU32(executable, table.entryOffset(entry));
      // The low half of a pair is the attachment item and the high half the weapon. Pairs on
      // weapons up to lastWeapon are skipped because the flags decide them. Of the pairs
      // storeUnusableAttachments places, entries 10 and 11 stay, while the "Silencer" on weapon 0
      // returns only if flaggedPairs holds it. Pairs whose item matches no kind drop out in every
      // round.
      if ((pair & 0xFFFF) != item || static_cast<int32_t>(pair >> 16) <= lastWeapon) continue;
      if (std::find(pairs.begin() + static_cast<ptrdiff_t>(kindStart), pairs.end(), pair) ==
          pairs.end())
        pairs.push_back(pair);
    }
    // Flagged pairs keep the order the caller gives them and are not checked for duplicates.
    for (uint32_t pair : flaggedPairs)
      if ((pair & 0xFFFF) == item) pairs.push_back(pair);
  }
  return pairs;
}

}  // namespace torvane::testing
