/*
 * Checks the attachment table code against images filled with one byte value, where only the
 * table's place and size come from the version catalogue. Tests of the rebuild choose a build,
 * fill the buckets, sometimes plant entries in the table, rebuild, and then compare the console
 * text, the whole table and often the bytes around it. Tests of the readers plant entries and
 * query them without a rebuild. Expected words and messages are put together here by hand, apart
 * from the functions under test.
 */
#include "image/weapon_attachments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace torvane {
namespace {

constexpr int kGold = 0;  // "V1.12 (JA2 Gold)", 182 entries
constexpr int kUb = 13;   // "UB V1.00", 227 entries
// Not zero, so a cleared entry differs from an untouched one. Read as an entry it gives attachment
// 0xEEEE, which has no kind, so a rebuild keeps nothing from a table that holds only background.
constexpr uint8_t kBackground = 0xEE;

// These eight stand in the order of their kinds, 0 to 7, which is also the order of their groups
// in a rebuilt table. The item numbers themselves do not ascend.
constexpr int32_t kSilencer = 207;
constexpr int32_t kLaserScope = 241;
constexpr int32_t kSniperScope = 208;
constexpr int32_t kBipod = 209;
constexpr int32_t kTalon = 50;
constexpr int32_t kDuckbill = 244;
constexpr int32_t kRodAndSpring = 307;
constexpr int32_t kBarrelExtender = 310;

// Arithmetic in place of packAttachment, so an error there cannot hide in the expectations.
// Nothing is masked: the attachment must lie in 0 to 65535, or it would spill into the weapon
// half. pair(5, 50) is 327730, or 0x00050032.
uint32_t pair(int32_t weapon, int32_t attachment) {
  return static_cast<uint32_t>(weapon) * 65536u + static_cast<uint32_t>(attachment);
}

// The heading and the count come from two separate prints, joined here as the console captures
// them. This form also holds when n equals the capacity.
std::string addedMessage(int n, int capacity) {
  return "\nSorting weapon attachments...\n" + std::to_string(n) + " of " +
         std::to_string(capacity) + " attachments added...";
}

// The surplus is the number of pairs beyond the capacity, not the total.
std::string tooManyMessage(int surplus, int capacity) {
  return "\nSorting weapon attachments...\n\nWARNING:  You have " + std::to_string(surplus) +
         " too many weapon attachments.\nThe maximum limit is " + std::to_string(capacity) +
         ".  The extra attachments have been ignored.\n";
}

// A build's image filled with one byte value, the buckets and a console.
class WeaponAttachments : public ::testing::Test {
 protected:
  // Resets the image only. Buckets and captured text stay, so a test that runs several cases must
  // clear those itself.
  void useBuild(int version) {
    version_ = version;
    image_.assign(static_cast<size_t>(record().fileSize), kBackground);
    pristine_ = image_;
  }
  const VersionRecord& record() const { return kVersionCatalogue[version_]; }
  TableBounds table() const { return chainedTableBounds(record(), ChainedTable::WeaponAttachments); }

  // Adds a pair without marking its flag as given, so a pair of the same weapon and kind already
  // in the table would be kept as well.
  void add(int32_t weapon, int32_t attachment) { addWeaponAttachment(buckets_, weapon, attachment); }
  void rebuild() { rebuildWeaponAttachments(image_, record(), buckets_, console_); }

  // The table as packed entries, read byte by byte.
  std::vector<uint32_t> entries() const {
    std::vector<uint32_t> packed;
    for (int32_t at = table().start; at < table().end; at += 4) {
      // Puts the bytes together by hand, low byte first, so a byte-order error shared by loadU32
      // and storeU32 would still show.
      auto byte = [&](int i) { return static_cast<uint32_t>(image_[static_cast<size_t>(at + i)]); };
      packed.push_back(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    return packed;
  }

  // True when no byte outside the table changed.
  bool onlyTableChanged() const {
    const auto start = static_cast<ptrdiff_t>(table().start);
    const auto end = static_cast<ptrdiff_t>(table().end);
    return std::equal(image_.begin(), image_.begin() + start, pristine_.begin()) &&
           std::equal(image_.begin() + end, image_.end(), pristine_.begin() + end);
  }

  bool has(int32_t weapon, int32_t attachment) const {
    return hasWeaponAttachment(image_, record(), weapon, attachment);
  }

  int version_ = kGold;
  std::vector<uint8_t> image_;
  std::vector<uint8_t> pristine_;
  AttachmentBuckets buckets_;
  Console console_;
};

// The expected table: the pairs up to the capacity, then copies of the last
// one; all zero when there is none.
std::vector<uint32_t> filledTable(std::vector<uint32_t> pairs, size_t capacity) {
  // Cutting comes first, so the fill is taken from the last pair that fits. With 183 pairs and 182
  // entries the second resize then adds nothing.
  if (pairs.size() > capacity) pairs.resize(capacity);
  uint32_t fill = pairs.empty() ? 0 : pairs.back();
  pairs.resize(capacity, fill);
  return pairs;
}

// The pairs are weapons 0 to pairs - 1, each with the silencer.
struct CountCase {
  int version;
  int pairs;
  std::string message;
};

// All pairs of a case share one kind, so the table keeps the order of adding. The counts lie on
// both sides of the limit: 182 of 182 still gives the plain count, 183 gives a surplus of 1, and
// 300 against 227 gives 73.
TEST_F(WeaponAttachments, RebuildWritesThePairsUpToTheCapacityAndFillsTheRest) {
  const CountCase cases[] = {
      {kGold, 0, addedMessage(0, 182)},     {kGold, 1, addedMessage(1, 182)},
      {kGold, 10, addedMessage(10, 182)},   {kGold, 181, addedMessage(181, 182)},
      {kGold, 182, addedMessage(182, 182)}, {kGold, 183, tooManyMessage(1, 182)},
      {kUb, 10, addedMessage(10, 227)},     {kUb, 227, addedMessage(227, 227)},
      {kUb, 228, tooManyMessage(1, 227)},   {kUb, 300, tooManyMessage(73, 227)},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << kVersionCatalogue[c.version].label << ", " << c.pairs
                                      << " pairs");
    useBuild(c.version);
    // One fixture serves all the cases of a test, so the pairs and text of the case before would
    // otherwise carry over.
    buckets_ = {};
    console_.clearCaptured();
    std::vector<uint32_t> added;
    for (int weapon = 0; weapon < c.pairs; ++weapon) {
      add(weapon, kSilencer);
      added.push_back(pair(weapon, kSilencer));
    }
    rebuild();
    EXPECT_EQ(console_.captured(), c.message);
    EXPECT_EQ(entries(), filledTable(added, static_cast<size_t>(table().entryCount())));
    EXPECT_TRUE(onlyTableChanged());
  }
}

TEST_F(WeaponAttachments, TenPairsAreFollowedByCopiesOfTheTenth) {
  useBuild(kGold);
  // The Talon's kind comes after the silencer's, so this pair lands at index 9 as the last one
  // written, and that makes it the fill.
  const uint32_t tenth = pair(60, kTalon);
  for (int weapon = 0; weapon < 9; ++weapon) add(weapon, kSilencer);
  add(60, kTalon);
  rebuild();
  EXPECT_EQ(console_.captured(), "\nSorting weapon attachments...\n10 of 182 attachments added...");
  std::vector<uint32_t> table = entries();
  ASSERT_EQ(table.size(), 182u);
  EXPECT_EQ(table[9], tenth);
  for (size_t i = 10; i < table.size(); ++i) EXPECT_EQ(table[i], tenth) << "entry " << i;
  EXPECT_TRUE(has(60, kTalon));
  EXPECT_TRUE(has(8, kSilencer));
  EXPECT_FALSE(has(9, kSilencer));
}

// Each kind gets one pair except the bipod, whose two show that a group keeps the order of adding:
// weapon 9 stays ahead of weapon 3. The last group's pair, the barrel extender, also fills the
// rest.
TEST_F(WeaponAttachments, PairsAreGroupedByKindInTheOrderTheyWereAdded) {
  useBuild(kGold);
  add(9, kBipod);
  add(1, kBarrelExtender);
  add(2, kRodAndSpring);
  add(3, kBipod);
  add(4, kDuckbill);
  add(5, kTalon);
  add(6, kSniperScope);
  add(8, kLaserScope);
  add(60, kSilencer);
  rebuild();
  EXPECT_EQ(console_.captured(), addedMessage(9, 182));
  EXPECT_EQ(entries(), filledTable({pair(60, kSilencer), pair(8, kLaserScope),
                                    pair(6, kSniperScope), pair(9, kBipod), pair(3, kBipod),
                                    pair(5, kTalon), pair(4, kDuckbill), pair(2, kRodAndSpring),
                                    pair(1, kBarrelExtender)},
                                   182));
}

// The surplus comes off the end of the last kind that holds pairs, whenever
// its pairs were added.
TEST_F(WeaponAttachments, TheDroppedPairIsTheLastOfTheHighestKind) {
  // 100 silencers and 82 bipods fill the 182 entries exactly. The Duckbill is added before the
  // bipods but written after them, so it is the one that finds no room.
  useBuild(kGold);
  std::vector<uint32_t> kept;
  for (int weapon = 0; weapon < 100; ++weapon) {
    add(weapon, kSilencer);
    kept.push_back(pair(weapon, kSilencer));
  }
  add(7, kDuckbill);
  for (int weapon = 100; weapon < 182; ++weapon) {
    add(weapon, kBipod);
    kept.push_back(pair(weapon, kBipod));
  }
  rebuild();
  EXPECT_EQ(console_.captured(), tooManyMessage(1, 182));
  EXPECT_EQ(entries(), kept);
  EXPECT_FALSE(has(7, kDuckbill));
  EXPECT_TRUE(onlyTableChanged());
}

TEST_F(WeaponAttachments, EntriesHoldTheAttachmentThenTheWeaponLittleEndian) {
  useBuild(kGold);
  add(5, kTalon);
  rebuild();
  const auto start = static_cast<size_t>(table().start);
  // The last entry was reached only by the fill, so it shows that the copies have the same byte
  // layout as the pair itself.
  const auto last = static_cast<size_t>(table().end - 4);
  EXPECT_EQ(std::vector<uint8_t>(image_.begin() + start, image_.begin() + start + 4),
            (std::vector<uint8_t>{0x32, 0x00, 0x05, 0x00}));
  EXPECT_EQ(std::vector<uint8_t>(image_.begin() + last, image_.begin() + last + 4),
            (std::vector<uint8_t>{0x32, 0x00, 0x05, 0x00}));
}

TEST_F(WeaponAttachments, WeaponZeroWithTheSilencerIsAPairLikeAnyOther) {
  // With weapon 0 the upper half is zero and the word is just the item number, 207 or 0xCF. Such a
  // word must not be taken for an empty entry.
  EXPECT_EQ(packAttachment(0, kSilencer), 207u);
  useBuild(kGold);
  add(0, kSilencer);
  add(1, kBipod);
  rebuild();
  EXPECT_EQ(console_.captured(), addedMessage(2, 182));
  const auto start = static_cast<size_t>(table().start);
  EXPECT_EQ(std::vector<uint8_t>(image_.begin() + start, image_.begin() + start + 4),
            (std::vector<uint8_t>{0xCF, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(has(0, kSilencer));
  EXPECT_TRUE(has(1, kBipod));
}

// Only pairs kept from the old table are reduced to distinct ones. Pairs from a bucket are written
// as they were added, so the repeated pair takes two entries and two of the count.
TEST_F(WeaponAttachments, APairAddedTwiceStandsTwiceAndCountsTwice) {
  useBuild(kGold);
  add(5, kTalon);
  add(5, kTalon);
  add(6, kTalon);
  rebuild();
  EXPECT_EQ(console_.captured(), addedMessage(3, 182));
  EXPECT_EQ(entries(), filledTable({pair(5, kTalon), pair(5, kTalon), pair(6, kTalon)}, 182));
}

// The background yields no kept pair and the buckets are empty, so the fill stays 0 and reaches
// all 182 entries.
TEST_F(WeaponAttachments, NoPairAtAllClearsTheTable) {
  useBuild(kGold);
  rebuild();
  EXPECT_EQ(console_.captured(), "\nSorting weapon attachments...\n0 of 182 attachments added...");
  EXPECT_EQ(entries(), std::vector<uint32_t>(182, 0));
  EXPECT_TRUE(onlyTableChanged());
}

// A bucket holds 1024 pairs; more are counted but not kept, and nothing lands
// outside the bucket or the table.
TEST_F(WeaponAttachments, ABucketPastItsSlotsKeepsCountingTheSurplus) {
  useBuild(kGold);
  std::vector<uint32_t> first;
  for (int weapon = 0; weapon < 1030; ++weapon) {
    // Adding does not check the weapon number, which lets numbers past the last item fill the
    // bucket. decideWeaponAttachment would ignore them.
    add(weapon, kSilencer);
    if (weapon < 182) first.push_back(pair(weapon, kSilencer));
  }
  add(1, kBipod);
  const AttachmentBucket& silencers = buckets_.kinds[0];
  EXPECT_EQ(silencers.added, 1030);
  EXPECT_EQ(silencers.stored(), 1024);
  EXPECT_EQ(silencers.slots[1023], pair(1023, kSilencer));
  const AttachmentBucket& bipods = buckets_.kinds[3];
  EXPECT_EQ(bipods.added, 1);
  EXPECT_EQ(bipods.slots[0], pair(1, kBipod));
  // The silencer bucket overflowed by six before the bipod was added; this slot shows that none of
  // those pairs ended up here.
  EXPECT_EQ(bipods.slots[1], 0u);

  rebuild();
  // The total takes in the six silencers that were counted without a slot: 1030 + 1 - 182 = 849.
  EXPECT_EQ(console_.captured(), tooManyMessage(1031 - 182, 182));
  EXPECT_EQ(entries(), first);
  EXPECT_TRUE(onlyTableChanged());
}

// Works on the buckets alone, so no build is chosen and the image stays empty. The unused slots
// are checked too, in every bucket, so a pair filed under a wrong kind would be noticed.
TEST_F(WeaponAttachments, AddingFillsTheBucketOfTheKindFromSlotZero) {
  add(12, kRodAndSpring);
  add(3, kRodAndSpring);
  add(40, kLaserScope);
  for (int k = 0; k < kAttachmentKindCount; ++k) {
    const AttachmentBucket& bucket = buckets_.kinds[static_cast<size_t>(k)];
    SCOPED_TRACE(kAttachmentKinds[k].name);
    int expected = k == 6 ? 2 : k == 1 ? 1 : 0;
    EXPECT_EQ(bucket.added, expected);
    for (int slot = expected; slot < kBucketSlots; ++slot) ASSERT_EQ(bucket.slots[slot], 0u);
  }
  EXPECT_EQ(buckets_.kinds[6].slots[0], pair(12, kRodAndSpring));
  EXPECT_EQ(buckets_.kinds[6].slots[1], pair(3, kRodAndSpring));
  EXPECT_EQ(buckets_.kinds[1].slots[0], pair(40, kLaserScope));
}

struct MembershipCase {
  int32_t weapon;
  int32_t attachment;
  bool present;
};

TEST_F(WeaponAttachments, MembershipScansEveryEntryOfTheTableAndNothingElse) {
  useBuild(kGold);
  auto put = [&](int32_t at, uint32_t packed) { storeU32(image_, at, packed); };
  const TableBounds bounds = table();
  put(bounds.entryOffset(0), pair(3, kSilencer));
  put(bounds.entryOffset(1), pair(3, kSilencer));
  put(bounds.entryOffset(2), pair(12, 1234));         // names no kind
  put(bounds.entryOffset(3), pair(0xFFFF, kLaserScope));  // names no weapon
  put(bounds.entryOffset(90), pair(40, kBipod));
  put(bounds.entryOffset(181), pair(69, kBarrelExtender));
  // These two entries touch the table on either side. A scan that ran one entry too far or began
  // one too early would find them.
  put(bounds.end, pair(1, kLaserScope));        // first entry of the next table
  put(bounds.start - 4, pair(2, kSniperScope));  // just before the table

  // The query compares whole packed words. Swapped numbers do not match, while a pair without a
  // known kind does. Numbers outside 16 bits wrap: weapon -1 becomes 0xFFFF, 3 + 65536 becomes 3,
  // and the silencer plus or minus 65536 is 207 again. The pair 0xEEEE with 0xEEEE is found
  // because untouched entries still hold the background, and 0 with 0 is not, since no entry is
  // zero.
  const MembershipCase cases[] = {
      {3, kSilencer, true},          {3, kSniperScope, false},
      {4, kSilencer, false},         {kSilencer, 3, false},
      {12, 1234, true},              {0xFFFF, kLaserScope, true},
      {-1, kLaserScope, true},       {3 + 65536, kSilencer, true},
      {3, kSilencer + 65536, true},  {3, kSilencer - 65536, true},
      {40, kBipod, true},            {69, kBarrelExtender, true},
      {1, kLaserScope, false},       {2, kSniperScope, false},
      {0, 0, false},                 {0xEEEE, 0xEEEE, true},
  };
  for (const MembershipCase& c : cases) {
    EXPECT_EQ(has(c.weapon, c.attachment), c.present) << c.weapon << " with " << c.attachment;
  }
}

// The dump's one pass must answer exactly as the membership query does, for
// every item and kind, whatever else the table holds.
TEST_F(WeaponAttachments, CollectedFlagsAgreeWithTheMembershipQuery) {
  for (int version : {kGold, kUb}) {
    useBuild(version);
    const TableBounds bounds = table();
    auto put = [&](int32_t entry, uint32_t packed) {
      storeU32(image_, bounds.entryOffset(entry), packed);
    };
    put(0, pair(3, kSilencer));
    put(1, pair(3, kSilencer));
    put(2, pair(3, kDuckbill));
    put(3, pair(12, 1234));               // names no kind
    put(4, pair(0xFFFF, kLaserScope));     // names no item
    put(5, pair(350, kTalon));             // the last item
    put(6, pair(0, kRodAndSpring));        // item 0
    put(bounds.entryCount() - 1, pair(69, kBarrelExtender));
    storeU32(image_, bounds.end, pair(1, kLaserScope));        // the next table
    storeU32(image_, bounds.start - 4, pair(2, kSniperScope));  // just before

    WeaponAttachmentFlags flags = collectWeaponAttachments(image_, record());
    // Counting the expected flags keeps the comparison from passing with nothing set on either
    // side. The five are weapon 3 with silencer and Duckbill, and items 350, 0 and 69 with one
    // each.
    int set = 0;
    for (int32_t item = 0; item < kItemCount; ++item) {
      for (int kind = 0; kind < kAttachmentKindCount; ++kind) {
        bool expected = has(item, kAttachmentKinds[kind].itemNumber);
        EXPECT_EQ(flags.has(item, kind), expected) << version << ": " << item << ", " << kind;
        set += expected;
      }
    }
    EXPECT_EQ(set, 5) << version;  // the pair put twice is one flag
    // Unlike the membership query, which wraps -1 to 0xFFFF, the flags refuse an item outside the
    // array. kItemCount is the first number past its end.
    EXPECT_FALSE(flags.has(-1, 0));
    EXPECT_FALSE(flags.has(kItemCount, 0));
  }
}

// ---- Pairs of the table that the file does not decide ----

// The table's own pairs stay unless the file gives their flag as a number:
// each kind's group starts with them, in table order, each once.
TEST_F(WeaponAttachments, PairsTheFileDoesNotDecideAreKeptAheadOfTheFilesPairs) {
  useBuild(kGold);
  const TableBounds bounds = table();
  const uint32_t tableEntries[] = {
      pair(3, kSilencer),    // decided by the file: 0
      pair(4, kLaserScope),  // undecided: kept
      pair(400, kSilencer),  // a weapon beyond any row: kept
      pair(4, kLaserScope),  // the same pair again: kept once
      pair(5, 1234),         // no kind: no pair
      0,                     // an empty entry: no pair
      pair(6, kBipod),       // decided by the file: 1, so added by the file
      pair(7, kSilencer),    // undecided: kept, after pair(400, ...)
  };
  for (int32_t entry = 0; entry < bounds.entryCount(); ++entry) {
    // Entries 0 to 7 take the list in turn, and the others repeat pair(7, kSilencer), which the
    // rebuild must count once.
    auto at = static_cast<size_t>(std::min<int32_t>(entry, std::size(tableEntries) - 1));
    storeU32(image_, bounds.entryOffset(entry), tableEntries[at]);  // the fill repeats the last
  }
  decideWeaponAttachment(buckets_, 3, kSilencer, false);
  decideWeaponAttachment(buckets_, 6, kBipod, true);
  decideWeaponAttachment(buckets_, 9, kSilencer, true);
  // A decision covers one weapon and one kind: this one marks the bipod bit of weapon 4, and its
  // laser scope pair is still kept.
  decideWeaponAttachment(buckets_, 4, kBipod, false);  // another kind of weapon 4: no effect
  rebuild();
  // Three kept pairs, weapons 400 and 7 with the silencer and 4 with the laser scope, and two from
  // the file, 9 with the silencer and 6 with the bipod. The table's own pair of weapon 6 is
  // dropped as decided, so it is not counted twice.
  EXPECT_EQ(console_.captured(), addedMessage(5, 182));
  EXPECT_EQ(entries(), filledTable({pair(400, kSilencer), pair(7, kSilencer), pair(9, kSilencer),
                                    pair(4, kLaserScope), pair(6, kBipod)},
                                   182));
  EXPECT_TRUE(onlyTableChanged());
}

TEST_F(WeaponAttachments, KeptPairsCountTowardsTheCapacity) {
  struct Case {
    int kept, added;
    std::string message;
  } cases[] = {
      {1, 181, addedMessage(182, 182)},
      {2, 181, tooManyMessage(1, 182)},
      {182, 0, addedMessage(182, 182)},
      {182, 1, tooManyMessage(1, 182)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kept << " kept, " << c.added << " added");
    useBuild(kGold);
    buckets_ = {};
    console_.clearCaptured();
    const TableBounds bounds = table();
    std::vector<uint32_t> expected;
    // The first c.kept entries are distinct and the others repeat the last of them, as the fill
    // does, so exactly c.kept pairs count. With 2 kept, entries 1 to 181 all hold weapon 1.
    for (int32_t entry = 0; entry < bounds.entryCount(); ++entry)
      storeU32(image_, bounds.entryOffset(entry), pair(std::min(entry, c.kept - 1), kDuckbill));
    for (int weapon = 0; weapon < c.kept; ++weapon) expected.push_back(pair(weapon, kDuckbill));
    // Silencers come first: the surplus falls off the kept Duckbills' end.
    std::vector<uint32_t> added;
    for (int weapon = 0; weapon < c.added; ++weapon) {
      // Decides the silencer flag only, so the Duckbill pairs of the same weapons remain undecided
      // and are kept.
      decideWeaponAttachment(buckets_, weapon, kSilencer, true);
      added.push_back(pair(weapon, kSilencer));
    }
    expected.insert(expected.begin(), added.begin(), added.end());
    rebuild();
    EXPECT_EQ(console_.captured(), c.message);
    EXPECT_EQ(entries(), filledTable(expected, 182));
  }
}

// Both parts of the buckets must stay untouched: no pair is added and no flag is marked as given.
// The weapons -1 and kItemCount lie just outside the flag array, so the range check has to come
// before the marking.
TEST_F(WeaponAttachments, AFlagOfNoKindOrNoItemDecidesNothing) {
  decideWeaponAttachment(buckets_, 3, 1234, true);
  decideWeaponAttachment(buckets_, -1, kSilencer, true);
  decideWeaponAttachment(buckets_, kItemCount, kSilencer, true);
  for (const AttachmentBucket& bucket : buckets_.kinds) EXPECT_EQ(bucket.added, 0);
  for (uint8_t kinds : buckets_.given.kinds) EXPECT_EQ(kinds, 0);
}

}  // namespace
}  // namespace torvane
