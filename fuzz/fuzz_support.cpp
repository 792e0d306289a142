#include "fuzz_support.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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
