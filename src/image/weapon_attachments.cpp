#include "image/weapon_attachments.h"

#include <algorithm>
#include <climits>

namespace torvane {

bool hasWeaponAttachment(ConstBytes image, const VersionRecord& version, int32_t weapon,
                         int32_t attachmentItem) {
  TableBounds table = chainedTableBounds(version, ChainedTable::WeaponAttachments);
  uint32_t wanted = packAttachment(weapon, attachmentItem);
  for (int32_t at = table.start; at < table.end; at += table.entrySize)
    if (loadU32(image, at) == wanted) return true;
  return false;
}

WeaponAttachmentFlags collectWeaponAttachments(ConstBytes image, const VersionRecord& version) {
  WeaponAttachmentFlags flags;
  TableBounds table = chainedTableBounds(version, ChainedTable::WeaponAttachments);
  for (int32_t at = table.start; at < table.end; at += table.entrySize) {
    uint32_t entry = loadU32(image, at);
    uint32_t weapon = entry >> 16;
    std::optional<int> kind = attachmentKindOf(static_cast<int32_t>(entry & 0xFFFF));
    if (kind && weapon < static_cast<uint32_t>(kItemCount))
      flags.kinds[weapon] |= static_cast<uint8_t>(1u << *kind);
  }
  return flags;
}

void addWeaponAttachment(AttachmentBuckets& buckets, int32_t weapon, int32_t attachmentItem) {
  std::optional<int> kind = attachmentKindOf(attachmentItem);
  if (!kind) return;
  AttachmentBucket& bucket = buckets.kinds[static_cast<size_t>(*kind)];
  if (bucket.added < kBucketSlots)
    bucket.slots[static_cast<size_t>(bucket.added)] = packAttachment(weapon, attachmentItem);
  if (bucket.added < INT32_MAX) ++bucket.added;  // a counter, never an overflow
}

void rebuildWeaponAttachments(Bytes image, const VersionRecord& version,
                              const AttachmentBuckets& buckets, Console& console) {
  console.print("\nSorting weapon attachments...");
  TableBounds table = chainedTableBounds(version, ChainedTable::WeaponAttachments);
  int32_t capacity = table.entryCount();
  int32_t written = 0;
  int64_t total = 0;
  uint32_t fill = 0;  // with no pair at all the table is cleared: it holds none
  for (const AttachmentBucket& bucket : buckets.kinds) {
    total += bucket.added;
    for (int32_t slot = 0; slot < bucket.stored() && written < capacity; ++slot) {
      fill = bucket.slots[static_cast<size_t>(slot)];
      storeU32(image, table.entryOffset(written++), fill);
    }
  }
  if (total > capacity)
    console.printf(
        "\n\nWARNING:  You have %d too many weapon attachments.\nThe maximum limit is %d.  The "
        "extra attachments have been ignored.\n",
        static_cast<int>(std::min<int64_t>(total - capacity, INT32_MAX)), capacity);
  else
    console.printf("\n%d of %d attachments added...", static_cast<int>(total), capacity);
  for (; written < capacity; ++written) storeU32(image, table.entryOffset(written), fill);
}

}  // namespace torvane
