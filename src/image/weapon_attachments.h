// The executable's list of (attachment item, weapon) pairs. The stats file
// shows it as eight flags per weapon; a patch collects the flags into buckets,
// one per attachment kind, and rebuilds the whole table from them. A pair
// whose flag the file does not give as a number is kept from the table.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"
#include "base/console.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"

namespace torvane {

// A pair as one little-endian word: weapon * 65536 + attachment item. Never 0,
// since every attachment item number is non-zero.
constexpr uint32_t packAttachment(int32_t weapon, int32_t attachmentItem) {
  return static_cast<uint32_t>(weapon) << 16 | (static_cast<uint32_t>(attachmentItem) & 0xFFFF);
}

inline constexpr int kBucketSlots = 1024;

struct AttachmentBucket {
  std::array<uint32_t, kBucketSlots> slots{};  // slots[0..stored) hold packed pairs
  int32_t added = 0;  // every pair ever added, also those past the last slot
  int32_t stored() const { return added < kBucketSlots ? added : kBucketSlots; }
};

// The attachment flags of every item, from one pass over the table: bit k of
// kinds[item] is set when the table pairs that item with kAttachmentKinds[k].
// For a dump, which asks for all eight kinds of every weapon.
struct WeaponAttachmentFlags {
  std::array<uint8_t, kItemCount> kinds{};
  bool has(int32_t weapon, int kind) const {
    return weapon >= 0 && weapon < kItemCount &&
           (kinds[static_cast<size_t>(weapon)] >> kind & 1) != 0;
  }
};
static_assert(kAttachmentKindCount <= 8, "a kind's flag is one bit of a byte");

struct AttachmentBuckets {
  std::array<AttachmentBucket, kAttachmentKindCount> kinds;
  // The flags the file gave a number for: for those, the file decides whether
  // the pair is there.
  WeaponAttachmentFlags given;
};

// Whether any entry of the table pairs `attachmentItem` with `weapon`.
bool hasWeaponAttachment(ConstBytes image, const VersionRecord& version, int32_t weapon,
                         int32_t attachmentItem);


WeaponAttachmentFlags collectWeaponAttachments(ConstBytes image, const VersionRecord& version);

// Appends the pair to the bucket of the attachment's kind. A full bucket keeps
// counting, so the rebuild reports the true surplus.
void addWeaponAttachment(AttachmentBuckets& buckets, int32_t weapon, int32_t attachmentItem);

// A flag the file gives as a number: the weapon has that attachment (the pair
// is added) or has none of that kind, whatever the table held.
void decideWeaponAttachment(AttachmentBuckets& buckets, int32_t weapon, int32_t attachmentItem,
                            bool attached);

// Rewrites every entry of the table from the buckets, grouped by kind, and
// prints the count or the too-many warning. Each kind's group begins with the
// table's own pairs of that kind that the file did not decide (its distinct
// entries, in table order), then the bucket's pairs; all count towards the
// capacity.
void rebuildWeaponAttachments(Bytes image, const VersionRecord& version,
                              const AttachmentBuckets& buckets, Console& console);

}  // namespace torvane
