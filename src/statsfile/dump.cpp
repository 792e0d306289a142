#include "statsfile/dump.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <cstdint>
#include <span>

#include "descriptions/description_tables.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "statsfile/stats_layout.h"

namespace torvane {

namespace {

// The text under construction, with its line ends. With `whole` set, `out`
// holds only the row being rendered, and each finished row moves on to
// `whole`, whose growth is checked: the whole text's buffer is the one large
// allocation of a make.
struct StatsText {
  std::string& out;
  LineEnds lineEnds;
  GrowingBuffer* whole = nullptr;
  StatsTextCells* cells = nullptr;  // only with the whole text in `out`

  void cellBeginsAt(size_t at) {
    if (cells != nullptr) cells->cellStarts.push_back(static_cast<uint32_t>(at));
  }
  void cellBegins() { cellBeginsAt(out.size()); }
  void nextCell() {
    out += '\t';
    cellBegins();
  }
  // The entry after a row's last cell: one past where its line end begins.
  void rowEnds() {
    if (cells != nullptr && !cells->rowCells.empty())
      cells->cellStarts.push_back(static_cast<uint32_t>(out.size() + 1));
  }

  void rowDone() {
    if (whole == nullptr) return;
    whole->append(out);
    out.clear();
  }

  void endLine() {
    if (lineEnds == LineEnds::CrLf) out += '\r';
    out += '\n';
  }
  // Stored strings may hold LFs of their own; each gets its CR too. Called
  // after appending a string that began at `start`.
  void keepLineEndsFrom(size_t start) {
    if (lineEnds != LineEnds::CrLf || out.find('\n', start) == std::string::npos) return;
    std::string tail = out.substr(start);
    out.resize(start);
    for (char c : tail) {
      if (c == '\n') out += '\r';
      out += c;
    }
  }
};

// An item row's class and flag columns: a tab and at most six characters
// each ("-32768", "n/a").
constexpr size_t kNumericCells = kHeadingCount - kFixedHeadingCount;
constexpr size_t kNumericCellRoom = 8;
constexpr size_t kNotApplicableSize = std::char_traits<char>::length(kNotApplicable);
static_assert(kNotApplicableSize < kNumericCellRoom);

// "\n<keyword> <row>": the first field of every row after the heading line.
void beginRow(StatsText& text, const char* keyword, int32_t row) {
  text.rowDone();
  text.rowEnds();
  text.endLine();
  if (text.cells != nullptr)
    text.cells->rowCells.push_back(static_cast<uint32_t>(text.cells->cellStarts.size()));
  text.cellBegins();
  text.out += keyword;
  text.out += ' ';
  appendNumber(text.out, row);
}

// Ammunition names are 16-bit characters shown by their low byte, unshifted.
// A name that fills its row without a terminator ends with the row.
void appendAmmoName(StatsText& text, ConstBytes image, int32_t rowOffset) {
  size_t start = text.out.size();
  appendStoredString(text.out, image, rowOffset, 2, kAmmoNameRoom);
  text.keepLineEndsFrom(start);
}

// Sound and Burst strings are 8-bit; a full slot without a terminator ends
// with the slot.
void appendSlotString(StatsText& text, ConstBytes image, int32_t offset, int32_t room) {
  size_t start = text.out.size();
  appendStoredString(text.out, image, offset, 1, room);
  text.keepLineEndsFrom(start);
}

void appendDescription(StatsText& text, const DescriptionTable& table, int32_t item,
                       DescriptionField field) {
  text.nextCell();
  size_t start = text.out.size();
  decodeDescription(table, item, field, text.out);
  text.keepLineEndsFrom(start);
}

void appendItemRow(StatsText& text, const RunState& state, const WeaponAttachmentFlags& flags,
                   int32_t item) {
  std::string& out = text.out;
  ConstBytes image = state.image.bytes();
  const DescriptionTables& descriptions = state.descriptions;
  beginRow(text, kItemKeyword, item);
  appendDescription(text, descriptions.items, item, kShortName);
  appendDescription(text, descriptions.items, item, kLongName);
  appendDescription(text, descriptions.items, item, kDescription);
  if (descriptions.hasShop()) {
    appendDescription(text, descriptions.shop, item, kShopName);
    appendDescription(text, descriptions.shop, item, kShopDescription);
  } else {
    text.nextCell();
    out += kNotApplicable;
    text.nextCell();
    out += kNotApplicable;
  }
  // Each class's record is looked up once; its fields follow in the walk.
  std::array<std::optional<int32_t>, kItemClassCount> records;
  for (int c = 0; c < kItemClassCount; ++c)
    records[static_cast<size_t>(c)] = classRecordOffset(state.version, static_cast<ItemClass>(c), item);
  // The numeric columns are short: written into one buffer, appended once.
  std::array<char, kNumericCells * kNumericCellRoom> cells;
  char* at = cells.data();
  auto nextCell = [&] {
    *at++ = '\t';
    text.cellBeginsAt(out.size() + static_cast<size_t>(at - cells.data()));
  };
  auto notApplicable = [&] { at = std::copy_n(kNotApplicable, kNotApplicableSize, at); };
  for (FieldRef field : kFieldWalk) {
    nextCell();
    const std::optional<int32_t>& record = records[static_cast<size_t>(field.itemClass)];
    if (record) {
      const FieldSlot& slot = field.fieldSlot();
      at = std::to_chars(at, at + kNumericCellRoom - 1,
                         readFieldAt(image, slot.type, *record + slot.offset)).ptr;
    } else {
      notApplicable();
    }
  }
  bool weapon = hasAttachmentColumns(state.version, item);
  for (int kind = 0; kind < kAttachmentKindCount; ++kind) {
    nextCell();
    if (!weapon)
      notApplicable();
    else
      *at++ = flags.has(item, kind) ? '1' : '0';
  }
  out.append(cells.data(), static_cast<size_t>(at - cells.data()));
}

void appendTableRows(StatsText& text, const RunState& state, const TableRowKind& kind) {
  ConstBytes image = state.image.bytes();
  TableBounds table = chainedTableBounds(state.record(), kind.table);
  int32_t row = 0;
  for (int32_t at = table.start; at < table.end; at += table.entrySize, ++row) {
    beginRow(text, kind.keyword, row);
    for (int value = 0; value < kind.valueCount; ++value) {
      text.nextCell();
      appendNumber(text.out, loadU16(image, at + 2 * value));
    }
  }
}

void appendAmmoNameRows(StatsText& text, const RunState& state) {
  ConstBytes image = state.image.bytes();
  const VersionRecord& record = state.record();
  for (int32_t row = 0; row < ammoNameRowCount(record, AmmoNameTable::B); ++row) {
    beginRow(text, kAmmoNameKeyword, row);
    text.nextCell();
    if (row < ammoNameRowCount(record, AmmoNameTable::A))
      appendAmmoName(text, image, ammoNameRowOffset(record, AmmoNameTable::A, row));
    else
      text.out += kNotApplicable;
    text.nextCell();
    appendAmmoName(text, image, ammoNameRowOffset(record, AmmoNameTable::B, row));
  }
}

void appendStringRows(StatsText& text, const RunState& state) {
  ConstBytes image = state.image.bytes();
  const VersionRecord& record = state.record();
  for (int32_t n = 0; n < kSoundCount; ++n) {
    beginRow(text, kSoundKeyword, n);
    text.nextCell();
    appendSlotString(text, image, soundStringOffset(record, n), kSoundRoom);
  }
  for (int32_t n = 0; n < kBurstCount; ++n) {
    beginRow(text, kBurstKeyword, n);
    text.nextCell();
    appendSlotString(text, image, burstStringOffset(record, n), kBurstRoom);
  }
}

// A few hundred kilobytes in every build: one allocation covers the stats
// file; a row, a few kilobytes at most, fits in the smaller one.
constexpr size_t kStatsTextReserve = 512 * 1024;
constexpr size_t kRowReserve = 16 * 1024;

void render(const RunState& state, StatsText& text) {
  text.out.reserve(text.out.size() + (text.whole != nullptr ? kRowReserve : kStatsTextReserve));
  text.out += columnHeadings();
  WeaponAttachmentFlags flags = collectWeaponAttachments(state.image.bytes(), state.record());
  for (int32_t item = 0; item < kItemCount; ++item) appendItemRow(text, state, flags, item);
  for (const TableRowKind& kind : kTableRowKinds) appendTableRows(text, state, kind);
  appendAmmoNameRows(text, state);
  appendStringRows(text, state);
  text.rowDone();
  text.rowEnds();
}

}  // namespace

void renderStatsFile(const RunState& state, std::string& out, LineEnds lineEnds,
                     StatsTextCells* cells) {
  StatsText text{out, lineEnds, nullptr, cells};
  render(state, text);
}

namespace {

// A mistyped command line must not turn the game's own files into a stats file.
bool isGameFile(const char* path, const char* executablePath, const VersionRecord& record) {
  const char* gameFiles[] = {executablePath, record.itemDescriptionPath,
                             record.hasShopDescriptions() ? record.shopDescriptionPath : nullptr};
  for (const char* gameFile : gameFiles)
    if (gameFile != nullptr && sameFile(path, gameFile)) return true;
  return false;
}

}  // namespace

bool dumpStats(const char* path, const char* executablePath, const RunState& state,
               Console& console) {
  console.print("\nDumping weapon stats...");
  if (isGameFile(path, executablePath, state.record())) {
    console.printf("Unable to create %s: it is one of the game's files!\n",
                   pathForDisplay(path).c_str());
    return false;
  }
  GrowingBuffer whole = state.faults.unallocated == RunBuffer::StatsText
                            ? GrowingBuffer::refusingMemory()
                            : GrowingBuffer();
  std::string row;
  StatsText text{row, LineEnds::CrLf, &whole};
  if (whole.reserve(kStatsTextReserve)) render(state, text);
  if (whole.unobtainable() != 0) {
    // Far below 2 GiB: the size fits the message's %d.
    console.printf("Unable to allocate %d bytes.\n", static_cast<int>(whole.unobtainable()));
    return false;
  }
  // Written whole or not at all: a failed write leaves the file that was there.
  switch (writeWholeFile(path, whole.bytes(), state.faults)) {
    case WholeFileWrite::Written:
      break;
    case WholeFileWrite::NotCreated:
      console.printf("Unable to create %s!\n", pathForDisplay(path).c_str());
      return false;
    case WholeFileWrite::NotWritten:
      console.printf("Error writing %s!\n", pathForDisplay(path).c_str());
      return false;
  }
  console.print("\nDone!\n");
  return true;
}

}  // namespace torvane
