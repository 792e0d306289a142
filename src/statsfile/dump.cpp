#include "statsfile/dump.h"

#include <charconv>
#include <cstdint>
#include <span>

#include "descriptions/description_tables.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "platform/files.h"
#include "statsfile/stats_layout.h"

namespace torvane {

namespace {

void appendNumber(std::string& out, int32_t value) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// "\n<keyword> <row>": the first field of every row after the heading line.
void beginRow(std::string& out, const char* keyword, int32_t row) {
  out += '\n';
  out += keyword;
  out += ' ';
  appendNumber(out, row);
}

// Ammunition names are 16-bit characters shown by their low byte, unshifted.
// A name that fills its row without a terminator ends with the row.
void appendAmmoName(std::string& out, ConstBytes image, int32_t rowOffset) {
  for (int32_t character = 0; character < kAmmoNameRoom; ++character) {
    uint8_t low = loadU8(image, rowOffset + 2 * character);
    if (low == 0) return;
    out += static_cast<char>(low);
  }
}

// Sound and Burst strings are 8-bit; a full slot without a terminator ends
// with the slot.
void appendSlotString(std::string& out, ConstBytes image, int32_t offset, int32_t room) {
  for (int32_t at = 0; at < room; ++at) {
    uint8_t byte = loadU8(image, offset + at);
    if (byte == 0) return;
    out += static_cast<char>(byte);
  }
}

void appendItemRow(std::string& out, const RunState& state, int32_t item) {
  ConstBytes image = state.image.bytes();
  const DescriptionTables& descriptions = state.descriptions;
  beginRow(out, kItemKeyword, item);
  out += '\t';
  decodeDescription(descriptions.items, item, kShortName, out);
  out += '\t';
  decodeDescription(descriptions.items, item, kLongName, out);
  out += '\t';
  decodeDescription(descriptions.items, item, kDescription, out);
  out += '\t';
  if (descriptions.hasShop()) {
    decodeDescription(descriptions.shop, item, kShopName, out);
    out += '\t';
    decodeDescription(descriptions.shop, item, kShopDescription, out);
  } else {
    out += kNotApplicable;
    out += '\t';
    out += kNotApplicable;
  }
  for (FieldRef field : kFieldWalk) {
    out += '\t';
    std::optional<int32_t> value = readField(image, state.version, field, item);
    if (value)
      appendNumber(out, *value);
    else
      out += kNotApplicable;
  }
  bool weapon = hasAttachmentColumns(state.version, item);
  for (const AttachmentKind& kind : kAttachmentKinds) {
    out += '\t';
    if (!weapon)
      out += kNotApplicable;
    else
      out += hasWeaponAttachment(image, state.record(), item, kind.itemNumber) ? '1' : '0';
  }
}

void appendTableRows(std::string& out, const RunState& state, const TableRowKind& kind) {
  ConstBytes image = state.image.bytes();
  TableBounds table = chainedTableBounds(state.record(), kind.table);
  int32_t row = 0;
  for (int32_t at = table.start; at < table.end; at += table.entrySize, ++row) {
    beginRow(out, kind.keyword, row);
    for (int value = 0; value < kind.valueCount; ++value) {
      out += '\t';
      appendNumber(out, loadU16(image, at + 2 * value));
    }
  }
}

void appendAmmoNameRows(std::string& out, const RunState& state) {
  ConstBytes image = state.image.bytes();
  const VersionRecord& record = state.record();
  for (int32_t row = 0; row < ammoNameRowCount(record, AmmoNameTable::B); ++row) {
    beginRow(out, kAmmoNameKeyword, row);
    out += '\t';
    if (row < ammoNameRowCount(record, AmmoNameTable::A))
      appendAmmoName(out, image, ammoNameRowOffset(record, AmmoNameTable::A, row));
    else
      out += kNotApplicable;
    out += '\t';
    appendAmmoName(out, image, ammoNameRowOffset(record, AmmoNameTable::B, row));
  }
}

void appendStringRows(std::string& out, const RunState& state) {
  ConstBytes image = state.image.bytes();
  const VersionRecord& record = state.record();
  for (int32_t n = 0; n < kSoundCount; ++n) {
    beginRow(out, kSoundKeyword, n);
    out += '\t';
    appendSlotString(out, image, soundStringOffset(record, n), kSoundRoom);
  }
  for (int32_t n = 0; n < kBurstCount; ++n) {
    beginRow(out, kBurstKeyword, n);
    out += '\t';
    appendSlotString(out, image, burstStringOffset(record, n), kBurstRoom);
  }
}

// The game's platform writes text with CR LF; so does the tool, everywhere.
// Every LF gets its CR, those inside stored strings too.
std::string withCrLf(const std::string& text) {
  size_t lineFeeds = 0;
  for (char c : text) lineFeeds += c == '\n';
  std::string out;
  out.reserve(text.size() + lineFeeds);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

void renderStatsFile(const RunState& state, std::string& out) {
  // A few hundred kilobytes in every build: one allocation covers it.
  out.reserve(out.size() + 512 * 1024);
  out += columnHeadings();
  for (int32_t item = 0; item < kItemCount; ++item) appendItemRow(out, state, item);
  for (const TableRowKind& kind : kTableRowKinds) appendTableRows(out, state, kind);
  appendAmmoNameRows(out, state);
  appendStringRows(out, state);
}

bool dumpStats(const char* path, const RunState& state, Console& console) {
  console.print("\nDumping weapon stats...");
  OutputFile file;
  if (!createOutput(path, file, state.faults)) {
    console.printf("Unable to create %s!\n", path);
    return false;
  }
  std::string text;
  renderStatsFile(state, text);
  std::string bytes = withCrLf(text);
  bool written = writeAll(file, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  // The close flushes the last buffered block: only its success makes the
  // file whole.
  bool closed = closeOutput(file);
  if (!written || !closed) {
    console.printf("Error writing %s!\n", path);
    return false;
  }
  console.print("\nDone!\n");
  return true;
}

}  // namespace torvane
