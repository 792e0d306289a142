/*
 * Compares two images of one build and lists what differs as Change records, in stats file order.
 * listChanges checks its input, then runs one lister each for item fields, table rows, strings and
 * weapon attachments, all appending to the same vector; the order of those calls is the order of
 * the result. Most listers first compare raw bytes through sameBytes and decode only where these
 * differ. mergeItemTextChanges later weaves in the item texts, which listChanges does not produce.
 */
#include "editing/change_list.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/stats_layout.h"

namespace torvane {

namespace {

// True makes the caller skip the range, so it is also the answer for a range outside either image.
// The check must come before memcmp, which would otherwise read past the end.
bool sameBytes(ConstBytes before, ConstBytes after, int64_t offset, int64_t length) {
  if (!rangeInside(before.size(), offset, length) || !rangeInside(after.size(), offset, length))
    return true;  // no place of the catalogue lies outside the image
  return std::memcmp(before.data() + offset, after.data() + offset,
                     static_cast<size_t>(length)) == 0;
}

void listItemFields(int version, ConstBytes before, ConstBytes after,
                    std::vector<Change>& changes) {
  for (int32_t item = 0; item < kItemCount; ++item) {
    for (size_t i = 0; i < kFieldWalk.size(); ++i) {
      std::optional<int32_t> at = fieldPosition(version, kFieldWalk[i], item);
      // A field without a position for this build and item is skipped, but i still counts it, so
      // the columns of later fields do not shift.
      if (!at) continue;
      const FieldSlot& slot = kFieldWalk[i].fieldSlot();
      // Both sides are read by the slot's own type, so the values compared are the ones shown,
      // with their sign.
      int32_t oldValue = readFieldAt(before, slot.type, *at);
      int32_t newValue = readFieldAt(after, slot.type, *at);
      if (oldValue == newValue) continue;
      Change change;
      change.kind = ChangeKind::ItemField;
      change.keyword = kItemKeyword;
      change.row = item;
      change.column = kFirstClassColumn + static_cast<int>(i);
      change.heading = slot.columnName;
      change.oldValue = oldValue;
      change.newValue = newValue;
      changes.push_back(std::move(change));
    }
  }
}

void listTableEntries(const VersionRecord& record, ConstBytes before, ConstBytes after,
                      std::vector<Change>& changes) {
  for (const TableRowKind& kind : kTableRowKinds) {
    TableBounds table = chainedTableBounds(record, kind.table);
    // Skips an unchanged table, and also one outside the image, so the loads below stay within
    // bounds.
    if (sameBytes(before, after, table.start, table.end - table.start)) continue;
    for (int32_t entry = 0; entry < table.entryCount(); ++entry) {
      for (int j = 0; j < kind.valueCount; ++j) {
        // Values are two bytes each: the third (j = 2) lies 4 bytes into the entry and is shown in
        // column kFirstValueColumn + 2.
        int64_t at = table.entryOffset(entry) + 2 * j;
        int32_t oldValue = loadU16(before, at);
        int32_t newValue = loadU16(after, at);
        if (oldValue == newValue) continue;
        Change change;
        change.kind = ChangeKind::TableEntry;
        change.keyword = kind.keyword;
        change.row = entry;
        change.column = kFirstValueColumn + j;
        change.oldValue = oldValue;
        change.newValue = newValue;
        changes.push_back(std::move(change));
      }
    }
  }
}

std::string storedText(ConstBytes image, int64_t start, int stride, int32_t room) {
  std::string text;
  appendStoredString(text, image, start, stride, room);
  return text;
}

// Adds at most one change for a string slot of `room` characters that lie `stride` bytes apart: 2
// for ammo names, 1 for sounds and bursts.
void listString(ChangeKind kind, const char* keyword, int32_t row, int column,
                ConstBytes before, ConstBytes after, int64_t start, int stride, int32_t room,
                std::vector<Change>& changes) {
  if (sameBytes(before, after, start, static_cast<int64_t>(stride) * room)) return;
  std::string oldText = storedText(before, start, stride, room);
  std::string newText = storedText(after, start, stride, room);
  // Bytes behind the terminator may differ while the text is the same; that is no change.
  if (oldText == newText) return;
  Change change;
  change.kind = kind;
  change.keyword = keyword;
  change.row = row;
  change.column = column;
  change.oldText = std::move(oldText);
  change.newText = std::move(newText);
  changes.push_back(std::move(change));
}

void listStrings(const VersionRecord& record, ConstBytes before, ConstBytes after,
                 std::vector<Change>& changes) {
  // Table B sets the number of rows, and A joins in while it has any. With 5 rows in B and 3 in A,
  // rows 0 to 2 list A's string and then B's, rows 3 and 4 only B's.
  for (int32_t row = 0; row < ammoNameRowCount(record, AmmoNameTable::B); ++row) {
    if (row < ammoNameRowCount(record, AmmoNameTable::A))
      listString(ChangeKind::AmmoName, kAmmoNameKeyword, row, kFirstValueColumn, before, after,
                 ammoNameRowOffset(record, AmmoNameTable::A, row), 2, kAmmoNameRoom, changes);
    listString(ChangeKind::AmmoName, kAmmoNameKeyword, row, kFirstValueColumn + 1, before, after,
               ammoNameRowOffset(record, AmmoNameTable::B, row), 2, kAmmoNameRoom, changes);
  }
  // Sound and burst lines show no column, hence the 0 passed here and below.
  for (int32_t n = 0; n < kSoundCount; ++n)
    listString(ChangeKind::SoundString, kSoundKeyword, n, 0, before, after,
               soundStringOffset(record, n), 1, kSoundRoom, changes);
  for (int32_t n = 0; n < kBurstCount; ++n)
    listString(ChangeKind::BurstString, kBurstKeyword, n, 0, before, after,
               burstStringOffset(record, n), 1, kBurstRoom, changes);
}

// Pairs by weapon, then in the order of the attachment columns; pairs of
// items that are no attachment kind after those, by item number.
uint64_t pairOrder(uint32_t pair) {
  // A pair holds the weapon in its upper 16 bits and the item in its lower 16: 0x00050010 is
  // weapon 5 with item 16.
  uint32_t weapon = pair >> 16;
  uint32_t item = pair & 0xFFFF;
  std::optional<int> kind = attachmentKindOf(static_cast<int32_t>(item));
  // Starting from kAttachmentKindCount puts items of no kind behind the kinds. The merge walk
  // takes equal order keys for the same pair, so different items of one weapon need different
  // ranks.
  uint32_t rank = kind ? static_cast<uint32_t>(*kind) : kAttachmentKindCount + item;
  return static_cast<uint64_t>(weapon) << 32 | rank;
}

// The distinct pairs of the table, in pairOrder.
std::vector<uint32_t> pairsHeld(ConstBytes image, const TableBounds& table) {
  std::vector<uint32_t> pairs;
  for (int32_t at = table.start; at < table.end; at += table.entrySize)
    if (uint32_t pair = loadU32(image, at); pair != 0) pairs.push_back(pair);
  auto byOrder = [](uint32_t a, uint32_t b) { return pairOrder(a) < pairOrder(b); };
  std::sort(pairs.begin(), pairs.end(), byOrder);
  // std::unique drops only neighbours that are equal, so the sort has to come first.
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

void listWeaponAttachments(const VersionRecord& record, ConstBytes before, ConstBytes after,
                           std::vector<Change>& changes) {
  TableBounds table = chainedTableBounds(record, ChainedTable::WeaponAttachments);
  if (sameBytes(before, after, table.start, table.end - table.start)) return;
  std::vector<uint32_t> held = pairsHeld(before, table);
  std::vector<uint32_t> now = pairsHeld(after, table);
  // The bytes differ but the pairs do not: entries P, Q, 0 against Q, P, P give the same sorted
  // list without copies, and so one AttachmentsReordered.
  if (held == now) {
    Change change;
    change.kind = ChangeKind::AttachmentsReordered;
    changes.push_back(std::move(change));
    return;
  }
  // Splits the pair again as pairOrder does. The keyword stays empty, as these lines have none.
  auto add = [&changes](ChangeKind kind, uint32_t pair) {
    Change change;
    change.kind = kind;
    change.weapon = static_cast<int32_t>(pair >> 16);
    change.attachmentItem = static_cast<int32_t>(pair & 0xFFFF);
    changes.push_back(std::move(change));
  };
  // Both lists are in pairOrder: one merge walk finds what each lacks.
  size_t i = 0, j = 0;
  // With one weapon's ranks 1, 4 in held and 1, 2 in now, rank 1 moves both on, 2 is smaller than
  // 4 and is added, then now is used up and 4 is removed.
  while (i < held.size() || j < now.size()) {
    // The tests for a used-up list come first, so neither index is read past its end.
    if (j == now.size() || (i < held.size() && pairOrder(held[i]) < pairOrder(now[j]))) {
      add(ChangeKind::AttachmentRemoved, held[i++]);
    } else if (i == held.size() || pairOrder(now[j]) < pairOrder(held[i])) {
      add(ChangeKind::AttachmentAdded, now[j++]);
    } else {
      ++i;
      ++j;
    }
  }
}

}  // namespace

std::vector<Change> listChanges(int version, ConstBytes before, ConstBytes after) {
  std::vector<Change> changes;
  // memcmp below uses one size for both images, and version indexes the catalogue, so both are
  // checked first. Images that cannot be compared give an empty list, just as equal ones do.
  if (before.size() != after.size() || version < 0 || version >= kVersionCount) return changes;
  if (std::memcmp(before.data(), after.data(), before.size()) == 0) return changes;
  const VersionRecord& record = kVersionCatalogue[version];
  listItemFields(version, before, after, changes);
  listTableEntries(record, before, after, changes);
  listStrings(record, before, after, changes);
  listWeaponAttachments(record, before, after, changes);
  return changes;
}

}  // namespace torvane

namespace torvane {

void mergeItemTextChanges(std::vector<Change>& changes, std::vector<Change> itemTexts) {
  // Whether the text goes in front of the change: at a later item, at a later column of the same
  // item, or at the first line that is no item line. At the same item and column the change stays
  // first.
  auto before = [](const Change& text, const Change& change) {
    bool itemLine = change.kind == ChangeKind::ItemField || change.kind == ChangeKind::ItemText;
    return !itemLine || change.row > text.row ||
           (change.row == text.row && change.column > text.column);
  };
  std::vector<Change> merged;
  merged.reserve(changes.size() + itemTexts.size());
  size_t next = 0;
  // One pass is enough because both lists are already in order. Texts for items 3 and 7 among
  // changes of item 3 (a later column), item 5 and an Attach row come out as text 3, item 3, item
  // 5, text 7, Attach.
  for (Change& change : changes) {
    while (next < itemTexts.size() && before(itemTexts[next], change))
      merged.push_back(std::move(itemTexts[next++]));
    merged.push_back(std::move(change));
  }
  while (next < itemTexts.size()) merged.push_back(std::move(itemTexts[next++]));
  // The loop has moved the elements out of `changes`, so it must be replaced as a whole here.
  changes = std::move(merged);
}

}  // namespace torvane
