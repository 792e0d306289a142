/*
 * Reads and rewrites a fixed-size table of packed pairs inside an executable image. The two
 * readers scan the table directly, one for a single pair and one for the flags of every item. A
 * patch first gathers pairs and decisions in AttachmentBuckets, which leaves the image alone; the
 * rebuild then merges them with the table's undecided pairs and overwrites every entry. Whatever
 * the patch has to say must therefore be in the buckets before the rebuild runs.
 */
#include "image/weapon_attachments.h"

#include <algorithm>
#include <climits>

namespace torvane {

bool hasWeaponAttachment(ConstBytes image, const VersionRecord& version, int32_t weapon,
                         int32_t attachmentItem) {
  TableBounds table = chainedTableBounds(version, ChainedTable::WeaponAttachments);
  // Packing drops what lies above 16 bits in either number, so a query for weapon 65539 matches an
  // entry of weapon 3, and -1 matches 0xFFFF.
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
    // An entry may name a weapon beyond the flag array, such as 0xFFFF. The value is unsigned, so
    // the upper bound is the only test it needs before it serves as an index.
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

void decideWeaponAttachment(AttachmentBuckets& buckets, int32_t weapon, int32_t attachmentItem,
                            bool attached) {
  std::optional<int> kind = attachmentKindOf(attachmentItem);
  if (!kind || weapon < 0 || weapon >= kItemCount) return;
  // Marked even when attached is false: the mark alone makes the rebuild drop the table's own pair
  // of this weapon and kind.
  buckets.given.kinds[static_cast<size_t>(weapon)] |= static_cast<uint8_t>(1u << *kind);
  if (attached) addWeaponAttachment(buckets, weapon, attachmentItem);
}

namespace {

// No build's table holds more entries than a bucket has slots.
constexpr bool everyTableFitsABucket() {
  for (const VersionRecord& version : kVersionCatalogue) {
    TableBounds table = chainedTableBounds(version, ChainedTable::WeaponAttachments);
    if ((table.end - table.start) / table.entrySize > kBucketSlots) return false;
  }
  return true;
}
// KeptPairs and each bucket have kBucketSlots places, so a larger table could overrun the first
// and lose pairs from the second that would still have fitted.
static_assert(everyTableFitsABucket());

// The table's pairs that the file left undecided, in table order, each once.
struct KeptPairs {
  std::array<uint32_t, kBucketSlots> pairs{};
  std::array<int8_t, kBucketSlots> kinds{};
  int32_t count = 0;
};

KeptPairs undecidedPairs(ConstBytes image, TableBounds table, const AttachmentBuckets& buckets) {
  KeptPairs kept;
  for (int32_t at = table.start; at < table.end; at += table.entrySize) {
    uint32_t entry = loadU32(image, at);
    std::optional<int> kind = attachmentKindOf(static_cast<int32_t>(entry & 0xFFFF));
    // No decision can be recorded for a weapon outside the item range, and has() answers false for
    // it, so an entry of weapon 400 is kept.
    if (!kind || buckets.given.has(static_cast<int32_t>(entry >> 16), *kind)) continue;
    auto seen = kept.pairs.begin() + kept.count;
    // The tail of a rebuilt table is copies of its last pair. Without this search each copy would
    // count as a pair, and a second rebuild would find the table full.
    if (std::find(kept.pairs.begin(), seen, entry) != seen) continue;
    kept.pairs[static_cast<size_t>(kept.count)] = entry;
    kept.kinds[static_cast<size_t>(kept.count)] = static_cast<int8_t>(*kind);
    ++kept.count;
  }
  return kept;
}

}  // namespace

void rebuildWeaponAttachments(Bytes image, const VersionRecord& version,
                              const AttachmentBuckets& buckets, Console& console) {
  console.print("\nSorting weapon attachments...");
  TableBounds table = chainedTableBounds(version, ChainedTable::WeaponAttachments);
  // Taken before the table is written over.
  const KeptPairs kept = undecidedPairs(image, table, buckets);
  int32_t capacity = table.entryCount();
  int32_t written = 0;
  // 64 bits wide, because each bucket's count alone can reach INT32_MAX.
  int64_t total = kept.count;
  uint32_t fill = 0;  // with no pair at all the table is cleared: it holds none
  for (int kind = 0; kind < kAttachmentKindCount; ++kind) {
    for (int32_t i = 0; i < kept.count && written < capacity; ++i) {
      if (kept.kinds[static_cast<size_t>(i)] != kind) continue;
      fill = kept.pairs[static_cast<size_t>(i)];
      storeU32(image, table.entryOffset(written++), fill);
    }
    const AttachmentBucket& bucket = buckets.kinds[static_cast<size_t>(kind)];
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
  // The rest repeats the last pair written, so no old entry survives: 10 pairs in 182 entries are
  // followed by 172 copies of the tenth.
  for (; written < capacity; ++written) storeU32(image, table.entryOffset(written), fill);
}

}  // namespace torvane
