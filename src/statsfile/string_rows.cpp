#include "statsfile/string_rows.h"

#include <array>
#include <string_view>

#include "base/bytes.h"
#include "image/version_catalogue.h"
#include "statsfile/stats_layout.h"

namespace torvane::reader {

namespace {

constexpr int kEnd = TextSource::kEnd;

// The characters that need a look of their own in these strings; runs of all
// others are taken whole.
constexpr std::array<uint8_t, 4> kLineStringSpecials{'\t', '\n', '"', '\0'};

// A string of an ammunition name row: a quote is dropped and the character
// after it taken as it is; a tab, a line feed or the end ends it. Returns
// the character that ended it.
int readName(TextSource& source, TextBuffer& text) {
  for (;;) {
    int c = source.get();
    if (c == '"') c = source.get();
    if (c == kEnd || c == '\t' || c == '\n' || c == 0) return c;
    text.put(c);
    text.append(source.takeRun(kLineStringSpecials));
  }
}

// The string of a Sound or Burst row: tabs and quotes are dropped; a line
// feed or the end ends it.
void readSoundString(TextSource& source, TextBuffer& text) {
  for (;;) {
    int c = source.get();
    if (c == kEnd || c == '\n' || c == 0) return;
    if (c == '\t' || c == '"') continue;
    text.put(c);
    text.append(source.takeRun(kLineStringSpecials));
  }
}

void storeAmmoName(const StatsRow& row, AmmoNameTable table, int32_t target,
                   const TextBuffer& text, int column) {
  Bytes image = row.state.image.bytes();
  int64_t start = ammoNameRowOffset(row.record(), table, target);
  std::string_view stored = text.text();
  // Low bytes only: the high bytes of the 16-bit characters keep their content.
  for (size_t j = 0; j < stored.size(); ++j)
    storeU8(image, start + 2 * static_cast<int64_t>(j), static_cast<uint8_t>(stored[j]));
  storeU8(image, start + 2 * static_cast<int64_t>(stored.size()), 0);
  row.warnIfCut(text, column, nullptr);
}

using StringOffset = int32_t (*)(const VersionRecord& version, int32_t n);

void readLineStringRow(StatsRow& row, int32_t room, StringOffset offsetOf) {
  bool rowGoesOn = row.passOverOneCharacter() != '\n';
  TextBuffer text(room);
  size_t start = row.source.position();
  if (rowGoesOn) {
    readSoundString(row.source, text);
    row.reachColumn(kFirstValueColumn, row.source.ended() && text.text().empty());
  }
  if (row.lacksCharacter(start, kFirstValueColumn) || !row.applies) return;
  storeString(row.state.image.bytes(), offsetOf(row.record(), row.number), text.text());
  row.warnIfCut(text, kFirstValueColumn, nullptr);
}

}  // namespace

void readAmmoNameRow(StatsRow& row, int32_t rowShift) {
  bool rowGoesOn = row.passOverOneCharacter() != '\n';
  int32_t target = row.applies ? row.number + rowShift : 0;
  TextBuffer tableA(kAmmoNameRoom);
  size_t start = row.source.position();
  if (rowGoesOn) {
    int end = readName(row.source, tableA);
    rowGoesOn = end != '\n';
    row.reachColumn(kFirstValueColumn, end == kEnd && tableA.text().empty());
  }
  bool storesA = row.applies && target < ammoNameRowCount(row.record(), AmmoNameTable::A);
  if (storesA && !row.lacksCharacter(start, kFirstValueColumn))
    storeAmmoName(row, AmmoNameTable::A, target, tableA, kFirstValueColumn);
  TextBuffer tableB(kAmmoNameRoom);
  start = row.source.position();
  if (rowGoesOn && readName(row.source, tableB) == kEnd)
    row.reachColumn(kFirstValueColumn + 1, tableB.text().empty());
  if (row.applies && !row.lacksCharacter(start, kFirstValueColumn + 1))
    storeAmmoName(row, AmmoNameTable::B, target, tableB, kFirstValueColumn + 1);
}

void readSoundRow(StatsRow& row) { readLineStringRow(row, kSoundRoom, soundStringOffset); }

void readBurstRow(StatsRow& row) { readLineStringRow(row, kBurstRoom, burstStringOffset); }

}  // namespace torvane::reader
