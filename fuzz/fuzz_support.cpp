/*
 * Makes the executables that fuzz targets work on, compares two of them as a stats file would show
 * them, and finds writes outside the patchable bytes. Synthetic states are built once per build
 * and content, kept in static caches and handed out as const, so a target works on its own copy.
 * One list of patchable ranges feeds both the hash and, through its complement, the write guard. A
 * working copy is filled first, then guarded, and only then can it be asked for stray changes.
 * Searches that find nothing return std::string::npos.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
// Without this macro guardOutside protects no pages and leaves every gap to the byte comparison in
// firstChangeOutside.
#define TORVANE_FUZZ_PAGE_GUARD 1
#endif

#include "support/synthetic_game.h"

namespace torvane::fuzz {

namespace {

// Expects an offset of zero or more: a negative one would become a huge size_t.
size_t at(int32_t offset) { return static_cast<size_t>(offset); }

}  // namespace

const RunState& pristineRunState(int version, Content content) {
  // The one cache of the fuzz targets: building a synthetic image costs far
  // more than running an input against it.
  static std::array<std::unique_ptr<RunState>, kVersionCount * kContentCount> states;
  // One slot per pair of build and content. The array is static and its states sit behind
  // pointers, so a returned reference stays valid for the rest of the run.
  std::unique_ptr<RunState>& slot =
      states[static_cast<size_t>(version * kContentCount + static_cast<int>(content))];
  if (!slot) {
    testing::SyntheticContent synthetic;
    // The contents build on each other: EdgeCases also gets the unterminated strings, and alone
    // gets separators inside strings.
    synthetic.unterminatedStrings = content != Content::Plain;
    synthetic.separatorsInStrings = content == Content::EdgeCases;
    // A plain game's attachment table is a game's; the others hold pairs no
    // flag shows, duplicates and items of no kind, which the rebuild sorts out.
    synthetic.unusableAttachments = content != Content::Plain;
    slot = std::make_unique<RunState>();
    testing::loadSyntheticRunState(*slot, version, 1, synthetic);
  }
  return *slot;
}

// A copy of the pristine state in which only the items of kKeptItems and the sounds of kKeptSounds
// keep their texts. It is cached apart from the pristine one, which other callers still need
// whole.
const RunState& compactRunState(int version, Content content) {
  static std::array<std::unique_ptr<RunState>, kVersionCount * kContentCount> states;
  std::unique_ptr<RunState>& slot =
      states[static_cast<size_t>(version * kContentCount + static_cast<int>(content))];
  if (slot) return *slot;
  const RunState& synthetic = pristineRunState(version, content);
  slot = std::make_unique<RunState>();
  RunState& state = *slot;
  state.version = version;
  copyImage(synthetic.image, state.image);
  copyDescriptionTable(synthetic.descriptions.items, state.descriptions.items);
  copyDescriptionTable(synthetic.descriptions.shop, state.descriptions.shop);
  auto kept = [](const auto& list, int32_t n) {
    return std::find(std::begin(list), std::end(list), n) != std::end(list);
  };
  for (DescriptionTable* table : {&state.descriptions.items, &state.descriptions.shop}) {
    // A state may come without one of the tables, and then there is nothing to blank.
    if (!table->data) continue;
    for (int32_t item = 0; item < kItemCount; ++item) {
      if (kept(kKeptItems, item)) continue;
      for (DescriptionField field : {kShortName, kLongName, kDescription, kShopName, kShopDescription}) {
        size_t at = static_cast<size_t>(item * kDescriptionRecordBytes + field.start);
        // A character takes two bytes here, so both must be zero to end the string at its start.
        // The old text stays behind that terminator.
        table->data[at] = 0;
        table->data[at + 1] = 0;
      }
    }
  }
  for (int32_t sound = 0; sound < kSoundCount; ++sound)
    if (!kept(kKeptSounds, sound))
      state.image.data[static_cast<size_t>(soundStringOffset(state.record(), sound))] = 0;
  return state;
}

// True only if the strings of both images end before `offset` in the slot that holds it. If just
// one has ended, the other still shows the byte, so the difference counts. The terminator itself
// is not behind the end: with "AB" in a one-byte slot, offset 2 gives false and offset 3 gives
// true.
bool behindStringEnds(int version, ConstBytes a, ConstBytes b, size_t offset) {
  const VersionRecord& record = kVersionCatalogue[version];
  struct Slots {
    int64_t start;
    int32_t count;
    int32_t bytes;   // per slot
    int32_t stride;  // between characters
  };
  const Slots tables[] = {
      {record.soundStart, kSoundCount, kSoundRoom, 1},
      {record.burstStart, kBurstCount, kBurstRoom, 1},
      {ammoNameRowOffset(record, AmmoNameTable::A, 0), ammoNameRowCount(record, AmmoNameTable::A),
       kAmmoNameRowBytes, 2},
      {ammoNameRowOffset(record, AmmoNameTable::B, 0), ammoNameRowCount(record, AmmoNameTable::B),
       kAmmoNameRowBytes, 2},
  };
  auto endsBefore = [offset](ConstBytes image, int64_t slot, int32_t stride) {
    for (int64_t at = slot; at < static_cast<int64_t>(offset); at += stride)
      if (image[static_cast<size_t>(at)] == 0) return true;
    return false;
  };
  for (const Slots& table : tables) {
    int64_t into = static_cast<int64_t>(offset) - table.start;
    if (into < 0 || into >= static_cast<int64_t>(table.count) * table.bytes) continue;
    // The division drops the remainder, which gives the slot's start: with slots of 10 bytes, 37
    // bytes into the table is slot 3, starting at 30.
    int64_t slot = table.start + into / table.bytes * table.bytes;
    if (endsBefore(a, slot, table.stride) && endsBefore(b, slot, table.stride)) return true;
  }
  return false;
}

// Images of different sizes count as differing at the shorter one's end, without a look at their
// bytes. `to` is exclusive and cut to the image size.
size_t firstShownDifference(int version, ConstBytes a, ConstBytes b, size_t from, size_t to) {
  if (a.size() != b.size()) return std::min(a.size(), b.size());
  to = std::min(to, a.size());
  constexpr size_t kBlock = 4096;
  for (size_t block = from; block < to; block += kBlock) {
    size_t length = std::min(kBlock, to - block);
    // Equal blocks are passed over whole, so the costly slot lookup runs only for bytes that
    // really differ.
    if (std::memcmp(a.data() + block, b.data() + block, length) == 0) continue;
    for (size_t at = block; at < block + length; ++at)
      if (a[at] != b[at] && !behindStringEnds(version, a, b, at)) return at;
  }
  return std::string::npos;
}

namespace {

// Reads each entry as one 32-bit value, then sorts and drops repeats, so that order and duplicates
// do not count: 7, 3, 7 and 3, 7 both give 3, 7.
std::vector<uint32_t> attachmentPairs(const VersionRecord& record, ConstBytes image) {
  TableBounds table = chainedTableBounds(record, ChainedTable::WeaponAttachments);
  std::vector<uint32_t> pairs;
  for (int32_t entry = 0; entry < table.entryCount(); ++entry)
    pairs.push_back(loadU32(image, table.entryOffset(entry)));
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

// Whether `at` is the last character of a Sound, Burst or ammunition name
// slot whose string fills the slot in `edited` and ends there in `patched`:
// a stats file shows such a string whole, and patch writes at most the room
// less one character, then the terminator.
bool terminatedByPatch(int version, ConstBytes edited, ConstBytes patched, size_t at) {
  const VersionRecord& record = kVersionCatalogue[version];
  struct Slots {
    int64_t start;
    int32_t count;
    int32_t room;
    int32_t stride;
  };
  const Slots tables[] = {
      {record.soundStart, kSoundCount, kSoundRoom, 1},
      {record.burstStart, kBurstCount, kBurstRoom, 1},
      {ammoNameRowOffset(record, AmmoNameTable::A, 0), ammoNameRowCount(record, AmmoNameTable::A),
       kAmmoNameRoom, 2},
      {ammoNameRowOffset(record, AmmoNameTable::B, 0), ammoNameRowCount(record, AmmoNameTable::B),
       kAmmoNameRoom, 2},
  };
  if (patched[at] != 0) return false;
  for (const Slots& table : tables) {
    int64_t bytes = static_cast<int64_t>(table.room) * table.stride;
    int64_t into = static_cast<int64_t>(at) - table.start;
    // Only the first byte of a slot's last character passes. With room for 4 characters of 2
    // bytes, a slot has 8 bytes and that byte is number 6.
    if (into < 0 || into >= table.count * bytes || into % bytes != bytes - table.stride) continue;
    int64_t slot = table.start + into / bytes * bytes;
    // A zero up to and including `at` means the edited string did not fill its slot, so the
    // difference is a real one.
    for (int64_t c = slot; c <= static_cast<int64_t>(at); c += table.stride)
      if (edited[static_cast<size_t>(c)] == 0) return false;
    return true;
  }
  return false;
}

}  // namespace

// Compares the attachment tables as sets first and reports a mismatch at the table's start, not at
// the exact byte. Only because the sets are equal by then may the loop jump over the whole table.
// Each pass moves `from` beyond the difference just found, so the loop ends.
size_t firstDifferenceHeld(int version, ConstBytes edited, ConstBytes patched) {
  const VersionRecord& record = kVersionCatalogue[version];
  TableBounds table = chainedTableBounds(record, ChainedTable::WeaponAttachments);
  auto start = static_cast<size_t>(table.start), end = static_cast<size_t>(table.end);
  if (attachmentPairs(record, edited) != attachmentPairs(record, patched)) return start;
  for (size_t from = 0; from < edited.size();) {
    size_t at = firstShownDifference(version, edited, patched, from);
    if (at == std::string::npos) return at;
    if (at >= start && at < end) {
      from = end;
      continue;
    }
    if (!terminatedByPatch(version, edited, patched, at)) return at;
    from = at + 1;
  }
  return std::string::npos;
}

// Covers the patchable ranges only: a change elsewhere leaves the hash as it was. The order of the
// ranges matters to the result, so hashes compare only within one build.
uint64_t patchableHash(int version, ConstBytes image) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a, eight bytes at a time
  for (const ImageRange& range : patchableImageRanges(version)) {
    size_t at = range.start;
    for (; at + 8 <= range.end; at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, image.data() + at, 8);
      hash = (hash ^ word) * 1099511628211ull;
    }
    // The bytes left over when a range is no multiple of eight: 19 bytes give two words and three
    // single steps.
    for (; at < range.end; ++at) hash = (hash ^ image[at]) * 1099511628211ull;
  }
  return hash;
}

void WorkingState::copyFrom(const RunState& pristine) {
  state.version = pristine.version;
  copyImage(pristine.image, state.image);
  copyDescriptionTable(pristine.descriptions.items, state.descriptions.items);
  copyDescriptionTable(pristine.descriptions.shop, state.descriptions.shop);
  // Empties the buckets, so nothing gathered for an earlier input is carried into the next.
  state.buckets = {};
}

// Puts back one stretch without copying the whole image. The stretch must lie within both images
// and touch no page that guardOutside made read-only, or the write faults.
void WorkingState::restoreImage(const RunState& pristine, size_t offset, size_t length) {
  std::memcpy(state.image.data.get() + offset, pristine.image.data.get() + offset, length);
}

// This body runs before the members are destroyed, so the image's pages are writable again when
// its memory is released.
WorkingState::~WorkingState() {
#ifdef TORVANE_FUZZ_PAGE_GUARD
  // Pages are protected one by one; giving back the whole span undoes them all.
  if (protectedStart != nullptr) mprotect(protectedStart, protectedLength, PROT_READ | PROT_WRITE);
#endif
}

// Makes whole pages inside the gaps read-only, so a stray write faults where it happens. The
// protection belongs to the image buffer's present address, so the buffer must stay in place
// afterwards.
void WorkingState::guardOutside(int version) {
  unguarded.clear();
  uint8_t* image = state.image.data.get();
#ifdef TORVANE_FUZZ_PAGE_GUARD
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(image);
  for (const ImageRange& gap : untouchableImageRanges(version)) {
    // Rounds inward, since a page shared with a patchable range must stay writable. With pages of
    // 4096 and an aligned image, the gap 5000 to 13000 protects 8192 to 12288 and leaves both ends
    // to comparison. The gap 5000 to 6000 holds no whole page, so `first` exceeds `last`.
    uintptr_t first = (base + gap.start + page - 1) / page * page;
    uintptr_t last = (base + gap.end) / page * page;
    if (first >= last ||
        mprotect(reinterpret_cast<void*>(first), last - first, PROT_READ) != 0) {
      unguarded.push_back(gap);
      continue;
    }
    if (protectedStart == nullptr) protectedStart = reinterpret_cast<char*>(first);
    // Gaps come in ascending order, so the span grows to the latest protected page. It also takes
    // in the writable pages between gaps, which the destructor's call leaves as they are.
    protectedLength = last - reinterpret_cast<uintptr_t>(protectedStart);
    size_t firstAt = first - base, lastAt = last - base;
    if (gap.start < firstAt) unguarded.push_back({gap.start, firstAt, false});
    if (lastAt < gap.end) unguarded.push_back({lastAt, gap.end, false});
  }
#else
  (void)image;
  unguarded = untouchableImageRanges(version);
#endif
}

// Looks only at what guardOutside noted as unguarded, so that must have run before. The noted
// stretches ascend, which makes the result the lowest changed offset among them.
size_t WorkingState::firstChangeOutside(const RunState& pristine) const {
  const uint8_t* before = pristine.image.data.get();
  const uint8_t* after = state.image.data.get();
  for (const ImageRange& range : unguarded) {
    if (std::memcmp(before + range.start, after + range.start, range.end - range.start) == 0)
      continue;
    // Needs no bound, because memcmp has just shown that a byte in this range differs.
    size_t at = range.start;
    while (before[at] == after[at]) ++at;
    return at;
  }
  return std::string::npos;
}

// Ranges are half-open and come in a fixed order, not sorted by offset.
std::vector<ImageRange> patchableImageRanges(int version) {
  const VersionRecord& record = kVersionCatalogue[version];
  std::vector<ImageRange> ranges;
  for (int c = 0; c < kItemClassCount; ++c) {
    const ClassLayout& layout = kClassLayouts[static_cast<size_t>(version)][static_cast<size_t>(c)];
    // Both item numbers are inclusive: items 5 to 9 are 5 records.
    int32_t records = layout.lastItem - layout.firstItem + 1;
    ranges.push_back({at(layout.tableOffset), at(layout.tableOffset + records * layout.recordSize),
                      false});
  }
  // The chained tables form one range, from the first table's start to the closing offset behind
  // the last.
  ranges.push_back({at(record.chain[0]), at(record.chain[kChainedTableCount]), false});
  for (AmmoNameTable table : {AmmoNameTable::A, AmmoNameTable::B}) {
    int32_t first = ammoNameRowOffset(record, table, 0);
    ranges.push_back(
        {at(first), at(first + ammoNameRowCount(record, table) * kAmmoNameRowBytes), true});
  }
  ranges.push_back({at(record.soundStart), at(record.soundStart + kSoundCount * kSoundRoom), false});
  ranges.push_back({at(record.burstStart), at(record.burstStart + kBurstCount * kBurstRoom), false});
  return ranges;
}

// Sweeps the sorted ranges and collects what none covers: 10-20, 15-30 and 40-50 in a file of 60
// bytes leave 0-10, 30-40 and 50-60.
std::vector<ImageRange> untouchableImageRanges(int version) {
  std::vector<ImageRange> sorted = patchableImageRanges(version);
  std::sort(sorted.begin(), sorted.end(),
            [](const ImageRange& a, const ImageRange& b) { return a.start < b.start; });
  std::vector<ImageRange> gaps;
  size_t covered = 0;
  for (const ImageRange& range : sorted) {
    if (range.start > covered) gaps.push_back({covered, range.start, false});
    // The maximum keeps a range that lies inside an earlier one from moving the sweep back.
    covered = std::max(covered, range.end);
  }
  size_t fileSize = static_cast<size_t>(kVersionCatalogue[version].fileSize);
  if (covered < fileSize) gaps.push_back({covered, fileSize, false});
  return gaps;
}

// Never returns, and callers rely on that to stop at the first finding. The abort is what makes
// libFuzzer report a crash and keep the input. Arguments must match the printf format.
void fuzzFailure(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("\nFUZZ FINDING: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
  std::abort();
}

}  // namespace torvane::fuzz
