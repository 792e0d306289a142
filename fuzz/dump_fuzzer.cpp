// The dump of an image whose tables hold arbitrary bytes. The output is walked
// row by row against the image itself: every row present, in order, with its
// exact fields, every string cut at its terminator or at the end of its room,
// and nothing after the last Burst string. AddressSanitizer watches that no
// read leaves the image or the description tables.
//
// Each build's compact synthetic state (fuzz_support.h) is dumped and walked
// in full once; after that, a row none of whose bytes an input touched must be
// that dump's row, and only the rows over touched bytes are walked field by
// field.
//
// Input: byte 0 picks the build; byte 1 holds flags (bit 0: the strings that
// are kept, every ammunition name and every Burst string fill their room
// without a terminator; bit 1: start from the synthetic edge-case strings
// instead of the plain ones); then patches of the form region, offset (two
// bytes, little-endian, scaled to the region), length, bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The bytes an input wrote, per buffer: what to put back, and which rows of
// the dump may differ from the pristine one.
class TouchedBytes {
 public:
  void add(Buffer buffer, size_t start, size_t end) {
    if (start < end) spans_[static_cast<size_t>(buffer)].push_back({start, end});
  }
  // Sorts and merges the spans; call before touches().
  void finish() {
    for (std::vector<Span>& spans : spans_) {
      std::sort(spans.begin(), spans.end(),
                [](const Span& a, const Span& b) { return a.start < b.start; });
      size_t kept = 0;
      for (const Span& span : spans) {
        if (kept > 0 && span.start <= spans[kept - 1].end)
          spans[kept - 1].end = std::max(spans[kept - 1].end, span.end);
        else
          spans[kept++] = span;
      }
      spans.resize(kept);
    }
  }
  bool touches(Buffer buffer, int64_t start, int64_t length) const {
    const std::vector<Span>& spans = spans_[static_cast<size_t>(buffer)];
    size_t from = static_cast<size_t>(start), to = static_cast<size_t>(start + length);
    auto after = std::upper_bound(spans.begin(), spans.end(), from,
                                  [](size_t at, const Span& span) { return at < span.end; });
    return after != spans.end() && after->start < to;
  }
  void restore(RunState& state, const RunState& pristine) const;

 private:
  struct Span {
    size_t start;
    size_t end;
  };
  std::array<std::vector<Span>, 3> spans_;
};

void TouchedBytes::restore(RunState& state, const RunState& pristine) const {
  for (Buffer buffer : {Buffer::Image, Buffer::ItemDescriptions, Buffer::ShopDescriptions})
    for (const Span& span : spans_[static_cast<size_t>(buffer)])
      std::memcpy(bufferOf(state, buffer) + span.start, bufferOf(pristine, buffer) + span.start,
                  span.end - span.start);
}

void fillWithoutTerminators(uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(1 + (i * 7) % 255);
}

void fillKeptStrings(RunState& state, TouchedBytes& touched) {
  const VersionRecord& record = state.record();
  auto fill = [&](Buffer buffer, size_t start, size_t length) {
    fillWithoutTerminators(bufferOf(state, buffer) + start, length);
    touched.add(buffer, start, start + length);
  };
  for (int region : {kAmmoNames, kBursts}) {
    Place place = regionPlace(state, region);
    fill(place.buffer, place.start, place.size);
  }
  for (int32_t sound : kKeptSounds)
    fill(Buffer::Image, static_cast<size_t>(soundStringOffset(record, sound)), kSoundRoom);
  for (int32_t item : kKeptItems) {
    size_t record = static_cast<size_t>(item * kDescriptionRecordBytes);
    fill(Buffer::ItemDescriptions, record, kDescriptionRecordBytes);
    if (state.descriptions.hasShop()) fill(Buffer::ShopDescriptions, record, kDescriptionRecordBytes);
  }
}

void applyPatches(RunState& state, const uint8_t* data, size_t size, TouchedBytes& touched) {
  size_t at = 0;
  while (at + 4 <= size) {
    int region = data[at] % kRegionCount;
    size_t scaled = static_cast<size_t>(data[at + 1] | data[at + 2] << 8);
    size_t length = data[at + 3];
    at += 4;
    Place place = regionPlace(state, region);
    uint8_t* bytes = bufferOf(state, place.buffer) + place.start;
    size_t offset = scaled * place.size / 0x10000;
    // Bytes that would run past the region are dropped.
    size_t written = std::min({length, size - at, place.size - offset});
    std::memcpy(bytes + offset, data + at, written);
    touched.add(place.buffer, place.start + offset, place.start + offset + written);
    at += std::min(length, size - at);
  }
}

// ---- The walk of the output ----

class OutputWalk {
 public:
  explicit OutputWalk(std::string_view out) : out_(out) {}
  size_t at() const { return at_; }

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

// A dump walked in full, and where each of its rows begins.
struct ReferenceDump {
  std::string text;
  std::vector<size_t> rowStarts;

  std::string_view row(size_t index) const {
    size_t end = index + 1 < rowStarts.size() ? rowStarts[index + 1] : text.size();
    return std::string_view(text).substr(rowStarts[index], end - rowStarts[index]);
  }
};

// Walks the rows in order: each in full, or, given a reference dump of the
// same build, a row over untouched bytes as the reference has it.
class RowWalk {
 public:
  RowWalk(OutputWalk& walk, const ReferenceDump* reference, std::vector<size_t>* starts)
      : walk_(walk), reference_(reference), starts_(starts) {}

  template <typename WalkRow>
  void row(bool touched, WalkRow&& walkRow) {
    size_t index = next_++;
    if (starts_ != nullptr) starts_->push_back(walk_.at());
    if (reference_ != nullptr && !touched) {
      walk_.expect(reference_->row(index), "a row over untouched bytes");
      return;
    }
    walkRow();
  }

 private:
  OutputWalk& walk_;
  const ReferenceDump* reference_;
  std::vector<size_t>* starts_;
  size_t next_ = 0;
};

void walkDump(std::string_view out, const RunState& state, const ReferenceDump* reference,
              const TouchedBytes* touched, std::vector<size_t>* rowStarts = nullptr) {
  const VersionRecord& record = state.record();
  ConstBytes image = state.image.bytes();
  OutputWalk walk(out);
  RowWalk rows(walk, reference, rowStarts);
  auto inImage = [&](int64_t start, int64_t length) {
    return touched != nullptr && touched->touches(Buffer::Image, start, length);
  };
  walk.expect(columnHeadings(), "heading line");
  AttachmentFlags attached;
  readAttachmentFlags(image, record, attached);
  bool attachmentsTouched = inImage(record.chain[0], record.chain[1] - record.chain[0]);
  for (int32_t item = 0; item < kItemCount; ++item) {
    bool itemTouched = attachmentsTouched && hasAttachmentColumns(state.version, item);
    for (Buffer table : {Buffer::ItemDescriptions, Buffer::ShopDescriptions})
      itemTouched = itemTouched || (touched != nullptr &&
                                    touched->touches(table, item * kDescriptionRecordBytes,
                                                     kDescriptionRecordBytes));
    for (int c = 0; c < kItemClassCount && !itemTouched; ++c) {
      auto itemClass = static_cast<ItemClass>(c);
      std::optional<int32_t> offset = classRecordOffset(state.version, itemClass, item);
      itemTouched = offset && inImage(*offset, classLayout(state.version, itemClass).recordSize);
    }
    rows.row(itemTouched, [&] { walkItemRow(walk, state, attached, item); });
  }

  for (const TableRowKind& kind : kTableRowKinds) {
    TableBounds table = chainedTableBounds(record, kind.table);
    for (int32_t row = 0; row < table.entryCount(); ++row) {
      rows.row(inImage(table.entryOffset(row), 2 * kind.valueCount), [&] {
        expectRowStart(walk, kind.keyword, row);
        for (int value = 0; value < kind.valueCount; ++value) {
          size_t at = static_cast<size_t>(table.entryOffset(row) + 2 * value);
          walk.expect("\t", kind.keyword);
          walk.expectNumber(image[at] | image[at + 1] << 8, kind.keyword);
        }
      });
    }
  }
  for (int32_t row = 0; row < record.ammoNameRowCount; ++row) {
    int32_t rowA = ammoNameRowOffset(record, AmmoNameTable::A, row);
    int32_t rowB = ammoNameRowOffset(record, AmmoNameTable::B, row);
    bool inTableA = row < record.tableARowCount;
    bool rowTouched =
        (inTableA && inImage(rowA, 2 * kAmmoNameRoom)) || inImage(rowB, 2 * kAmmoNameRoom);
    rows.row(rowTouched, [&] {
      expectRowStart(walk, kAmmoNameKeyword, row);
      walk.expect("\t", kAmmoNameKeyword);
      if (inTableA)
        walk.expect(imageText(image, rowA, kAmmoNameRoom, 2), kAmmoNameKeyword);
      else
        walk.expect(kNotApplicable, kAmmoNameKeyword);
      walk.expect("\t", kAmmoNameKeyword);
      walk.expect(imageText(image, rowB, kAmmoNameRoom, 2), kAmmoNameKeyword);
    });
  }
  struct StringRows {
    const char* keyword;
    int32_t count;
    int32_t room;
    int32_t (*offset)(const VersionRecord&, int32_t);
  };
  for (const StringRows& strings : {StringRows{kSoundKeyword, kSoundCount, kSoundRoom, soundStringOffset},
                                    StringRows{kBurstKeyword, kBurstCount, kBurstRoom, burstStringOffset}}) {
    for (int32_t n = 0; n < strings.count; ++n) {
      int32_t offset = strings.offset(record, n);
      rows.row(inImage(offset, strings.room), [&] {
        expectRowStart(walk, strings.keyword, n);
        walk.expect("\t", strings.keyword);
        walk.expect(imageText(image, offset, strings.room, 1), strings.keyword);
      });
    }
  }
  walk.expectEnd();
}

// The compact synthetic state of a build, its dump walked in full once, and
// the working copy that inputs patch.
struct DumpBuild {
  const RunState* pristine;
  ReferenceDump reference;
  WorkingState work;
};

DumpBuild& buildFor(int version, Content content) {
  static std::array<std::unique_ptr<DumpBuild>, kVersionCount * kContentCount> builds;
  std::unique_ptr<DumpBuild>& slot =
      builds[static_cast<size_t>(version * kContentCount + static_cast<int>(content))];
  if (!slot) {
    slot = std::make_unique<DumpBuild>();
    const RunState& pristine = compactRunState(version, content);
    slot->pristine = &pristine;
    renderStatsFile(pristine, slot->reference.text);
    walkDump(slot->reference.text, pristine, nullptr, nullptr, &slot->reference.rowStarts);
    slot->work.copyFrom(pristine);
  }
  return *slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t flags = size > 1 ? data[1] : 0;
  Content content = flags & 2 ? Content::EdgeCases : Content::Plain;
  DumpBuild& build = buildFor(data[0] % kVersionCount, content);
  RunState& state = build.work.state;

  TouchedBytes touched;
  if (flags & 1) fillKeptStrings(state, touched);
  if (size > 2) applyPatches(state, data + 2, size - 2, touched);
  touched.finish();

  static std::string out;  // kept between inputs: its capacity is the point
  out.clear();
  renderStatsFile(state, out);
  walkDump(out, state, &build.reference, &touched);

  touched.restore(state, *build.pristine);
  return 0;
}
