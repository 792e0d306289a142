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
#define TORVANE_FUZZ_PAGE_GUARD 1
#endif

#include "support/synthetic_game.h"

namespace torvane::fuzz {

namespace {

size_t at(int32_t offset) { return static_cast<size_t>(offset); }

}  // namespace

const RunState& pristineRunState(int version, Content content) {
  // The one cache of the fuzz targets: building a synthetic image costs far
  // more than running an input against it.
  static std::array<std::unique_ptr<RunState>, kVersionCount * kContentCount> states;
  std::unique_ptr<RunState>& slot =
      states[static_cast<size_t>(version * kContentCount + static_cast<int>(content))];
  if (!slot) {
    testing::SyntheticContent synthetic;
    synthetic.unterminatedStrings = content == Content::EdgeCases;
    synthetic.separatorsInStrings = content == Content::EdgeCases;
    slot = std::make_unique<RunState>();
    testing::loadSyntheticRunState(*slot, version, 1, synthetic);
  }
  return *slot;
}

void WorkingState::copyFrom(const RunState& pristine) {
  state.version = pristine.version;
  copyImage(pristine.image, state.image);
  copyDescriptionTable(pristine.descriptions.items, state.descriptions.items);
  copyDescriptionTable(pristine.descriptions.shop, state.descriptions.shop);
  state.buckets = {};
}

void WorkingState::restoreImage(const RunState& pristine, size_t offset, size_t length) {
  std::memcpy(state.image.data.get() + offset, pristine.image.data.get() + offset, length);
}

WorkingState::~WorkingState() {
#ifdef TORVANE_FUZZ_PAGE_GUARD
  // Pages are protected one by one; giving back the whole span undoes them all.
  if (protectedStart != nullptr) mprotect(protectedStart, protectedLength, PROT_READ | PROT_WRITE);
#endif
}

void WorkingState::guardOutside(int version) {
  unguarded.clear();
  uint8_t* image = state.image.data.get();
#ifdef TORVANE_FUZZ_PAGE_GUARD
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(image);
  for (const ImageRange& gap : untouchableImageRanges(version)) {
    uintptr_t first = (base + gap.start + page - 1) / page * page;
    uintptr_t last = (base + gap.end) / page * page;
    if (first >= last ||
        mprotect(reinterpret_cast<void*>(first), last - first, PROT_READ) != 0) {
      unguarded.push_back(gap);
      continue;
    }
    if (protectedStart == nullptr) protectedStart = reinterpret_cast<char*>(first);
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

size_t WorkingState::firstChangeOutside(const RunState& pristine) const {
  const uint8_t* before = pristine.image.data.get();
  const uint8_t* after = state.image.data.get();
  for (const ImageRange& range : unguarded) {
    if (std::memcmp(before + range.start, after + range.start, range.end - range.start) == 0)
      continue;
    size_t at = range.start;
    while (before[at] == after[at]) ++at;
    return at;
  }
  return std::string::npos;
}

std::vector<ImageRange> patchableImageRanges(int version) {
  const VersionRecord& record = kVersionCatalogue[version];
  std::vector<ImageRange> ranges;
  for (int c = 0; c < kItemClassCount; ++c) {
    const ClassLayout& layout = kClassLayouts[static_cast<size_t>(version)][static_cast<size_t>(c)];
    int32_t records = layout.lastItem - layout.firstItem + 1;
    ranges.push_back({at(layout.tableOffset), at(layout.tableOffset + records * layout.recordSize),
                      false});
  }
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

std::vector<ImageRange> untouchableImageRanges(int version) {
  std::vector<ImageRange> sorted = patchableImageRanges(version);
  std::sort(sorted.begin(), sorted.end(),
            [](const ImageRange& a, const ImageRange& b) { return a.start < b.start; });
  std::vector<ImageRange> gaps;
  size_t covered = 0;
  for (const ImageRange& range : sorted) {
    if (range.start > covered) gaps.push_back({covered, range.start, false});
    covered = std::max(covered, range.end);
  }
  size_t fileSize = static_cast<size_t>(kVersionCatalogue[version].fileSize);
  if (covered < fileSize) gaps.push_back({covered, fileSize, false});
  return gaps;
}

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
