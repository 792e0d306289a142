// The patch reader on stats text in memory, over synthetic builds: every rule
// of the reader, its tolerance of edited files and its warnings.
#include "statsfile/patch_reader.h"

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
#include "support/synthetic_game.h"

namespace torvane {
namespace {

constexpr int kGold = 0;     // "V1.12 (JA2 Gold)"
constexpr int kUbV100 = 13;  // "UB V1.00": 20 ammunition name rows, no shop file
constexpr int kFirstClassColumn = 7;
constexpr int kFirstAttachmentColumn = kFirstClassColumn + kUsedSlotCount;

// ---- Stats text, as lines to edit ----

std::vector<std::string> split(std::string_view text, char separator) {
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

std::string join(const std::vector<std::string>& parts, char separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string renderedText(const RunState& state) {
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
std::string withColumn(const std::string& line, int column, std::string value) {
  std::vector<std::string> columns = split(line, '\t');
  columns.at(static_cast<size_t>(column - 1)) = std::move(value);
  return join(columns, '\t');
}

// The item row column of a class field, counted as a spreadsheet counts.
int classColumn(ItemClass itemClass, int slot) {
  for (size_t i = 0; i < kFieldWalk.size(); ++i)
    if (kFieldWalk[i].itemClass == itemClass && kFieldWalk[i].slot == slot)
      return kFirstClassColumn + static_cast<int>(i);
  ADD_FAILURE() << "no such field";
  return 0;
}

const std::string kHeading = columnHeadings() + "\n";

// ---- Reading back what the reader stored ----

std::string shortNameOf(const RunState& state, int item) {
  std::string text;
  decodeDescription(state.descriptions.items, item, kShortName, text);
  return text;
}

// Low bytes up to the terminator, at most `room` characters apart by `stride`.
std::string storedString(ConstBytes image, int64_t start, int stride, int room) {
  std::string text;
  for (int j = 0; j < room; ++j) {
    uint8_t c = loadU8(image, start + static_cast<int64_t>(stride) * j);
    if (c == 0) break;
    text += static_cast<char>(c);
  }
  return text;
}

std::string ammoNameOf(const RunState& state, AmmoNameTable table, int row) {
  return storedString(state.image.bytes(), ammoNameRowOffset(state.record(), table, row), 2,
                      kAmmoNameRoom);
}
std::string soundOf(const RunState& state, int n) {
  return storedString(state.image.bytes(), soundStringOffset(state.record(), n), 1, kSoundRoom);
}
std::string burstOf(const RunState& state, int n) {
  return storedString(state.image.bytes(), burstStringOffset(state.record(), n), 1, kBurstRoom);
}

uint16_t tableValue(const RunState& state, ChainedTable table, int entry, int value) {
  return loadU16(state.image.bytes(),
                 chainedTableBounds(state.record(), table).entryOffset(entry) + 2 * value);
}

int32_t fieldValue(const RunState& state, ItemClass itemClass, int slot, int item) {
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
std::vector<size_t> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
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

int pairsCollected(const RunState& state) {
  int total = 0;
  for (const AttachmentBucket& bucket : state.buckets.kinds) total += bucket.added;
  return total;
}

// The table words a rebuild writes for these pairs: in order, then the last
// one repeated up to the capacity.
std::vector<uint32_t> rebuiltTable(const std::vector<uint32_t>& pairs, int capacity) {
  std::vector<uint32_t> words(pairs.begin(),
                              pairs.begin() + std::min<ptrdiff_t>(pairs.size(), capacity));
  uint32_t fill = words.empty() ? 0 : words.back();
  words.resize(static_cast<size_t>(capacity), fill);
  return words;
}

std::vector<uint32_t> attachmentTableOf(const RunState& state) {
  TableBounds table = chainedTableBounds(state.record(), ChainedTable::WeaponAttachments);
  std::vector<uint32_t> words;
  for (int32_t at = table.start; at < table.end; at += 4)
    words.push_back(loadU32(state.image.bytes(), at));
  return words;
}

class PatchReaderTest : public ::testing::Test {
 protected:
  void load(int version) { testing::loadSyntheticRunState(state_, version); }
  void SetUp() override { load(kGold); }

  ParseOutcome parse(std::string_view text) {
    console_.clearCaptured();
    return parseStatsText(text, state_, console_);
  }
  // Parses heading line + `rows` and expects it to complete with exactly
  // `messages` printed before the closing message.
  void parseRows(std::string_view rows, const std::string& messages = "") {
    ASSERT_EQ(parse(kHeading + std::string(rows)), ParseOutcome::Completed) << console_.captured();
    EXPECT_EQ(console_.captured(), messages + kPatchMessages.descriptionsNotSaved);
  }
  std::string output() const { return console_.captured(); }

  RunState state_;
  Console console_;
};

// ---- The file make writes reads back unchanged ----

// The "1" columns of the dump, in the order the rebuild writes them, with the
// table's pairs that no row decides ahead of each kind's.
std::vector<uint32_t> pairsShownByTheDump(const RunState& state) {
  std::vector<uint32_t> pairs;
  int lastWeapon = classLayout(state.version, ItemClass::Weapons).lastItem;
  for (const AttachmentKind& kind : kAttachmentKinds)
    for (int item = 0; item <= lastWeapon; ++item)
      if (hasWeaponAttachment(state.image.bytes(), state.record(), item, kind.itemNumber))
        pairs.push_back(packAttachment(item, kind.itemNumber));
  return testing::attachmentPairsAfterPatch(state.image.bytes(), state.version, pairs);
}

// Zeros the attachment table, which then holds no pair: what a row gives is
// all the rebuild writes.
void clearAttachmentTable(RunState& state) {
  TableBounds table = chainedTableBounds(state.record(), ChainedTable::WeaponAttachments);
  for (int32_t entry = 0; entry < table.entryCount(); ++entry)
    storeU32(state.image.bytes(), table.entryOffset(entry), 0);
}

// What a spreadsheet may do to the file on saving it: CR LF line ends, and
// quotes around every field that holds a space ("Item 5", "Attach 3", names).
std::string spreadsheetSaved(std::string_view text) {
  std::vector<std::string> lines = split(text, '\n');
  std::string saved;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> fields = split(lines[i], '\t');
    for (std::string& field : fields)
      if (field.find(' ') != std::string::npos) field = "\"" + field + "\"";
    if (i > 0) saved += "\r\n";
    saved += join(fields, '\t');
  }
  return saved;
}

TEST_F(PatchReaderTest, TheFileMakeWritesChangesOnlyTheAttachmentTableInEveryBuild) {
  for (int version = 0; version < kVersionCount; ++version) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    load(version);
    const Snapshot before(state_);
    const std::vector<uint32_t> pairs = pairsShownByTheDump(state_);
    const std::string text = renderedText(state_);
    TableBounds table = chainedTableBounds(state_.record(), ChainedTable::WeaponAttachments);

    for (const std::string& variant : {text, spreadsheetSaved(text)}) {
      before.restoreInto(state_);
      ASSERT_EQ(parse(variant), ParseOutcome::Completed) << output();
      EXPECT_EQ(output(), kPatchMessages.descriptionsNotSaved);
      rebuildWeaponAttachments(state_.image.bytes(), state_.record(), state_.buckets, console_);

      Snapshot after(state_);
      for (size_t offset : differences(before.image, after.image))
        ASSERT_TRUE(offset >= static_cast<size_t>(table.start) &&
                    offset < static_cast<size_t>(table.end))
            << "image byte " << offset << " changed";
      EXPECT_EQ(attachmentTableOf(state_), rebuiltTable(pairs, table.entryCount()));
      EXPECT_EQ(after.items, before.items);
      EXPECT_EQ(after.shop, before.shop);
    }
  }
}

// ---- The heading line ----

TEST_F(PatchReaderTest, TheHeadingLineTabCountPicksTheLayoutOrEndsTheParse) {
  struct Case {
    int tabs;
    bool completes;
    std::string messages;
  } cases[] = {
      {69, true, ""},
      {73, true, "\nWARNING:  Older version datafile detected!  (73 Headings) (Converting...)\n"},
      {72, true, "\nWARNING:  Older version datafile detected!  (72 Headings) (Converting...)\n"},
      {70, false,
       "Error while parsing!  (70 Headings)\nIf you are using a textfile from an older version, "
       "you\nuse MAKE to create a new textfile.  See documentation.\n"},
      {0, false,
       "Error while parsing!  (0 Headings)\nIf you are using a textfile from an older version, "
       "you\nuse MAKE to create a new textfile.  See documentation.\n"},
  };
  const Snapshot before(state_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tabs);
    before.restoreInto(state_);
    // Only the tabs count: not the heading texts, not other characters.
    std::string heading = "x\r" + std::string(static_cast<size_t>(c.tabs), '\t') + "\"y\"\n";
    ParseOutcome outcome = parse(heading + "Burst 2\tnew");
    EXPECT_EQ(outcome, c.completes ? ParseOutcome::Completed : ParseOutcome::Failed);
    EXPECT_EQ(output(), c.messages + (c.completes ? kPatchMessages.descriptionsNotSaved : ""));
    EXPECT_EQ(burstOf(state_, 2) == "new", c.completes);
  }
}

TEST_F(PatchReaderTest, AHeadingLineWithoutItsLineFeedIsAnError) {
  const Snapshot before(state_);
  for (std::string_view text : {std::string_view(""), std::string_view("Offset\tShort Name"),
                                std::string_view(kHeading).substr(0, kHeading.size() - 1)}) {
    EXPECT_EQ(parse(text), ParseOutcome::Failed);
    EXPECT_EQ(output(), "Error while parsing headings!\n");
  }
  EXPECT_TRUE(Snapshot(state_) == before);
}

TEST_F(PatchReaderTest, AReadErrorEndsTheParseWithAnError) {
  for (std::string text : {std::string("Offset\tShort"), kHeading + "Burst 2\tnew"}) {
    TextSource source({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                      TextSource::MemoryEnd::ReadError);
    console_.clearCaptured();
    EXPECT_EQ(readStatsText(source, "stats.txt", state_, console_), ParseOutcome::Failed);
    bool headingRead = text.find('\n') != std::string::npos;
    EXPECT_EQ(output(),
              headingRead ? "Error while reading stats.txt!\n" : "Error while parsing headings!\n");
  }
}

// ---- Older layouts ----

// The file in an older layout: an extra column behind each of the four sound
// columns of "Weapons" (whatever it holds is never used), and for the
// 72-heading layout no "BR's Fire Rate" column.
std::string inOlderLayout(const std::string& text, int tabs) {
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
std::string withEveryValueChanged(const RunState& state, bool keepFireRate) {
  StatsLines file(state);
  const int fireRateColumn = classColumn(ItemClass::BobbyRays2, 0);
  uint32_t next = 11;
  for (std::string& line : file.lines) {
    if (line.rfind("Item ", 0) != 0) continue;
    std::vector<std::string> columns = split(line, '\t');
    for (size_t c = kFirstClassColumn - 1; c < columns.size(); ++c) {
      bool attachment = static_cast<int>(c) + 1 >= kFirstAttachmentColumn;
      if (columns[c] == "n/a" || (keepFireRate && static_cast<int>(c) + 1 == fireRateColumn))
        continue;
      next = next * 1103515245u + 12345u;
      // Below 128: every value fits every field, so no row warns.
      columns[c] = std::to_string(attachment ? (next >> 16) % 2 : (next >> 16) % 128);
    }
    line = join(columns, '\t');
  }
  return file.text();
}

TEST_F(PatchReaderTest, OlderLayoutsPutEveryValueIntoTheSameField) {
  for (int version : {kGold, kUbV100}) {
    for (int tabs : {73, 72}) {
      SCOPED_TRACE(std::string(kVersionCatalogue[version].label) + ", " + std::to_string(tabs));
      load(version);
      const Snapshot original(state_);
      // The 72-heading layout has no "BR's Fire Rate": that field keeps its value.
      std::string current = withEveryValueChanged(state_, tabs == 72);
      ASSERT_EQ(parse(current), ParseOutcome::Completed) << output();
      const Snapshot expected(state_);
      const AttachmentBuckets expectedPairs = state_.buckets;
      ASSERT_FALSE(expected == original);

      original.restoreInto(state_);
      ASSERT_EQ(parse(inOlderLayout(current, tabs)), ParseOutcome::Completed);
      EXPECT_EQ(output(), "\nWARNING:  Older version datafile detected!  (" + std::to_string(tabs) +
                              " Headings) (Converting...)\n" + kPatchMessages.descriptionsNotSaved);
      EXPECT_TRUE(Snapshot(state_) == expected);
      for (int k = 0; k < kAttachmentKindCount; ++k)
        EXPECT_EQ(state_.buckets.kinds[k].slots, expectedPairs.kinds[k].slots);
    }
  }
}

// ---- Keywords ----

TEST_F(PatchReaderTest, KeywordsAreWholeWordsInAnyLetterCaseAfterAnyNonLetters) {
  parseRows(
      "\n\n  12 -; \t\"\r\nBURST 2\tupper"
      "\nbUrSt 3\tmixed"
      "\n7\t8\t-\tburst 4\tafter numbers");
  EXPECT_EQ(burstOf(state_, 2), "upper");
  EXPECT_EQ(burstOf(state_, 3), "mixed");
  EXPECT_EQ(burstOf(state_, 4), "after numbers");
}

TEST_F(PatchReaderTest, OnlyASpaceEndsAKeyword) {
  struct Case {
    std::string rows;
    std::string shown;
  } cases[] = {
      {"\nItem\t5\tKnife\tLong name", "Item\t5\tKnife\tLong"},
      {"\nBurst5\tShort name", "Burst5\tShort"},
      {"\nBursts 5\tx", "Bursts"},
      // A column of text behind a row's numbers begins a keyword.
      {"\nAttach 3\t1\t2\tn/a\nBurst 2\tx", "n/a\nBurst"},
      {"\n" + std::string(300, 'B') + " 5\tx", std::string(255, 'B')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(parse(kHeading + c.rows), ParseOutcome::Failed);
    EXPECT_EQ(output(), "Error while parsing! (" + c.shown + ")\n");
  }
}

TEST_F(PatchReaderTest, ALastWordWithoutItsSpaceIsDropped) {
  parseRows("\nBurst 2\tnew\nAttach");
  parseRows("\nBurst 2\tnew\nNoKeywordAtAll");
  EXPECT_EQ(burstOf(state_, 2), "new");
}

TEST_F(PatchReaderTest, AZeroByteEndsAKeywordsTextLikeItsTerminator) {
  parseRows(std::string("\nBurst\0ignored 2\tnew", 20));
  EXPECT_EQ(burstOf(state_, 2), "new");
}

// ---- Table rows and numbers ----

TEST_F(PatchReaderTest, TableRowsStoreTheLow16BitsOfEachNumber) {
  parseRows(
      "\nAttach 3\t-1\t65536"
      "\nCombine2 4\t1\t2\t3\t65539"
      "\nConvertAmmo 1\t+7\t-32768",
      "\nWARNING:  Attach 3, column 2: -1 does not fit an unsigned 16-bit table entry; stored as "
      "65535.\n"
      "\nWARNING:  Attach 3, column 3: 65536 does not fit an unsigned 16-bit table entry; stored "
      "as 0.\n"
      "\nWARNING:  Combine2 4, column 5: 65539 does not fit an unsigned 16-bit table entry; "
      "stored as 3.\n"
      "\nWARNING:  ConvertAmmo 1, column 3: -32768 does not fit an unsigned 16-bit table entry; "
      "stored as 32768.\n");
  const std::vector<uint8_t> image = Snapshot::bytesOf(state_.image.bytes());
  auto bytesAt = [&](ChainedTable table, int entry, int count) {
    size_t at = static_cast<size_t>(chainedTableBounds(state_.record(), table).entryOffset(entry));
    return std::vector<uint8_t>(image.begin() + at, image.begin() + at + count);
  };
  EXPECT_EQ(bytesAt(ChainedTable::Attach, 3, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(bytesAt(ChainedTable::Combine2, 4, 8), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 3, 0}));
  EXPECT_EQ(bytesAt(ChainedTable::ConvertAmmo, 1, 4), (std::vector<uint8_t>{7, 0, 0x00, 0x80}));
}

TEST_F(PatchReaderTest, NumbersAreSeparatedByAnyWhitespaceAndMayBeQuoted) {
  parseRows(
      "\nAttach 1 11 12"
      "\n\"Attach 2\"\t\"21\"\t\"22\""
      "\nAttach 3 \t 31 \r\t 32\t\t"
      "\nAttach 4\t41\t42\t99\t100");  // extra number columns are passed over
  for (int entry = 1; entry <= 4; ++entry) {
    EXPECT_EQ(tableValue(state_, ChainedTable::Attach, entry, 0), entry * 10 + 1);
    EXPECT_EQ(tableValue(state_, ChainedTable::Attach, entry, 1), entry * 10 + 2);
  }
}

TEST_F(PatchReaderTest, NumbersBeyond32BitsAreTakenModulo2To32WithAWarning) {
  parseRows(
      "\nAttach 3\t4294967303\t-4294967297\nAttach 4\t99999999999999999999\t2147483647"
      "\nAttach 5\t-2147483648\t-2147483649",
      "\nWARNING:  Attach 3, column 2: beyond the 32-bit range; taken modulo 2^32.\n"
      "\nWARNING:  Attach 3, column 3: beyond the 32-bit range; taken modulo 2^32.\n"
      "\nWARNING:  Attach 4, column 2: beyond the 32-bit range; taken modulo 2^32.\n"
      // Within 32 bits, a number is told that it does not fit its 16 bits.
      "\nWARNING:  Attach 4, column 3: 2147483647 does not fit an unsigned 16-bit table entry; "
      "stored as 65535.\n"
      "\nWARNING:  Attach 5, column 2: -2147483648 does not fit an unsigned 16-bit table entry; "
      "stored as 0.\n"
      "\nWARNING:  Attach 5, column 3: beyond the 32-bit range; taken modulo 2^32.\n");
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 0), 7);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 1), 65535);
  // 10^20 modulo 2^32 is 0x63100000, so 10^20 - 1 ends in 0xFFFF.
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 4, 0), 0xFFFF);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 4, 1), 65535);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 5, 0), 0);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 5, 1), 65535);
}

// Every value is stored cut, as files that rely on it expect; a value that
// the cut changes is told, by the width and signedness of its field.
TEST_F(PatchReaderTest, ClassColumnsAreCutToTheWidthOfTheirFieldWithAWarning) {
  struct Case {
    ItemClass itemClass;
    int slot;
    const char* typed;
    int32_t stored;
    const char* warning;  // "" when the value fits
  } cases[] = {
      {ItemClass::Weapons, 8, "300", 44,
       "Item 5, column 15 (Damage): 300 does not fit an unsigned 8-bit field; stored as 44."},
      {ItemClass::Weapons, 8, "-1", 255,
       "Item 5, column 15 (Damage): -1 does not fit an unsigned 8-bit field; stored as 255."},
      {ItemClass::Weapons, 8, "255", 255, ""},
      {ItemClass::AllItems, 14, "-1", -1, ""},  // "Durability", signed
      {ItemClass::AllItems, 14, "-128", -128, ""},
      {ItemClass::AllItems, 14, "200", -56,
       "Item 5, column 42 (Durability): 200 does not fit a signed 8-bit field; stored as -56."},
      {ItemClass::AllItems, 15, "-129", 127,
       "Item 5, column 43 (Repair): -129 does not fit a signed 8-bit field; stored as 127."},
      {ItemClass::AllItems, 12, "70000", 4464,
       "Item 5, column 40 (Price): 70000 does not fit an unsigned 16-bit field; stored as 4464."},
      {ItemClass::AllItems, 12, "65535", 65535, ""},
      {ItemClass::BobbyRays2, 0, "40000", -25536,
       "Item 5, column 62 (BR's Fire Rate): 40000 does not fit a signed 16-bit field; stored as "
       "-25536."},
      {ItemClass::BobbyRays2, 0, "-32768", -32768, ""},
  };
  StatsLines file(state_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string row = withColumn(file.row("Item 5"), classColumn(c.itemClass, c.slot), c.typed);
    const std::string warning = *c.warning ? "\nWARNING:  " + std::string(c.warning) + "\n" : "";
    // The quick reading of a plain row, and the careful one of a quoted value.
    parseRows("\n" + row, warning);
    EXPECT_EQ(fieldValue(state_, c.itemClass, c.slot, 5), c.stored);
    row = withColumn(row, classColumn(c.itemClass, c.slot), "\"" + std::string(c.typed) + "\"");
    parseRows("\n" + row, warning);
    EXPECT_EQ(fieldValue(state_, c.itemClass, c.slot, 5), c.stored);
  }
  // An older layout names the column where its file has it.
  std::string row = withColumn(file.row("Item 5"), classColumn(ItemClass::AllItems, 14), "200");
  std::vector<std::string> lines = split(inOlderLayout(kHeading + row, 73), '\n');
  ASSERT_EQ(parse(join(lines, '\n')), ParseOutcome::Completed);
  EXPECT_NE(output().find("Item 5, column 46 (Durability): 200 does not fit a signed 8-bit "
                          "field; stored as -56."),
            std::string::npos)
      << output();
}

// ---- Mends for columns a spreadsheet leaves odd ----

TEST_F(PatchReaderTest, AnEmptyColumnKeepsItsFieldAndTheLaterColumnsTheirPlaces) {
  StatsLines file(state_);
  const int damage = classColumn(ItemClass::Weapons, 8);
  const int class1 = classColumn(ItemClass::Weapons, 0);  // right behind the text fields
  const int32_t damageBefore = fieldValue(state_, ItemClass::Weapons, 8, 5);
  const int32_t class1Before = fieldValue(state_, ItemClass::Weapons, 0, 5);
  std::string row = file.row("Item 5");
  row = withColumn(row, class1, "");
  row = withColumn(row, damage, " ");
  row = withColumn(row, damage + 1, "77");                 // "Prestige"
  row = withColumn(row, kFirstAttachmentColumn + 2, "1");  // "Sniper Scope?"
  row = withColumn(row, kFirstAttachmentColumn + 6, "");   // "Rod & Spring?"
  // Item 200 has no "Weapons" record: its emptied "n/a" columns are not missed.
  std::string other = withColumn(file.row("Item 200"), class1, "");
  other = withColumn(other, kFirstAttachmentColumn, "");
  parseRows("\n" + row + "\n" + other + "\nAttach 3\t\t8",
            "\nWARNING:  Item 5, column 7 (Class1): empty; the value was left unchanged.\n"
            "\nWARNING:  Item 5, column 15 (Damage): empty; the value was left unchanged.\n"
            "\nWARNING:  Item 5, column 69 (Rod & Spring?): empty; the value was left unchanged.\n"
            "\nWARNING:  Attach 3, column 2: empty; the value was left unchanged.\n");
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 0, 5), class1Before);
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 8, 5), damageBefore);
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 9, 5), 77);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 1), 8);
  EXPECT_GT(state_.buckets.kinds[2].added, 0);
  EXPECT_EQ(state_.buckets.kinds[2].slots[static_cast<size_t>(state_.buckets.kinds[2].added - 1)],
            packAttachment(5, 208));
}

TEST_F(PatchReaderTest, ARowThatEndsEarlyKeepsItsLaterFields) {
  StatsLines file(state_);
  auto fieldsOfItem5 = [this] {
    std::vector<int32_t> values;
    for (FieldRef field : kFieldWalk)
      values.push_back(readField(state_.image.bytes(), state_.version, field, 5).value_or(-99999));
    return values;
  };
  std::vector<int32_t> expected = fieldsOfItem5();
  expected[7] = 123;  // "Velocity"
  std::vector<std::string> columns = split(file.row("Item 5"), '\t');
  const int damage = classColumn(ItemClass::Weapons, 8);
  columns[static_cast<size_t>(damage - 2)] = "123";  // "Velocity", the column before
  columns.resize(static_cast<size_t>(damage - 1));
  parseRows("\n" + join(columns, '\t') + "\nAttach 3\t7\nBurst 2\tnext row",
            "\nWARNING:  Item 5, column 15 (Damage): the row ends here; the rest of the row was "
            "left unchanged.\n"
            "\nWARNING:  Attach 3, column 3: the row ends here; the rest of the row was left "
            "unchanged.\n");
  EXPECT_EQ(fieldsOfItem5(), expected);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 0), 7);
  EXPECT_EQ(burstOf(state_, 2), "next row");
  EXPECT_EQ(pairsCollected(state_), 0);
}

TEST_F(PatchReaderTest, TextThatIsNoWholeNumberKeepsItsFieldAndIsPassedOver) {
  StatsLines file(state_);
  const int damage = classColumn(ItemClass::Weapons, 8);
  const int32_t damageBefore = fieldValue(state_, ItemClass::Weapons, 8, 5);
  const char* texts[] = {"1.5",  "12abc", "n/a", "-",    "\"\"", "x7",
                         "1\"2\"", "12.5",  "12.", "12.05", "1,000", "1e3",
                         ".0",     "-.0",   "1.0e3", "12.0.0", "\"7\".0"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string row = withColumn(file.row("Item 5"), damage, text);
    row = withColumn(row, damage + 1, "66");
    parseRows("\n" + row,
              "\nWARNING:  Item 5, column 15 (Damage): not a whole number; the value was left "
              "unchanged.\n");
    EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 8, 5), damageBefore);
    EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 9, 5), 66);
  }
  // A column without a record holds whatever it likes.
  parseRows("\n" + withColumn(file.row("Item 200"), kFirstClassColumn, "anything"));
}

// Every number of the file written as a data tool or a number format writes
// it: a point and zeros behind it, perhaps quoted.
std::string withZeroDecimalParts(const std::string& text) {
  std::vector<std::string> lines = split(text, '\n');
  const char* tails[] = {".0", ".00", ".000000000000"};
  size_t next = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> columns = split(lines[i], '\t');
    bool item = lines[i].rfind("Item ", 0) == 0;
    bool table = false;
    for (const TableRowKind& kind : kTableRowKinds)
      table = table || lines[i].rfind(std::string(kind.keyword) + " ", 0) == 0;
    if (!item && !table) continue;
    for (size_t c = item ? kFirstClassColumn - 1 : 1; c < columns.size(); ++c) {
      if (columns[c] == "n/a") continue;
      std::string& cell = columns[c];
      cell += tails[next++ % std::size(tails)];
      if (next % 5 == 0) cell = "\"" + cell + "\"";
    }
    lines[i] = join(columns, '\t');
  }
  return join(lines, '\n');
}

TEST_F(PatchReaderTest, WholeNumbersWithAZeroDecimalPartReadAsThoseNumbers) {
  for (int version : {kGold, kUbV100}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    load(version);
    const Snapshot original(state_);
    // Every value changed, so that each one read shows.
    const std::string plain = withEveryValueChanged(state_, false);
    parseRows(plain.substr(kHeading.size() - 1));
    const Snapshot expected(state_);
    const AttachmentBuckets expectedPairs = state_.buckets;
    original.restoreInto(state_);
    const std::string decimal = withZeroDecimalParts(plain);
    ASSERT_NE(decimal, plain);
    EXPECT_NE(decimal.find("\t1.0\t"), std::string::npos);  // a flag among them
    parseRows(decimal.substr(kHeading.size() - 1));
    EXPECT_TRUE(Snapshot(state_) == expected);
    for (int k = 0; k < kAttachmentKindCount; ++k) {
      EXPECT_EQ(state_.buckets.kinds[k].added, expectedPairs.kinds[k].added);
      EXPECT_EQ(state_.buckets.kinds[k].slots, expectedPairs.kinds[k].slots);
    }
  }
  parseRows("\nAttach 2\t-3.00\t\"7.0\"\nAttach 3\t12.0 0.0",
            "\nWARNING:  Attach 2, column 2: -3 does not fit an unsigned 16-bit table entry; "
            "stored as 65533.\n");
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 2, 0), 65533);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 2, 1), 7);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 0), 12);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 1), 0);
}

// ---- Item text fields ----

TEST_F(PatchReaderTest, ItemTextFieldsFollowTheSpreadsheetQuotingExamples) {
  struct Case {
    std::string inFile;  // the field with the tab that ends it
    std::string stored;
  } cases[] = {
      {"Knife\t", "Knife"},
      {"\"Knife\"\t", "Knife"},
      {"\"12\"\" barrel\"\t", "12\" barrel"},
      {"12\" barrel\t", "12\" barrel"},
      {"12\"\" barrel\t", "12\" barrel"},
      {"\"\"\t", ""},
      {"\"\t", ""},
      {"\"\"\"A\"\t", "\"A"},
      {"\"\"abc\t", "\"abc"},
      {"\"abc\t", "abc"},
      {"abc\"\t", "abc\""},
      {"\"a\"b\"\t", "a\"b"},
      {"\"\"\"\"\t", "\""},
      {"two\nlines\r\n\t", "two\nlines\n"},  // only a tab ends a field
  };
  StatsLines file(state_);
  std::vector<std::string> columns = split(file.row("Item 5"), '\t');
  columns[7] = "99";  // "Class2": the row is read in step after the field
  const std::string rest = join(std::vector<std::string>(columns.begin() + 2, columns.end()), '\t');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inFile);
    parseRows("\nItem 5\t" + c.inFile + rest);
    EXPECT_EQ(shortNameOf(state_, 5), c.stored);
    EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 1, 5), 99);
  }
}

TEST_F(PatchReaderTest, ItemTextIsStoredShiftedAndShopTextGoesToTheShopTable) {
  StatsLines file(state_);
  std::string row = withColumn(file.row("Item 7"), 2, "Ab x!");
  row = withColumn(row, 6, "On sale");
  parseRows("\n" + row);
  const uint8_t* record = state_.descriptions.items.data.get() + 7 * kDescriptionRecordBytes;
  const uint8_t expected[] = {0x42, 0x63, 0x20, 0x79, 0x22, 0x00};
  for (size_t j = 0; j < sizeof expected; ++j) EXPECT_EQ(record[2 * j], expected[j]) << j;
  std::string shopText;
  decodeDescription(state_.descriptions.shop, 7, kShopDescription, shopText);
  EXPECT_EQ(shopText, "On sale");
}

TEST_F(PatchReaderTest, ABuildWithoutAShopFileReadsAndDropsTheShopText) {
  load(kUbV100);
  StatsLines file(state_);
  std::string row = withColumn(file.row("Item 7"), 5, "dropped");
  row = withColumn(row, 6, "dropped too");
  row = withColumn(row, classColumn(ItemClass::Weapons, 1), "42");
  parseRows("\n" + row);
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 1, 7), 42);
}

TEST_F(PatchReaderTest, AZeroByteEndsATextFieldAndBeginsTheNext) {
  StatsLines file(state_);
  std::vector<std::string> columns = split(file.row("Item 5"), '\t');
  columns[1] = std::string("short\0long", 10);
  columns.erase(columns.begin() + 2);  // the long name is what followed the zero byte
  parseRows("\n" + join(columns, '\t'));
  EXPECT_EQ(shortNameOf(state_, 5), "short");
  std::string longName;
  decodeDescription(state_.descriptions.items, 5, kLongName, longName);
  EXPECT_EQ(longName, "long");
}

// After the last text field the class columns follow: a zero byte that ended
// that field leaves its tab, which then separates the first class column.
TEST_F(PatchReaderTest, AZeroByteEndingTheLastTextFieldKeepsTheClassColumnsInStep) {
  StatsLines file(state_);
  std::string row = withColumn(file.row("Item 5"), 6, std::string("shop\0", 5));
  row = withColumn(row, classColumn(ItemClass::Weapons, 0), "77");
  row = withColumn(row, classColumn(ItemClass::Weapons, 1), "88");
  parseRows("\n" + row);
  std::string shopText;
  decodeDescription(state_.descriptions.shop, 5, kShopDescription, shopText);
  EXPECT_EQ(shopText, "shop");
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 0, 5), 77);
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 1, 5), 88);
}

// ---- Ammunition names, Sound and Burst strings ----

TEST_F(PatchReaderTest, AmmunitionNamesFollowTheNameRule) {
  struct Case {
    std::string inFile;
    std::string tableA;
    std::string tableB;
  } cases[] = {
      {"abc\tdef", "abc", "def"}, {"\"abc\"\t\"def\"", "abc", "def"},
      {"a\"\"b\tc", "a\"b", "c"}, {"\"\"\tx", "\"", "x"},  // unlike an item text field
      {"ab\"\tx", "ab", "x"},  // a tab after a quote still ends the string
      {"a\"b\tx", "ab", "x"},  // a lone quote is dropped
      {"\tonly B", "", "only B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inFile);
    // The second string takes the line feed that begins the next row.
    parseRows("\nAmmoName 5\t" + c.inFile + "\nBurst 2\tin step");
    EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 5), c.tableA);
    EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 5), c.tableB);
    EXPECT_EQ(burstOf(state_, 2), "in step");
  }
}

// A spreadsheet that drops empty cells at the end of a row leaves a line feed
// where a string's cell begins: the string is empty, and the next row stays a
// row of its own.
TEST_F(PatchReaderTest, AStringRowCutShortByItsLineFeedStoresEmptyStrings) {
  struct Case {
    std::string rows;
    std::string tableA;
    std::string tableB;
    std::string sound;
  } cases[] = {
      {"\nAmmoName 5\nSound 7\tnext", "", "", "next"},
      {"\nAmmoName 5\tonly A\nSound 7\tnext", "only A", "", "next"},
      {"\nAmmoType 4\nSound 7\tnext", "", "", "next"},
      {"\nSound 6\nSound 7\tnext", "unchanged", "unchanged", "next"},
      {"\nBurst 3\nSound 7\tnext", "unchanged", "unchanged", "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    load(kGold);
    parseRows("\nAmmoName 5\tunchanged\tunchanged\nSound 6\tsix\nBurst 3\tthree" + c.rows,
              c.rows.find("AmmoType") != std::string::npos
                  ? "\nWARNING:  Old 'AmmoType' format detected (Converting...)\n"
                  : "");
    EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 5), c.tableA);
    EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 5), c.tableB);
    EXPECT_EQ(soundOf(state_, 7), c.sound);
    if (c.rows.starts_with("\nSound 6")) {
      EXPECT_EQ(soundOf(state_, 6), "");
    }
    if (c.rows.starts_with("\nBurst 3")) {
      EXPECT_EQ(burstOf(state_, 3), "");
    }
  }
}

TEST_F(PatchReaderTest, AmmunitionNamesAreStoredAsLowBytesOnly) {
  const Snapshot before(state_);
  parseRows("\nAmmoName 5\tAB\tC");
  const Snapshot after(state_);
  const int64_t rowA = ammoNameRowOffset(state_.record(), AmmoNameTable::A, 5);
  const int64_t rowB = ammoNameRowOffset(state_.record(), AmmoNameTable::B, 5);
  for (size_t offset : differences(before.image, after.image)) {
    auto at = static_cast<int64_t>(offset);
    int64_t row = at >= rowA && at < rowA + kAmmoNameRowBytes ? rowA : rowB;
    EXPECT_TRUE(at >= row && at < row + kAmmoNameRowBytes) << offset;
    EXPECT_EQ((at - row) % 2, 0) << "a high byte changed at " << offset;
  }
  auto lowByte = [&](int64_t row, int character) {
    return after.image[static_cast<size_t>(row + 2 * character)];
  };
  EXPECT_EQ(std::vector<uint8_t>({lowByte(rowA, 0), lowByte(rowA, 1), lowByte(rowA, 2)}),
            (std::vector<uint8_t>{'A', 'B', 0}));
  EXPECT_EQ(std::vector<uint8_t>({lowByte(rowB, 0), lowByte(rowB, 1)}),
            (std::vector<uint8_t>{'C', 0}));
}

TEST_F(PatchReaderTest, AmmoTypeRowsWriteTheRowAfterTheirNumberAndWarnOnce) {
  const std::string warning = "\nWARNING:  Old 'AmmoType' format detected (Converting...)\n";
  // The later of an AmmoType row N and an AmmoName row N + 1 stands.
  parseRows("\nAmmoType 3\tfirst A\tfirst B\nAmmoType 9\tx\ty\nAmmoName 10\tlater A\tlater B",
            warning);
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 4), "first A");
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 4), "first B");
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 10), "later A");
  parseRows("\nAmmoName 4\tname A\tname B\nAmmoType 3\told A\told B", warning);
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 4), "old A");
  // The warning comes before the row number is looked at.
  parseRows("\nAmmoType ", warning);
}

TEST_F(PatchReaderTest, AmmoNameRowsPastTableADropTheirFirstString) {
  load(kUbV100);
  const Snapshot before(state_);
  parseRows("\nAmmoName 18\tdropped\tkept");
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 18), "kept");
  int64_t rowB = ammoNameRowOffset(state_.record(), AmmoNameTable::B, 18);
  for (size_t offset : differences(before.image, Snapshot(state_).image))
    EXPECT_TRUE(static_cast<int64_t>(offset) >= rowB && static_cast<int64_t>(offset) < rowB + 40)
        << offset;
}

TEST_F(PatchReaderTest, SoundAndBurstStringsDropTabsAndQuotes) {
  parseRows("\nSound 3\tS\tX\"Y\nSound 4\t\nBurst 5\t\"quoted\"\nBurst 15\tend");
  EXPECT_EQ(soundOf(state_, 3), "SXY");
  EXPECT_EQ(soundOf(state_, 4), "");
  EXPECT_EQ(burstOf(state_, 5), "quoted");
  // The file's last row has no line feed: the end of the file ends the string.
  EXPECT_EQ(burstOf(state_, 15), "end");
}

TEST_F(PatchReaderTest, StringsLongerThanTheirRoomAreCutWithAWarning) {
  const std::string longText(400, 'w');
  const std::string nextSound = soundOf(state_, 4);
  StatsLines file(state_);
  std::string row = withColumn(file.row("Item 5"), 2, longText);
  row = withColumn(row, 4, longText);
  row = withColumn(row, 6, longText);
  parseRows("\n" + row + "\nAmmoName 5\t" + longText + "\tshort" + "\nSound 3\t" + longText +
                "\nBurst 3\t" + longText,
            "\nWARNING:  Item 5, column 2 (Short Name): longer than 79 characters; the rest was "
            "dropped.\n"
            "\nWARNING:  Item 5, column 4 (Description): longer than 239 characters; the rest was "
            "dropped.\n"
            "\nWARNING:  Item 5, column 6 (Bobby Ray's Description): longer than 319 characters; "
            "the rest was dropped.\n"
            "\nWARNING:  AmmoName 5, column 2: longer than 19 characters; the rest was dropped.\n"
            "\nWARNING:  Sound 3, column 2: longer than 254 characters; the rest was dropped.\n"
            "\nWARNING:  Burst 3, column 2: longer than 29 characters; the rest was dropped.\n");
  EXPECT_EQ(shortNameOf(state_, 5), std::string(79, 'w'));
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 5), std::string(19, 'w'));
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 5), "short");
  EXPECT_EQ(soundOf(state_, 3), std::string(254, 'w'));
  EXPECT_EQ(burstOf(state_, 3), std::string(29, 'w'));
  EXPECT_EQ(soundOf(state_, 4), nextSound);
}

// ---- Rows that name no place ----

// Each row is followed by one that must still be read; nothing else may change.
TEST_F(PatchReaderTest, RowsThatNameNoPlaceAreReadInStepAndIgnored) {
  StatsLines file(state_);
  const std::string attachCount =
      std::to_string(chainedTableBounds(state_.record(), ChainedTable::Attach).entryCount());
  const std::string item5 = file.row("Item 5");
  std::string flagged = item5;
  for (int k = 0; k < kAttachmentKindCount; ++k)
    flagged = withColumn(flagged, kFirstAttachmentColumn + k, "1");
  const std::string flaggedRest = flagged.substr(flagged.find('\t'));
  // An item whose row ends in "n/a" columns, with an empty short name.
  const std::string item200Rest = [&] {
    std::string row = withColumn(file.row("Item 200"), 2, "");
    return row.substr(row.find('\t'));
  }();
  const std::string outside = ": no such row in its table; the row was ignored.\n";
  const std::string unreadable = " row without a readable row number; the row was ignored.\n";
  struct Case {
    std::string row;
    std::string warning;
  } cases[] = {
      {"Item -1" + flaggedRest, "Item -1" + outside},
      {"Item 351" + flaggedRest, "Item 351" + outside},
      {"Attach " + attachCount + "\t1\t2", "Attach " + attachCount + outside},
      {"Attach -2\t1\t2", "Attach -2" + outside},
      {"Sound 291\tx", "Sound 291" + outside},
      {"Burst 16\tx", "Burst 16" + outside},
      {"AmmoName 17\tx\ty", "AmmoName 17" + outside},
      {"AmmoName 2147483647\tx\ty", "AmmoName 2147483647" + outside},
      {"AmmoType 16\tx\ty",
       "\nWARNING:  Old 'AmmoType' format detected (Converting...)\n"
       "\nWARNING:  AmmoType 16" +
           outside},
      {"Item x5" + flaggedRest, "Item" + unreadable},           // mistyped
      {"Item " + flaggedRest, "Item" + unreadable},             // deleted before its tab
      {"Item " + item200Rest, "Item" + unreadable},             // ... and an empty column after
      {"Item 99999999999" + flaggedRest, "Item" + unreadable},  // beyond 32 bits
      {"Sound \tabc", "Sound" + unreadable},
      {"Sound ", "Sound" + unreadable},  // nothing before the line end
      {"Attach -\t1\t2", "Attach" + unreadable},
      {"AmmoName \"4\"\tx\ty", "AmmoName" + unreadable},
  };
  const Snapshot before(state_);
  parseRows("\nBurst 2\tin step");
  const Snapshot inStepOnly(state_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.substr(0, 20));
    before.restoreInto(state_);
    parseRows("\n" + c.row + "\nBurst 2\tin step",
              (c.warning.starts_with("\n") ? "" : "\nWARNING:  ") + c.warning);
    EXPECT_TRUE(Snapshot(state_) == inStepOnly);
    EXPECT_EQ(pairsCollected(state_), 0);
  }
}

// ---- Order of rows and weapon attachments ----

TEST_F(PatchReaderTest, TheRowReadLastWinsButAttachmentPairsAreCollected) {
  StatsLines file(state_);
  clearAttachmentTable(state_);
  const int damage = classColumn(ItemClass::Weapons, 8);
  auto itemRow = [&](int item, int damageValue, std::string_view flags) {
    std::string row = file.row("Item " + std::to_string(item));
    row = withColumn(row, damage, std::to_string(damageValue));
    for (int k = 0; k < kAttachmentKindCount; ++k)
      row = withColumn(row, kFirstAttachmentColumn + k,
                       std::string(1, flags[static_cast<size_t>(k)]));
    return row;
  };
  // Bipod (kind 3) on weapons 9, then 3; Silencer (kind 0) on 60; item 5 twice.
  parseRows("\n" + itemRow(9, 1, "00010000") + "\n" + itemRow(5, 2, "10000000") + "\n" +
            itemRow(3, 3, "00010000") + "\n" + itemRow(60, 4, "10000000") + "\n" +
            itemRow(5, 5, "00000000") + "\n" + itemRow(100, 6, "11111111"));
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 8, 5), 5);
  rebuildWeaponAttachments(state_.image.bytes(), state_.record(), state_.buckets, console_);
  EXPECT_EQ(attachmentTableOf(state_),
            rebuiltTable({packAttachment(5, 207), packAttachment(60, 207), packAttachment(9, 209),
                          packAttachment(3, 209)},
                         182));
}

TEST_F(PatchReaderTest, AnyNumberButZeroSetsAnAttachmentFlag) {
  StatsLines file(state_);
  std::string row = file.row("Item 5");
  const char* values[] = {"2", "-1", "0", "1", "00", "65536", "0", "0"};
  for (int k = 0; k < kAttachmentKindCount; ++k)
    row = withColumn(row, kFirstAttachmentColumn + k, values[k]);
  parseRows("\n" + row);
  std::vector<int> kinds;
  for (int k = 0; k < kAttachmentKindCount; ++k)
    if (state_.buckets.kinds[static_cast<size_t>(k)].added > 0) kinds.push_back(k);
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 3, 5}));
}

TEST_F(PatchReaderTest, AttachmentFlagsFillTheTableUpToItsCapacity) {
  struct Case {
    int flags;
    std::string message;
  } cases[] = {
      {10, "\n10 of 182 attachments added..."},
      {182, "\n182 of 182 attachments added..."},
      {183,
       "\n\nWARNING:  You have 1 too many weapon attachments.\nThe maximum limit is 182.  The "
       "extra attachments have been ignored.\n"},
  };
  StatsLines file(state_);
  clearAttachmentTable(state_);
  const Snapshot before(state_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    before.restoreInto(state_);
    std::string rows;
    std::vector<uint32_t> pairs;
    for (int kind = 0, weapon = 0; static_cast<int>(pairs.size()) < c.flags;) {
      std::string row = file.row("Item " + std::to_string(weapon));
      for (int k = 0; k < kAttachmentKindCount; ++k)
        row = withColumn(row, kFirstAttachmentColumn + k, k == kind ? "1" : "0");
      rows += "\n" + row;
      pairs.push_back(packAttachment(weapon, kAttachmentKinds[kind].itemNumber));
      if (++weapon == 70) weapon = 0, ++kind;
    }
    parseRows(rows);
    console_.clearCaptured();
    rebuildWeaponAttachments(state_.image.bytes(), state_.record(), state_.buckets, console_);
    EXPECT_EQ(output(), "\nSorting weapon attachments..." + c.message);
    std::vector<uint32_t> expected = pairs;
    std::stable_sort(expected.begin(), expected.end(), [](uint32_t a, uint32_t b) {
      return *attachmentKindOf(a & 0xFFFF) < *attachmentKindOf(b & 0xFFFF);
    });
    EXPECT_EQ(attachmentTableOf(state_), rebuiltTable(expected, 182));
  }
}

// ---- The end of the file anywhere ----

TEST_F(PatchReaderTest, TheEndOfTheFileAnywhereEndsTheParseNormally) {
  // A short file with a row of every kind, in both line end styles, cut at
  // every position; and a whole file cut at positions spread over it.
  StatsLines file(state_);
  std::string rows = "\n\"" + file.row("Item 5") + "\"\n" + file.row("Item 200") +
                     "\nAttach 3\t1\t2\nCombine3 1\t1\t2\t3\t4\nAmmoName 2\t\"a\"\tb\nAmmoType 1\tc"
                     "\td\nSound 4\ts\"t\nBurst 15\tlast";
  std::string crlf;
  for (char c : rows) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Cuts {
    std::string text;
    size_t step;
  } cuts[] = {
      {kHeading + rows, 1},
      {kHeading + crlf, 1},
      {spreadsheetSaved(file.text()), file.text().size() / 97},
  };
  for (const Cuts& c : cuts) {
    for (size_t length = c.text.find('\n') + 1; length <= c.text.size(); length += c.step) {
      state_.buckets = {};
      ParseOutcome outcome = parse(std::string_view(c.text).substr(0, length));
      ASSERT_EQ(outcome, ParseOutcome::Completed) << "cut at " << length << ": " << output();
      ASSERT_TRUE(output().ends_with(kPatchMessages.descriptionsNotSaved)) << length;
    }
  }
}

TEST_F(PatchReaderTest, TheEndOfTheFileStoresTheStringItEnds) {
  std::string longName;
  decodeDescription(state_.descriptions.items, 5, kLongName, longName);
  parseRows("\nItem 5\tcut sho");
  EXPECT_EQ(shortNameOf(state_, 5), "cut sho");
  std::string longNameAfter;  // the fields after the end are not read, so not emptied
  decodeDescription(state_.descriptions.items, 5, kLongName, longNameAfter);
  EXPECT_EQ(longNameAfter, longName);
  parseRows("\nAmmoName 5\tcut");
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::A, 5), "cut");
  EXPECT_EQ(ammoNameOf(state_, AmmoNameTable::B, 5), "");
  parseRows("\nSound 7\tcut");
  EXPECT_EQ(soundOf(state_, 7), "cut");
}

// ---- The whole patch, from the text file to the saved executable ----

class ApplyStatsFileTest : public PatchReaderTest {
 protected:
  void SetUp() override {
    game_ = testing::writeSyntheticGame(folder_.path(), kGold);
    load(kGold);
    textPath_ = (folder_.path() / "stats.txt").string();
    executablePath_ = game_.executable.string();
  }
  void writeText(const std::string& text) {
    ASSERT_TRUE(testing::writeFileBytes(textPath_, {text.begin(), text.end()}));
  }
  bool apply() {
    console_.clearCaptured();
    return applyStatsFile(textPath_.c_str(), executablePath_.c_str(), state_, console_);
  }
  std::vector<uint8_t> executable() const { return testing::readFileBytes(executablePath_); }

  testing::TempFolder folder_;
  testing::SyntheticGame game_;
  std::string textPath_;
  std::string executablePath_;
};

TEST_F(ApplyStatsFileTest, ReadsTheWholeFileThenRebuildsAndSaves) {
  StatsLines file(state_);
  file.row("Burst 2") = "Burst 2\tsaved";
  writeText(spreadsheetSaved(file.text()));
  const size_t pairs = pairsShownByTheDump(state_).size();
  ASSERT_TRUE(apply()) << output();
  EXPECT_EQ(
      output(),
      "\nConverting text file...\nDescriptions not saved...\nSorting weapon attachments...\n" +
          std::to_string(pairs) + " of 182 attachments added...\nSaving binary data...");
  EXPECT_EQ(executable(), Snapshot(state_).image);
  EXPECT_EQ(burstOf(state_, 2), "saved");
}

TEST_F(ApplyStatsFileTest, AFailureLeavesTheExecutableUnchanged) {
  const std::vector<uint8_t> original = executable();
  struct Case {
    std::string text;  // empty: no text file at all
    std::string messages;
  } cases[] = {
      {"", "Unable to read " + textPath_ + "!\n"},
      {"Offset\tShort", "\nConverting text file...Error while parsing headings!\n"},
      {std::string(70, '\t') + "\n",
       "\nConverting text file...Error while parsing!  (70 Headings)\nIf you are using a "
       "textfile from an older version, you\nuse MAKE to create a new textfile.  See "
       "documentation.\n"},
      {kHeading + "Burst 2\tnew\nBurts 3\tx",
       "\nConverting text file...Error while parsing! (Burts)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages);
    std::filesystem::remove(textPath_);
    if (!c.text.empty()) writeText(c.text);
    EXPECT_FALSE(apply());
    EXPECT_EQ(output(), c.messages);
    EXPECT_EQ(executable(), original);
  }
}

TEST_F(ApplyStatsFileTest, AReadErrorLeavesTheExecutableUnchanged) {
  const std::vector<uint8_t> original = executable();
  writeText(renderedText(state_));
  state_.faults.failing = FileStep::Read;
  EXPECT_FALSE(apply());
  EXPECT_EQ(output(), "\nConverting text file...Error while parsing headings!\n");
  EXPECT_EQ(executable(), original);
}

// ---- Random edits stay inside the tables a stats file names ----

// Bytes a patch may change: class records, chained tables, Sound and Burst
// strings, and the low bytes of the ammunition name rows.
std::vector<bool> patchableBytes(int version) {
  const VersionRecord& record = kVersionCatalogue[version];
  std::vector<bool> patchable(static_cast<size_t>(record.fileSize), false);
  auto mark = [&](int64_t start, int64_t length, int stride) {
    for (int64_t at = start; at < start + length; at += stride)
      patchable[static_cast<size_t>(at)] = true;
  };
  for (int c = 0; c < kItemClassCount; ++c) {
    const ClassLayout& layout = classLayout(version, static_cast<ItemClass>(c));
    mark(layout.tableOffset, (layout.lastItem - layout.firstItem + 1) * layout.recordSize, 1);
  }
  mark(record.chain[0], record.chain[kChainedTableCount] - record.chain[0], 1);
  for (AmmoNameTable table : {AmmoNameTable::A, AmmoNameTable::B})
    mark(ammoNameRowOffset(record, table, 0), ammoNameRowCount(record, table) * kAmmoNameRowBytes,
         2);
  mark(record.soundStart, kSoundCount * kSoundRoom, 1);
  mark(record.burstStart, kBurstCount * kBurstRoom, 1);
  return patchable;
}

std::string randomEdit(std::mt19937& random, const std::string& line) {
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

TEST_F(PatchReaderTest, RandomEditsChangeOnlyTheTablesAStatsFileNames) {
  for (int version = 0; version < kVersionCount; ++version) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    load(version);
    const Snapshot before(state_);
    const std::vector<bool> patchable = patchableBytes(version);
    const StatsLines original(state_);
    std::mt19937 random(static_cast<uint32_t>(version) + 1);
    for (int round = 0; round < 12; ++round) {
      StatsLines file = original;
      for (int edit = 0; edit < 40; ++edit) {
        size_t line = 1 + random() % (file.lines.size() - 1);
        switch (random() % 4) {
          case 0:
            std::swap(file.lines[line], file.lines[1 + random() % (file.lines.size() - 1)]);
            break;
          case 1:
            file.lines.push_back(file.lines[line]);
            break;
          default:
            file.lines[line] = randomEdit(random, file.lines[line]);
            break;
        }
      }
      before.restoreInto(state_);
      parse(file.text());
      rebuildWeaponAttachments(state_.image.bytes(), state_.record(), state_.buckets, console_);
      Snapshot after(state_);
      ASSERT_EQ(after.image.size(), before.image.size());
      for (size_t offset : differences(before.image, after.image))
        ASSERT_TRUE(patchable[offset]) << "round " << round << ": image byte " << offset;
      for (const auto* table : {&before.items, &before.shop}) {
        const std::vector<uint8_t>& now = table == &before.items ? after.items : after.shop;
        for (size_t offset : differences(*table, now))
          ASSERT_EQ(offset % 2, 0u) << "a high byte changed at " << offset;
      }
    }
  }
}

// ---- The quick reading of plain rows against the careful reading ----

// The 4 KiB pieces of a buffer that differ from what it held before, each
// behind its offset: far less to keep and compare than whole images.
std::vector<uint8_t> changedPieces(const std::vector<uint8_t>& before, ConstBytes now) {
  constexpr size_t kPiece = 4096;
  std::vector<uint8_t> changes;
  if (now.size() != before.size()) return {now.begin(), now.end()};
  for (size_t at = 0; at < now.size(); at += kPiece) {
    size_t length = std::min(kPiece, now.size() - at);
    if (std::memcmp(before.data() + at, now.data() + at, length) == 0) continue;
    for (int shift = 0; shift < 64; shift += 8) changes.push_back(static_cast<uint8_t>(at >> shift));
    changes.insert(changes.end(), now.begin() + static_cast<ptrdiff_t>(at),
                   now.begin() + static_cast<ptrdiff_t>(at + length));
  }
  return changes;
}

// Everything a parse leaves behind.
struct ReadResult {
  ParseOutcome outcome = ParseOutcome::Failed;
  std::string console;
  std::vector<uint8_t> image;  // changed pieces only
  std::vector<uint8_t> items;
  std::vector<uint8_t> shop;
  std::vector<int32_t> buckets;  // per kind: pairs added, then the pairs stored

  bool operator==(const ReadResult&) const = default;
};

class QuickReadingTest : public PatchReaderTest {
 protected:
  void load(int version) {
    PatchReaderTest::load(version);
    pristine_.emplace(state_);
  }
  void SetUp() override { load(kGold); }

  ReadResult readFrom(TextSource& source) {
    pristine_->restoreInto(state_);
    console_.clearCaptured();
    ReadResult result;
    result.outcome = readStatsText(source, "stats.txt", state_, console_);
    result.console = console_.captured();
    result.image = changedPieces(pristine_->image, state_.image.bytes());
    result.items = changedPieces(pristine_->items, state_.descriptions.items.bytes());
    result.shop = changedPieces(pristine_->shop, state_.descriptions.shop.bytes());
    for (const AttachmentBucket& bucket : state_.buckets.kinds) {
      result.buckets.push_back(bucket.added);
      for (int32_t j = 0; j < bucket.stored(); ++j)
        result.buckets.push_back(static_cast<int32_t>(bucket.slots[static_cast<size_t>(j)]));
    }
    return result;
  }
  ReadResult readInMemory(std::string_view text, TextSource::Lookahead lookahead) {
    TextSource source({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                      TextSource::MemoryEnd::EndOfFile, lookahead);
    return readFrom(source);
  }
  // Through a file, in blocks, looking ahead inside each.
  ReadResult readThroughFile(const std::string& text) {
    std::filesystem::path path = folder_.path() / "stats.txt";
    EXPECT_TRUE(testing::writeFileBytes(path, {text.begin(), text.end()}));
    InputFile file;
    EXPECT_TRUE(openInput(path.string().c_str(), file));
    TextSource source(file);
    ReadResult result = readFrom(source);
    closeInput(file);
    return result;
  }
  ReadResult careful(std::string_view text) {
    return readInMemory(text, TextSource::Lookahead::Off);
  }
  ReadResult quick(std::string_view text) {
    return readInMemory(text, TextSource::Lookahead::Block);
  }

  std::optional<Snapshot> pristine_;
  testing::TempFolder folder_;
};

std::string withCrLf(const std::string& text) {
  std::string crLf;
  for (char c : text) {
    if (c == '\n') crLf += '\r';
    crLf += c;
  }
  return crLf;
}

// An item row with values that differ from the synthetic ones, an "n/a" in a
// column that applies and a table row, so that every kind of write and the
// quick reading's one warning show in the result.
std::string editedRows(const RunState& state) {
  StatsLines file(state);
  std::string& item = file.row("Item 5");
  item = withColumn(item, classColumn(ItemClass::Weapons, 4), "-7");
  item = withColumn(item, classColumn(ItemClass::AllItems, 12), "123456789");
  item = withColumn(item, classColumn(ItemClass::AllItems, 9), "n/a");
  item = withColumn(item, kFirstAttachmentColumn + 2, "3");
  file.row("Attach 1") = "Attach 1\t77\t-2";
  return "Item 5\t" + item.substr(item.find('\t') + 1) + "\nAttach 1\t77\t-2\n";
}

TEST_F(QuickReadingTest, PlainRowsReadAsTheCarefulReadingReadsThem) {
  const std::string rows = editedRows(state_);
  for (const std::string& text : {kHeading + rows, withCrLf(kHeading + rows)}) {
    ReadResult expected = careful(text);
    EXPECT_FALSE(expected.image.empty());
    EXPECT_NE(expected.console.find("column " +
                                    std::to_string(classColumn(ItemClass::AllItems, 9)) +
                                    " (Weight): not a whole number"),
              std::string::npos)
        << expected.console;
    EXPECT_EQ(quick(text), expected);
  }
}

// Each way a row can leave the dump's plain shape, in an item row's class
// and attachment columns, its text fields, its row number and a table row.
TEST_F(QuickReadingTest, EveryIrregularityReadsAsTheCarefulReadingReadsIt) {
  const std::string item = split(editedRows(state_), '\n')[0];
  const int classes = classColumn(ItemClass::Weapons, 4);
  const int lastColumn = kFirstAttachmentColumn + kAttachmentKindCount - 1;
  struct Case {
    const char* name;
    std::string row;
  } cases[] = {
      {"quoted number", withColumn(item, classes, "\"12\"")},
      {"space after number", withColumn(item, classes, "12 ")},
      {"space before number", withColumn(item, classes, " 12")},
      {"CR inside the row", withColumn(item, classes, "1\r2")},
      {"CR after a number", withColumn(item, classes, "12\r")},
      {"empty column", withColumn(item, classes, "")},
      {"ten digits", withColumn(item, classes, "4294967297")},
      {"nine digits", withColumn(item, classes, "999999999")},
      {"beyond 32 bits", withColumn(item, classes, "99999999999")},
      {"plus sign", withColumn(item, classes, "+5")},
      {"minus alone", withColumn(item, classes, "-")},
      {"minus zero", withColumn(item, classes, "-0")},
      {"decimal", withColumn(item, classes, "1.5")},
      {"zero decimal part", withColumn(item, classes, "12.0")},
      {"zero decimal part negative", withColumn(item, classes, "-3.00")},
      {"zero decimal part quoted", withColumn(item, classes, "\"7.0\"")},
      {"zero decimal part, nine digits", withColumn(item, classes, "123456789.0")},
      {"zero decimal part, ten digits", withColumn(item, classes, "1234567890.0")},
      {"zero decimal part past the look-ahead", withColumn(item, classes, "1.00000000000000000")},
      {"point without zeros", withColumn(item, classes, "12.")},
      {"decimal part not zero", withColumn(item, classes, "12.05")},
      {"lone zero decimal part", withColumn(item, classes, ".0")},
      {"zero decimal part then text", withColumn(item, classes, "1.0x")},
      {"zero decimal part then a space", withColumn(item, classes, "1.0 ")},
      {"zero decimal part then CR", withColumn(item, classes, "1.0\r")},
      {"zero decimal part on the last column", withColumn(item, lastColumn, "1.0")},
      {"zero decimal part ending the row", withColumn(item, lastColumn, "0.000")},
      {"a value that does not fit", withColumn(item, classes, "300")},
      {"word", withColumn(item, classes, "x")},
      {"n/a glued", withColumn(item, classes, "n/ax")},
      {"n/ without a", withColumn(item, classes, "n/")},
      {"zero byte", withColumn(item, classes, std::string(1, '\0'))},
      {"last column empty", withColumn(item, lastColumn, "")},
      {"last column quoted", withColumn(item, lastColumn, "\"1\"")},
      {"one column too many", item + "\t0"},
      {"lone CR before the next row", item + "\rAttach 1\t77\t-2"},
      {"tab before the line end", item + "\t"},
      {"one column short", item.substr(0, item.rfind('\t'))},
      {"two tabs", withColumn(item, classes, "\t")},
      {"quoted text", withColumn(item, 2, "\"a\tb\"")},
      {"quote in text", withColumn(item, 3, "a\"b")},
      {"CR in text", withColumn(item, 4, "a\rb")},
      {"line feed in text", withColumn(item, 4, "a\nb")},
      {"zero byte in text", withColumn(item, 5, std::string("a\0b", 3))},
      {"zero byte ending the last text", withColumn(item, 6, std::string("shop\0", 5))},
      {"row number quoted", withColumn(item, 1, "Item \"5\"")},
      {"row number spaced", withColumn(item, 1, "Item  5")},
      {"row number too long", withColumn(item, 1, "Item 0000000005")},
      {"row number signed", withColumn(item, 1, "Item -5")},
      {"row number outside", withColumn(item, 1, "Item 99999")},
      {"row number missing", withColumn(item, 1, "Item ")},
      {"table value quoted", "Attach 1\t\"77\"\t-2"},
      {"table value with a zero decimal part", "Attach 1\t77.0\t-2.00"},
      {"table value with a decimal part", "Attach 1\t77.5\t-2"},
      {"table value n/a", "Attach 1\tn/a\t-2"},
      {"table value empty", "Attach 1\t\t-2"},
      {"table row short", "Attach 1\t77"},
      {"table row long", "Attach 1\t77\t-2\t5"},
      {"table row outside", "Attach 99999\t77\t-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& text :
         {kHeading + c.row + "\n", withCrLf(kHeading + c.row + "\n"), kHeading + c.row,
          kHeading + c.row + "\r", kHeading + c.row + "\r\r\n"}) {
      ReadResult expected = careful(text);
      ASSERT_EQ(quick(text), expected) << expected.console;
    }
  }
}

// The row straddles the first block boundary of a file at each of its bytes.
TEST_F(QuickReadingTest, ARowSplitByTheBlockBoundaryAnywhereReadsAlike) {
  const std::string rows = withCrLf(editedRows(state_));
  const std::string heading = withCrLf(kHeading);
  // Blanks before a keyword are passed over: they change nothing read.
  const ReadResult expected = careful(heading + rows);
  for (size_t inFirstBlock = 0; inFirstBlock <= rows.size(); ++inFirstBlock) {
    std::string text =
        heading + std::string(TextSource::kBlockSize - heading.size() - inFirstBlock, ' ') + rows;
    ASSERT_EQ(readThroughFile(text), expected) << inFirstBlock << " bytes in the first block";
  }
}

// Random edits of the dumps of several builds, with CR LF and LF line ends,
// some in the older layouts, read in memory and through a file in blocks.
TEST_F(QuickReadingTest, RandomlyEditedDumpsReadAsTheCarefulReadingReadsThem) {
  constexpr int kBuilds[] = {kGold, 1, kUbV100, kVersionCount - 1};
  for (int version : kBuilds) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    load(version);
    const StatsLines original(state_);
    std::mt19937 random(static_cast<uint32_t>(version) + 100);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 16; ++round) {
      StatsLines file = original;
      for (int edit = 0; edit < 30; ++edit) {
        std::string& line = file.lines[1 + pick(file.lines.size() - 1)];
        switch (random() % 5) {
          case 0:  // one character inserted anywhere
            line.insert(pick(line.size() + 1), 1, " \"\r\t\n0-"[pick(7)]);
            break;
          case 1:  // the row cut anywhere
            line.resize(pick(line.size() + 1));
            break;
          case 2:  // a digit changed
            for (char& c : line)
              if (c >= '0' && c <= '9' && pick(8) == 0) c = static_cast<char>('0' + pick(10));
            break;
          default:
            line = randomEdit(random, line);
            break;
        }
      }
      std::string text = file.text();
      if (round % 4 == 1) text = inOlderLayout(text, round % 8 == 1 ? 73 : 72);
      if (round % 2 == 0) text = withCrLf(text);
      ReadResult expected = careful(text);
      ASSERT_EQ(quick(text), expected) << "round " << round << "\n" << expected.console;
      ASSERT_EQ(readThroughFile(text), expected) << "round " << round;
    }
  }
}

// ---- The messages ----

TEST(PatchMessages, WarningsAreInTheToolsStyle) {
  for (const char* message : kAllPatchMessages) {
    std::string_view text = message;
    SCOPED_TRACE(text);
    if (text.starts_with("\nWARNING:  "))
      EXPECT_TRUE(text.ends_with("\n"));
    else if (text.starts_with("\n"))
      EXPECT_FALSE(text.ends_with("\n"));  // progress: continued by what follows
    else
      EXPECT_TRUE(text.ends_with("\n"));  // errors continue the line before them
  }
}

}  // namespace
}  // namespace torvane
