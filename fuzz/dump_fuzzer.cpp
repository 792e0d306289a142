// The dump of an image whose tables hold arbitrary bytes. The output is walked
// row by row against the image itself: every row present, in order, with its
// exact fields, every string cut at its terminator or at the end of its room,
// and nothing after the last Burst string. AddressSanitizer watches that no
// read leaves the image or the description tables.
//
// Input: byte 0 picks the build; byte 1 holds flags (bit 0: no string of any
// kind has a terminator; bit 1: start from the synthetic edge-case strings
// instead of the plain ones); then patches of the form region, offset (two bytes,
// little-endian, scaled to the region), length, bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "descriptions/description_tables.h"
#include "fuzz_support.h"
#include "image/field_catalogue.h"
#include "statsfile/dump.h"
#include "statsfile/stats_layout.h"

using namespace torvane;
using namespace torvane::fuzz;

namespace {

enum Region : uint8_t {
  // 0 to 6: the class record tables, in class order
  kChain = 7,
  kAmmoNames = 8,
  kSounds = 9,
  kBursts = 10,
  kItemDescriptions = 11,
  kShopDescriptions = 12,
  kWholeImage = 13,
  kRegionCount = 14,
};

enum class Buffer : uint8_t { Image, ItemDescriptions, ShopDescriptions };

// Where a region lies: in which buffer, from where, how long.
struct Place {
  Buffer buffer;
  size_t start;
  size_t size;
};

Place regionPlace(const RunState& state, int region) {
  const VersionRecord& record = state.record();
  auto inImage = [](int32_t start, int32_t end) {
    return Place{Buffer::Image, static_cast<size_t>(start), static_cast<size_t>(end - start)};
  };
  if (region < kItemClassCount) {
    const ClassLayout& layout = classLayout(state.version, static_cast<ItemClass>(region));
    int32_t records = layout.lastItem - layout.firstItem + 1;
    return inImage(layout.tableOffset, layout.tableOffset + records * layout.recordSize);
  }
  switch (region) {
    case kChain: return inImage(record.chain[0], record.chain[kChainedTableCount]);
    case kAmmoNames:
      // Table A's rows follow table B's at once in every build.
      return inImage(ammoNameRowOffset(record, AmmoNameTable::B, 0),
                     ammoNameRowOffset(record, AmmoNameTable::A, record.tableARowCount));
    case kSounds: return inImage(record.soundStart, record.soundStart + kSoundCount * kSoundRoom);
    case kBursts: return inImage(record.burstStart, record.burstStart + kBurstCount * kBurstRoom);
    case kShopDescriptions:
      if (state.descriptions.hasShop()) return {Buffer::ShopDescriptions, 0, kDescriptionTableBytes};
      [[fallthrough]];
    case kItemDescriptions: return {Buffer::ItemDescriptions, 0, kDescriptionTableBytes};
    default: return {Buffer::Image, 0, state.image.size};
  }
}

// The start of a buffer of a run state, const or not.
template <typename State>
auto bufferOf(State& state, Buffer buffer) {
  auto table = [&](auto& description) { return description.bytes().data(); };
  switch (buffer) {
    case Buffer::ItemDescriptions: return table(state.descriptions.items);
    case Buffer::ShopDescriptions: return table(state.descriptions.shop);
    case Buffer::Image: break;
  }
  return state.image.bytes().data();
}

// The bytes of a region, to write into.
std::span<uint8_t> regionBytes(RunState& state, int region) {
  Place place = regionPlace(state, region);
  return {bufferOf(state, place.buffer) + place.start, place.size};
}

// Puts back every region an input touched.
void restoreRegions(RunState& state, const RunState& pristine, uint32_t touched) {
  for (int region = 0; region < kRegionCount; ++region) {
    if (!(touched & 1u << region)) continue;
    Place place = regionPlace(state, region);
    std::memcpy(bufferOf(state, place.buffer) + place.start,
                bufferOf(pristine, place.buffer) + place.start, place.size);
  }
}

void fillWithoutTerminators(RunState& state, uint32_t& touched) {
  for (int region : {kAmmoNames, kSounds, kBursts, kItemDescriptions, kShopDescriptions}) {
    std::span<uint8_t> bytes = regionBytes(state, region);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(1 + (i * 7) % 255);
    touched |= 1u << region;
  }
}

void applyPatches(RunState& state, const uint8_t* data, size_t size, uint32_t& touched) {
  size_t at = 0;
  while (at + 4 <= size) {
    int region = data[at] % kRegionCount;
    size_t scaled = static_cast<size_t>(data[at + 1] | data[at + 2] << 8);
    size_t length = data[at + 3];
    at += 4;
    std::span<uint8_t> bytes = regionBytes(state, region);
    size_t offset = scaled * bytes.size() / 0x10000;
    // Bytes that would run past the region are dropped.
    for (size_t i = 0; i < length && at < size; ++i, ++at)
      if (offset + i < bytes.size()) bytes[offset + i] = data[at];
    touched |= 1u << region;
  }
}

// ---- The walk of the output ----

class OutputWalk {
 public:
  explicit OutputWalk(std::string_view out) : out_(out) {}

  void expect(std::string_view text, const char* where) {
    if (out_.substr(at_, text.size()) != text)
      fuzzFailure("dump differs at byte %zu (%s): expected \"%.*s\", found \"%.*s\"", at_, where,
                  static_cast<int>(text.size()), text.data(),
                  static_cast<int>(std::min<size_t>(text.size(), out_.size() - at_)),
                  out_.data() + at_);
    at_ += text.size();
  }
  void expectNumber(int64_t value, const char* where) { expect(std::to_string(value), where); }
  void expectEnd() {
    if (at_ != out_.size())
      fuzzFailure("dump has %zu bytes after the last Burst string", out_.size() - at_);
  }

 private:
  std::string_view out_;
  size_t at_ = 0;
};

void expectRowStart(OutputWalk& walk, const char* keyword, int32_t row) {
  walk.expect("\n", keyword);
  walk.expect(keyword, keyword);
  walk.expect(" ", keyword);
  walk.expectNumber(row, keyword);
}

std::string descriptionText(const DescriptionTable& table, int32_t item, DescriptionField field) {
  std::string text;
  for (int32_t c = 0; c < field.room; ++c) {
    uint8_t low = table.data[static_cast<size_t>(item * kDescriptionRecordBytes + field.start + 2 * c)];
    if (low == 0) break;
    text += static_cast<char>(decodeCharacter(low));
  }
  return text;
}

std::string imageText(ConstBytes image, int32_t start, int32_t room, int32_t step) {
  std::string text;
  for (int32_t c = 0; c < room; ++c) {
    uint8_t byte = image[static_cast<size_t>(start + step * c)];
    if (byte == 0) break;
    text += static_cast<char>(byte);
  }
  return text;
}

int32_t expectedField(ConstBytes image, int32_t recordOffset, const FieldSlot& slot) {
  size_t at = static_cast<size_t>(recordOffset + slot.offset);
  switch (slot.type) {
    case FieldType::Unsigned8: return image[at];
    case FieldType::Signed8: return static_cast<int8_t>(image[at]);
    case FieldType::Unsigned16: return image[at] | image[at + 1] << 8;
    case FieldType::Signed16: return static_cast<int16_t>(image[at] | image[at + 1] << 8);
    case FieldType::None: break;
  }
  fuzzFailure("field walk visits an empty slot");
}

// attached[weapon][kind]: whether the weapon attachment table pairs them,
// read in one pass over the table.
using AttachmentFlags = std::array<std::array<bool, kAttachmentKindCount>, kItemCount>;

void readAttachmentFlags(ConstBytes image, const VersionRecord& record, AttachmentFlags& flags) {
  flags = {};
  for (int32_t at = record.chain[0]; at < record.chain[1]; at += 4) {
    size_t entry = static_cast<size_t>(at);
    int attachment = image[entry] | image[entry + 1] << 8;
    int weapon = image[entry + 2] | image[entry + 3] << 8;
    for (int k = 0; k < kAttachmentKindCount; ++k)
      if (weapon < kItemCount && kAttachmentKinds[k].itemNumber == attachment)
        flags[static_cast<size_t>(weapon)][static_cast<size_t>(k)] = true;
  }
}

void walkItemRow(OutputWalk& walk, const RunState& state, const AttachmentFlags& attached,
                 int32_t item) {
  const DescriptionTables& descriptions = state.descriptions;
  ConstBytes image = state.image.bytes();
  expectRowStart(walk, kItemKeyword, item);
  for (DescriptionField field : {kShortName, kLongName, kDescription}) {
    walk.expect("\t", "item text");
    walk.expect(descriptionText(descriptions.items, item, field), "item text");
  }
  walk.expect("\t", "shop text");
  if (descriptions.hasShop()) {
    walk.expect(descriptionText(descriptions.shop, item, kShopName), "shop name");
    walk.expect("\t", "shop text");
    walk.expect(descriptionText(descriptions.shop, item, kShopDescription), "shop description");
  } else {
    walk.expect("n/a\tn/a", "shop text");
  }
  for (const FieldRef& field : kFieldWalk) {
    walk.expect("\t", "class column");
    std::optional<int32_t> record = classRecordOffset(state.version, field.itemClass, item);
    if (record)
      walk.expectNumber(expectedField(image, *record, field.fieldSlot()), "class column");
    else
      walk.expect(kNotApplicable, "class column");
  }
  bool weapon = item <= classLayout(state.version, ItemClass::Weapons).lastItem;
  for (size_t k = 0; k < kAttachmentKindCount; ++k) {
    walk.expect("\t", "attachment column");
    if (!weapon)
      walk.expect(kNotApplicable, "attachment column");
    else
      walk.expect(attached[static_cast<size_t>(item)][k] ? "1" : "0", "attachment column");
  }
}

void walkDump(std::string_view out, const RunState& state) {
  const VersionRecord& record = state.record();
  ConstBytes image = state.image.bytes();
  OutputWalk walk(out);
  walk.expect(columnHeadings(), "heading line");
  AttachmentFlags attached;
  readAttachmentFlags(image, record, attached);
  for (int32_t item = 0; item < kItemCount; ++item) walkItemRow(walk, state, attached, item);

  for (const TableRowKind& kind : kTableRowKinds) {
    TableBounds table = chainedTableBounds(record, kind.table);
    for (int32_t row = 0; row < table.entryCount(); ++row) {
      expectRowStart(walk, kind.keyword, row);
      for (int value = 0; value < kind.valueCount; ++value) {
        size_t at = static_cast<size_t>(table.entryOffset(row) + 2 * value);
        walk.expect("\t", kind.keyword);
        walk.expectNumber(image[at] | image[at + 1] << 8, kind.keyword);
      }
    }
  }
  for (int32_t row = 0; row < record.ammoNameRowCount; ++row) {
    expectRowStart(walk, kAmmoNameKeyword, row);
    walk.expect("\t", kAmmoNameKeyword);
    if (row < record.tableARowCount)
      walk.expect(imageText(image, ammoNameRowOffset(record, AmmoNameTable::A, row),
                            kAmmoNameRoom, 2),
                  kAmmoNameKeyword);
    else
      walk.expect(kNotApplicable, kAmmoNameKeyword);
    walk.expect("\t", kAmmoNameKeyword);
    walk.expect(
        imageText(image, ammoNameRowOffset(record, AmmoNameTable::B, row), kAmmoNameRoom, 2),
        kAmmoNameKeyword);
  }
  for (int32_t n = 0; n < kSoundCount; ++n) {
    expectRowStart(walk, kSoundKeyword, n);
    walk.expect("\t", kSoundKeyword);
    walk.expect(imageText(image, soundStringOffset(record, n), kSoundRoom, 1), kSoundKeyword);
  }
  for (int32_t n = 0; n < kBurstCount; ++n) {
    expectRowStart(walk, kBurstKeyword, n);
    walk.expect("\t", kBurstKeyword);
    walk.expect(imageText(image, burstStringOffset(record, n), kBurstRoom, 1), kBurstKeyword);
  }
  walk.expectEnd();
}

WorkingState& workingStateFor(const RunState& pristine, Content content) {
  static std::array<WorkingState, kVersionCount * kContentCount> states;
  WorkingState& work =
      states[static_cast<size_t>(pristine.version * kContentCount + static_cast<int>(content))];
  if (work.state.image.size == 0) work.copyFrom(pristine);
  return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t flags = size > 1 ? data[1] : 0;
  Content content = flags & 2 ? Content::EdgeCases : Content::Plain;
  const RunState& pristine = pristineRunState(data[0] % kVersionCount, content);
  RunState& state = workingStateFor(pristine, content).state;

  uint32_t touched = 0;
  if (flags & 1) fillWithoutTerminators(state, touched);
  if (size > 2) applyPatches(state, data + 2, size - 2, touched);

  static std::string out;  // kept between inputs: its capacity is the point
  out.clear();
  renderStatsFile(state, out);
  walkDump(out, state);

  restoreRegions(state, pristine, touched);
  return 0;
}
