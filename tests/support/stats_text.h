// Stats text to edit and the state a parse leaves, for the tests of the
// patch reader's rooms: every test parses whole stats text through the
// reader's interface and looks at what it stored and printed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "descriptions/description_tables.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/dump.h"
#include "statsfile/patch_messages.h"
#include "statsfile/stats_layout.h"
#include "statsfile/text_source.h"
#include "statsfile/patch_reader.h"
#include "support/synthetic_game.h"


namespace torvane::testing {

constexpr int kGold = 0;     // "V1.12 (JA2 Gold)"
constexpr int kUbV100 = 13;  // "UB V1.00": 20 ammunition name rows, no shop file
constexpr int kFirstClassColumn = 7;
constexpr int kFirstAttachmentColumn = kFirstClassColumn + kUsedSlotCount;

// ---- Stats text, as lines to edit ----

inline std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || text[at] == separator) {
      parts.emplace_back(text.substr(start, at - start));
      start = at + 1;
    }
  }
  return parts;
}

inline std::string join(const std::vector<std::string>& parts, char separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

inline std::string renderedText(const RunState& state) {
  std::string text;
  renderStatsFile(state, text);
  return text;
}

// The rendered file of a state, line by line; lines[0] is the heading line.
struct StatsLines {
  std::vector<std::string> lines;

  explicit StatsLines(const RunState& state) : lines(split(renderedText(state), '\n')) {}

  // The line whose first column is `first` ("Item 5", "Attach 3").
  std::string& row(std::string_view first) {
    for (std::string& line : lines)
      if (line.size() > first.size() && line.compare(0, first.size(), first) == 0 &&
          line[first.size()] == '\t')
        return line;
    ADD_FAILURE() << "no row " << first;
    return lines[0];
  }
  std::string text() const { return join(lines, '\n'); }
};

// The line with column `column` (1 for the keyword and row number) replaced.
inline std::string withColumn(const std::string& line, int column, std::string value) {
  std::vector<std::string> columns = split(line, '\t');
  columns.at(static_cast<size_t>(column - 1)) = std::move(value);
  return join(columns, '\t');
}

// The item row column of a class field, counted as a spreadsheet counts.
inline int classColumn(ItemClass itemClass, int slot) {
  for (size_t i = 0; i < kFieldWalk.size(); ++i)
    if (kFieldWalk[i].itemClass == itemClass && kFieldWalk[i].slot == slot)
      return kFirstClassColumn + static_cast<int>(i);
  ADD_FAILURE() << "no such field";
  return 0;
}

inline const std::string kHeading = columnHeadings() + "\n";

// ---- Reading back what the reader stored ----

inline std::string shortNameOf(const RunState& state, int item) {
  std::string text;
  decodeDescription(state.descriptions.items, item, kShortName, text);
  return text;
}

// Low bytes up to the terminator, at most `room` characters apart by `stride`.
inline std::string storedString(ConstBytes image, int64_t start, int stride, int room) {
  std::string text;
  for (int j = 0; j < room; ++j) {
    uint8_t c = loadU8(image, start + static_cast<int64_t>(stride) * j);
    if (c == 0) break;
    text += static_cast<char>(c);
  }
  return text;
}

inline std::string ammoNameOf(const RunState& state, AmmoNameTable table, int row) {
  return storedString(state.image.bytes(), ammoNameRowOffset(state.record(), table, row), 2,
                      kAmmoNameRoom);
}
inline std::string soundOf(const RunState& state, int n) {
  return storedString(state.image.bytes(), soundStringOffset(state.record(), n), 1, kSoundRoom);
}
inline std::string burstOf(const RunState& state, int n) {
  return storedString(state.image.bytes(), burstStringOffset(state.record(), n), 1, kBurstRoom);
}

inline uint16_t tableValue(const RunState& state, ChainedTable table, int entry, int value) {
  return loadU16(state.image.bytes(),
                 chainedTableBounds(state.record(), table).entryOffset(entry) + 2 * value);
}

inline int32_t fieldValue(const RunState& state, ItemClass itemClass, int slot, int item) {
  return readField(state.image.bytes(), state.version, {itemClass, static_cast<int8_t>(slot)}, item)
      .value();
}

// Every byte of the image and the description tables, to compare whole states.
struct Snapshot {
  std::vector<uint8_t> image;
  std::vector<uint8_t> items;
  std::vector<uint8_t> shop;

  explicit Snapshot(const RunState& state)
      : image(bytesOf(state.image.bytes())),
        items(bytesOf(state.descriptions.items.bytes())),
        shop(bytesOf(state.descriptions.shop.bytes())) {}
  static std::vector<uint8_t> bytesOf(ConstBytes bytes) { return {bytes.begin(), bytes.end()}; }
  bool operator==(const Snapshot&) const = default;

  void restoreInto(RunState& state) const {
    std::memcpy(state.image.data.get(), image.data(), image.size());
    if (!items.empty())
      std::memcpy(state.descriptions.items.data.get(), items.data(), items.size());
    if (!shop.empty()) std::memcpy(state.descriptions.shop.data.get(), shop.data(), shop.size());
    state.buckets = {};
  }
};

// Offsets at which two byte runs of the same length differ.
inline std::vector<size_t> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  constexpr size_t kChunk = 4096;
  std::vector<size_t> offsets;
  size_t size = std::min(a.size(), b.size());
  for (size_t chunk = 0; chunk < size; chunk += kChunk) {
    size_t end = std::min(size, chunk + kChunk);
    if (std::memcmp(a.data() + chunk, b.data() + chunk, end - chunk) == 0) continue;
    for (size_t i = chunk; i < end; ++i)
      if (a[i] != b[i]) offsets.push_back(i);
  }
  return offsets;
}

inline int pairsCollected(const RunState& state) {
  int total = 0;
  for (const AttachmentBucket& bucket : state.buckets.kinds) total += bucket.added;
  return total;
}

// The table words a rebuild writes for these pairs: in order, then the last
// one repeated up to the capacity.
inline std::vector<uint32_t> rebuiltTable(const std::vector<uint32_t>& pairs, int capacity) {
  std::vector<uint32_t> words(pairs.begin(),
                              pairs.begin() + std::min<ptrdiff_t>(pairs.size(), capacity));
  uint32_t fill = words.empty() ? 0 : words.back();
  words.resize(static_cast<size_t>(capacity), fill);
  return words;
}

inline std::vector<uint32_t> attachmentTableOf(const RunState& state) {
  TableBounds table = chainedTableBounds(state.record(), ChainedTable::WeaponAttachments);
  std::vector<uint32_t> words;
  for (int32_t at = table.start; at < table.end; at += 4)
    words.push_back(loadU32(state.image.bytes(), at));
  return words;
}

// The console text without the warnings about the file as a whole (where it
// ends, how many rows it holds, the build it looks made on), which every
// fragment of a file gets: for tests of what single rows print.
inline std::string withoutFileWarnings(std::string_view text) {
  constexpr std::string_view kFileWarnings[] = {"\nWARNING:  The file ends ",
                                                "\nWARNING:  The file holds ",
                                                "\nWARNING:  This file looks made on "};
  std::string kept(text);
  for (std::string_view warning : kFileWarnings)
    for (size_t at = kept.find(warning); at != std::string::npos; at = kept.find(warning, at)) {
      size_t end = kept.find('\n', at + 1);
      kept.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
  return kept;
}

class PatchReaderTest : public ::testing::Test {
 protected:
  void load(int version) { loadSyntheticRunState(state_, version); }
  void SetUp() override { load(kGold); }

  ParseOutcome parse(std::string_view text) {
    console_.clearCaptured();
    return parseStatsText(text, state_, console_);
  }
  // Parses heading line + `rows` and expects it to complete with exactly
  // `messages` printed before the closing message.
  void parseRows(std::string_view rows, const std::string& messages = "") {
    ASSERT_EQ(parse(kHeading + std::string(rows)), ParseOutcome::Completed) << console_.captured();
    EXPECT_EQ(rowMessages(), messages + kPatchMessages.descriptionsNotSaved);
  }
  std::string output() const { return console_.captured(); }
  // What the rows printed, without the warnings about the whole file.
  std::string rowMessages() const { return withoutFileWarnings(console_.captured()); }

  RunState state_;
  Console console_;
};

// Zeros the attachment table, which then holds no pair: what a row gives is
// all the rebuild writes.
inline void clearAttachmentTable(RunState& state) {
  TableBounds table = chainedTableBounds(state.record(), ChainedTable::WeaponAttachments);
  for (int32_t entry = 0; entry < table.entryCount(); ++entry)
    storeU32(state.image.bytes(), table.entryOffset(entry), 0);
}

// The file in an older layout: an extra column behind each of the four sound
// columns of "Weapons" (whatever it holds is never used), and for the
// 72-heading layout no "BR's Fire Rate" column.
inline std::string inOlderLayout(const std::string& text, int tabs) {
  const int soundColumns[] = {
      classColumn(ItemClass::Weapons, 17), classColumn(ItemClass::Weapons, 19),
      classColumn(ItemClass::Weapons, 21), classColumn(ItemClass::Weapons, 23)};
  const int fireRateColumn = classColumn(ItemClass::BobbyRays2, 0);
  std::vector<std::string> lines = split(text, '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && lines[i].rfind("Item ", 0) != 0) continue;
    std::vector<std::string> columns = split(lines[i], '\t');
    std::vector<std::string> older;
    for (size_t c = 0; c < columns.size(); ++c) {
      int column = static_cast<int>(c) + 1;
      if (tabs == 72 && column == fireRateColumn) continue;
      older.push_back(columns[c]);
      if (std::find(std::begin(soundColumns), std::end(soundColumns), column) !=
          std::end(soundColumns))
        older.push_back(i == 0 ? "Old" : (i % 3 == 0 ? "n/a" : std::to_string(i * 7)));
    }
    lines[i] = join(older, '\t');
  }
  return join(lines, '\n');
}

// Every number column of every item row set to a new value.
inline std::string withEveryValueChanged(const RunState& state, bool keepFireRate) {
  StatsLines file(state);
  const int fireRateColumn = classColumn(ItemClass::BobbyRays2, 0);
  uint32_t next = 11;
  // The cells that lie on another's bytes (some builds' class tables overlap)
  // take the earlier one's value, so that no two give them different values.
  std::vector<std::pair<int32_t, int32_t>> sharedValues;  // image offset, value
  const SharedClassBytes shared = sharedClassBytes(state.version);
  for (std::string& line : file.lines) {
    if (line.rfind("Item ", 0) != 0) continue;
    std::vector<std::string> columns = split(line, '\t');
    const int32_t item = std::stoi(columns[0].substr(5));
    for (size_t c = kFirstClassColumn - 1; c < columns.size(); ++c) {
      bool attachment = static_cast<int>(c) + 1 >= kFirstAttachmentColumn;
      if (columns[c] == "n/a" || (keepFireRate && static_cast<int>(c) + 1 == fireRateColumn))
        continue;
      next = next * 1103515245u + 12345u;
      // Below 128: every value fits every field, so no row warns.
      int32_t value = static_cast<int32_t>(attachment ? (next >> 16) % 2 : (next >> 16) % 128);
      if (!attachment) {
        FieldRef field = kFieldWalk[c + 1 - kFirstClassColumn];
        std::optional<int32_t> at = fieldPosition(state.version, field, item);
        if (at && shared.touches(*at, fieldWidth(field.fieldSlot().type))) {
          // The shared fields are all of one byte.
          auto earlier = std::find_if(sharedValues.begin(), sharedValues.end(),
                                      [&](const auto& claim) { return claim.first == *at; });
          if (earlier != sharedValues.end())
            value = earlier->second;
          else
            sharedValues.emplace_back(*at, value);
        }
      }
      columns[c] = std::to_string(value);
    }
    line = join(columns, '\t');
  }
  return file.text();
}

inline std::string randomEdit(std::mt19937& random, const std::string& line) {
  static const std::string pieces[] = {
      "0",
      "-1",
      "65536",
      "4294967296",
      "99999999999999999999",
      "",
      " ",
      "\"",
      "\"\"",
      "\t",
      "\n",
      "\r",
      "n/a",
      "1.5",
      "x",
      "Item 3",
      "\"7\"",
      "12.0",
      "-3.00",
      "\"7.0\"",
      ".0",
      "1.0e3",
      "300",
      std::string(1, '\0'),
      "Burst 999\t",
      "Item -4\t",
      "AmmoType 15\t",
  };
  std::vector<std::string> columns = split(line, '\t');
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  std::string& column = columns[pick(columns.size())];
  switch (random() % 4) {
    case 0:
      column = pieces[pick(std::size(pieces))];
      break;
    case 1:
      column += pieces[pick(std::size(pieces))];
      break;
    case 2:
      column = std::string(pick(400), static_cast<char>('a' + pick(26)));
      break;
    default:
      column = std::to_string(static_cast<int64_t>(random()) - (1ll << 31));
      break;
  }
  return join(columns, '\t');
}

}  // namespace torvane::testing
