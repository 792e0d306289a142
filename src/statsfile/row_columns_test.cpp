// The numeric columns: how numbers are separated and cut, what a spreadsheet
// may leave odd in a column, and the quick reading of plain rows against the
// careful reading.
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
#include <vector>

#include "support/stats_text.h"
#include "support/synthetic_game.h"

namespace torvane::testing {
namespace {

// ---- Numbers ----

TEST_F(PatchReaderTest, NumbersAreSeparatedByAnyWhitespaceAndMayBeQuoted) {
  // The third row mixes blanks and CRs around its tabs: before 31 and before 32 readColumn passes
  // over the blanks, one separator tab and the blanks behind it. The first row has no tab at all,
  // so a blank alone must part its numbers.
  parseRows(
      "\nAttach 1 11 12"
      "\n\"Attach 2\"\t\"21\"\t\"22\""
      "\nAttach 3 \t 31 \r\t 32\t\t"
      "\nAttach 4\t41\t42\t99\t100");  // extra number columns are passed over
  // Entry n is given n * 10 + 1 and n * 10 + 2, so a number that slid into another column or row
  // shows as a wrong value: entry 3 must hold 31 and 32.
  for (int entry = 1; entry <= 4; ++entry) {
    EXPECT_EQ(tableValue(state_, ChainedTable::Attach, entry, 0), entry * 10 + 1);
    EXPECT_EQ(tableValue(state_, ChainedTable::Attach, entry, 1), entry * 10 + 2);
  }
}

TEST_F(PatchReaderTest, NumbersBeyond32BitsAreTakenModulo2To32WithAWarning) {
  // Both ends of the signed range are tried from either side: -2147483648 is still within 32 bits
  // and -2147483649 is not. The twenty nines exceed even 64 bits; readDigits stops growing its
  // exact magnitude once that is past 32 bits, while the value goes on wrapping. A number that
  // wrapped gets the range warning alone, without a second one about the 16-bit entry.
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
  // 4294967303 is 2^32 + 7, so 7 is left.
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 0), 7);
  // -4294967297 is -(2^32 + 1), which wraps to -1; its low 16 bits are all set.
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 1), 65535);
  // 10^20 modulo 2^32 is 0x63100000, so 10^20 - 1 ends in 0xFFFF.
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 4, 0), 0xFFFF);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 4, 1), 65535);
  // The low 16 bits of -2147483648 (0x80000000) are zero.
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 5, 0), 0);
  // -2147483649 wraps round to 2147483647 (0x7FFFFFFF), whose low 16 bits are 0xFFFF.
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 5, 1), 65535);
}

// ---- Mends for columns a spreadsheet leaves odd ----

// The editor takes a typed number by readWholeNumberText: it must take
// exactly the texts this reader reads as a whole number, as the same number.
TEST_F(PatchReaderTest, AColumnIsAWholeNumberExactlyWhenReadWholeNumberTextSaysSo) {
  // One quote is passed over before the sign and one behind the number, whether or not the other
  // is there, so "12 and 12" with a single quote are whole numbers. A second opening quote or a
  // quote behind the sign leaves readDigits without a digit, and 12..0 fails because no zero
  // follows its first point.
  const char* const kTexts[] = {
      "12",   "+12",   "-12",     "0012",   "12.0",  "12.000", "\"12\"", "\"12",  "12\"",
      "\"-7.0\"", "12.",  "12.5",    "12.01",  ".0",    "-",      "+",      "\"\"12", "-\"12\"",
      "1e3",  "12abc", "0x10",    "12..0",  "\"12.0", "65535",  "1,000",  "n/a",   "\"\"",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    // None of the texts reads as 4321, so finding it afterwards means the column was refused. It
    // is stored anew for each text, since the one before may have replaced it.
    storeU16(state_.image.bytes(),
             chainedTableBounds(state_.record(), ChainedTable::Attach).entryOffset(3), 4321);
    // The row has no line feed behind it, and takePlainColumns returns 0 without one, so these
    // texts are judged by readColumn. Warnings differ from text to text; the output is therefore
    // only shown when a check fails.
    ASSERT_EQ(parse(kHeading + "Attach 3\t" + text + "\t5"), ParseOutcome::Completed);
    WholeNumberText number = readWholeNumberText(text);
    const uint16_t stored = tableValue(state_, ChainedTable::Attach, 3, 0);
    // An entry that changed and a text that counts as whole must go together, in both directions.
    EXPECT_EQ(stored != 4321, number.whole) << output();
    if (number.whole) {
      // The entry keeps the low 16 bits, so -12 is compared as 65524.
      EXPECT_EQ(stored, static_cast<uint16_t>(number.value));
    }
  }
}

TEST_F(PatchReaderTest, AnEmptyColumnKeepsItsFieldAndTheLaterColumnsTheirPlaces) {
  StatsLines file(state_);
  // Column numbers count from 1, as in the warnings: "Damage" is column 15 and "Class1" column 7.
  const int damage = classColumn(ItemClass::Weapons, 8);
  const int class1 = classColumn(ItemClass::Weapons, 0);  // right behind the text fields
  const int32_t damageBefore = fieldValue(state_, ItemClass::Weapons, 8, 5);
  const int32_t class1Before = fieldValue(state_, ItemClass::Weapons, 0, 5);
  std::string row = file.row("Item 5");
  row = withColumn(row, class1, "");
  // A lone blank counts as empty too: readColumn passes over the separator and the blank, meets
  // the next tab and puts it back.
  row = withColumn(row, damage, " ");
  // A filled column right behind an empty one: if tabs were passed over like other whitespace, 77
  // would end up in "Damage".
  row = withColumn(row, damage + 1, "77");                 // "Prestige"
  row = withColumn(row, kFirstAttachmentColumn + 2, "1");  // "Sniper Scope?"
  row = withColumn(row, kFirstAttachmentColumn + 6, "");   // "Rod & Spring?"
  // Item 200 has no "Weapons" record: its emptied "n/a" columns are not missed.
  std::string other = withColumn(file.row("Item 200"), class1, "");
  other = withColumn(other, kFirstAttachmentColumn, "");
  // The last row does the same in a table: its first value is empty, and 8 must still reach the
  // second.
  parseRows("\n" + row + "\n" + other + "\nAttach 3\t\t8",
            "\nWARNING:  Item 5, column 7 (Class1): empty; the value was left unchanged.\n"
            "\nWARNING:  Item 5, column 15 (Damage): empty; the value was left unchanged.\n"
            "\nWARNING:  Item 5, column 69 (Rod & Spring?): empty; the value was left unchanged.\n"
            "\nWARNING:  Attach 3, column 2: empty; the value was left unchanged.\n");
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 0, 5), class1Before);
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 8, 5), damageBefore);
  // The number behind the empty column went to its own field.
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 9, 5), 77);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 1), 8);
  EXPECT_GT(state_.buckets.kinds[2].added, 0);
  // The 1 in the third attachment column, kind 2, must have added a pair for item 5, in spite of
  // the empty columns before and after it. The newest pair stands at added - 1.
  EXPECT_EQ(state_.buckets.kinds[2].slots[static_cast<size_t>(state_.buckets.kinds[2].added - 1)],
            packAttachment(5, 208));
}

TEST_F(PatchReaderTest, ARowThatEndsEarlyKeepsItsLaterFields) {
  StatsLines file(state_);
  // Reads the fields of item 5 in the order of kFieldWalk. A field without a value is held as
  // -99999, so the lists before and after the parse have equal length and can be compared place by
  // place.
  auto fieldsOfItem5 = [this] {
    std::vector<int32_t> values;
    for (FieldRef field : kFieldWalk)
      values.push_back(readField(state_.image.bytes(), state_.version, field, 5).value_or(-99999));
    return values;
  };
  std::vector<int32_t> expected = fieldsOfItem5();
  // The one field expected to change: the row still holds this column before it breaks off.
  expected[7] = 123;  // "Velocity"
  std::vector<std::string> columns = split(file.row("Item 5"), '\t');
  const int damage = classColumn(ItemClass::Weapons, 8);
  // The vector counts from 0 and `damage` from 1, so damage - 1 is "Damage" itself and damage - 2
  // the column before it: index 13 for column 15.
  columns[static_cast<size_t>(damage - 2)] = "123";  // "Velocity", the column before
  // Keeps columns 1 to 14, which puts the line feed where "Damage" belongs, and readColumn then
  // reports RowEnds.
  columns.resize(static_cast<size_t>(damage - 1));
  // The rows behind each short row show that readColumn put the line feed back: had it been used
  // up, the next row could be lost or taken for columns of the short one.
  parseRows("\n" + join(columns, '\t') + "\nAttach 3\t7\nBurst 2\tnext row",
            "\nWARNING:  Item 5, column 15 (Damage): the row ends here; the rest of the row was "
            "left unchanged.\n"
            "\nWARNING:  Attach 3, column 3: the row ends here; the rest of the row was left "
            "unchanged.\n");
  EXPECT_EQ(fieldsOfItem5(), expected);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 0), 7);
  EXPECT_EQ(burstOf(state_, 2), "next row");
  // The row broke off before its attachment columns, so no pair may come from it.
  EXPECT_EQ(pairsCollected(state_), 0);
}

TEST_F(PatchReaderTest, TextThatIsNoWholeNumberKeepsItsFieldAndIsPassedOver) {
  StatsLines file(state_);
  const int damage = classColumn(ItemClass::Weapons, 8);
  const int32_t damageBefore = fieldValue(state_, ItemClass::Weapons, 8, 5);
  // Several of these begin like a number and fail later: in 1"2" a digit follows the closing
  // quote, in 12.0.0 a second point follows the zeros, and in "7".0 the point stands outside the
  // quotes. "n/a" is refused like other text, because this item does have the record.
  const char* texts[] = {"1.5",  "12abc", "n/a", "-",    "\"\"", "x7",
                         "1\"2\"", "12.5",  "12.", "12.05", "1,000", "1e3",
                         ".0",     "-.0",   "1.0e3", "12.0.0", "\"7\".0"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string row = withColumn(file.row("Item 5"), damage, text);
    // The column behind shows that the refused text was passed over up to its tab and no further.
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
  // Starts behind the heading line, whose columns are names.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> columns = split(lines[i], '\t');
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // line begins with the keyword.
    bool item = lines[i].rfind("Item ", 0) == 0;
    bool table = false;
    for (const TableRowKind& kind : kTableRowKinds)
      table = table || lines[i].rfind(std::string(kind.keyword) + " ", 0) == 0;
    if (!item && !table) continue;
    // Item rows begin with text columns that must stay as they are, so the walk starts at the
    // first class column, turned into an index from 0. In table rows everything behind the first
    // column is a number.
    for (size_t c = item ? kFirstClassColumn - 1 : 1; c < columns.size(); ++c) {
      if (columns[c] == "n/a") continue;
      std::string& cell = columns[c];
      // The tails take turns. The long one tests the look-ahead of readPlainColumn: behind a
      // separator tab, 1 with twelve zeros ends at index 15, just within its 16 bytes, while 12
      // with twelve zeros runs past them and is left to the careful reading.
      cell += tails[next++ % std::size(tails)];
      // `next` has already moved on, so the 5th, 10th and 15th cells are quoted. As 5 and 3 share
      // no factor, each of the three tails gets its turn inside quotes.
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
    // Both parses must start from the same state; otherwise values left by the first would hide a
    // number that the second failed to read.
    const Snapshot original(state_);
    // Every value changed, so that each one read shows.
    const std::string plain = withEveryValueChanged(state_, false);
    // Cuts the heading but keeps its line feed, since the rows handed to parseRows begin with one.
    parseRows(plain.substr(kHeading.size() - 1));
    const Snapshot expected(state_);
    // Copied now, because the second parse collects its pairs into the same buckets.
    const AttachmentBuckets expectedPairs = state_.buckets;
    original.restoreInto(state_);
    const std::string decimal = withZeroDecimalParts(plain);
    // If the helper had changed nothing, the comparison below would hold without testing a decimal
    // part.
    ASSERT_NE(decimal, plain);
    EXPECT_NE(decimal.find("\t1.0\t"), std::string::npos);  // a flag among them
    parseRows(decimal.substr(kHeading.size() - 1));
    EXPECT_TRUE(Snapshot(state_) == expected);
    for (int k = 0; k < kAttachmentKindCount; ++k) {
      EXPECT_EQ(state_.buckets.kinds[k].added, expectedPairs.kinds[k].added);
      EXPECT_EQ(state_.buckets.kinds[k].slots, expectedPairs.kinds[k].slots);
    }
  }
  // The warning names -3, not -3.00, since the fraction is dropped before the range is judged;
  // 65536 - 3 gives the 65533 stored. A blank in place of a tab also ends a zero fraction.
  parseRows("\nAttach 2\t-3.00\t\"7.0\"\nAttach 3\t12.0 0.0",
            "\nWARNING:  Attach 2, column 2: -3 does not fit an unsigned 16-bit table entry; "
            "stored as 65533.\n");
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 2, 0), 65533);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 2, 1), 7);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 0), 12);
  EXPECT_EQ(tableValue(state_, ChainedTable::Attach, 3, 1), 0);
}

// ---- The quick reading of plain rows against the careful reading ----

// The 4 KiB pieces of a buffer that differ from what it held before, each
// behind its offset: far less to keep and compare than whole images.
std::vector<uint8_t> changedPieces(const std::vector<uint8_t>& before, ConstBytes now) {
  constexpr size_t kPiece = 4096;
  std::vector<uint8_t> changes;
  // Pieces can only be paired up between buffers of equal size; after a change of size the whole
  // buffer is the result.
  if (now.size() != before.size()) return {now.begin(), now.end()};
  for (size_t at = 0; at < now.size(); at += kPiece) {
    // The last piece may be shorter than 4 KiB, and neither the comparison nor the copy may run
    // past the end.
    size_t length = std::min(kPiece, now.size() - at);
    if (std::memcmp(before.data() + at, now.data() + at, length) == 0) continue;
    // The offset goes in as eight bytes, lowest first, so 4096 becomes 00 10 and six zeros.
    // Without it, the same bytes written to two different places would compare equal.
    for (int shift = 0; shift < 64; shift += 8) changes.push_back(static_cast<uint8_t>(at >> shift));
    changes.insert(changes.end(), now.begin() + static_cast<ptrdiff_t>(at),
                   now.begin() + static_cast<ptrdiff_t>(at + length));
  }
  return changes;
}

// Everything a parse leaves behind.
struct ReadResult {
  // Stays Failed unless a parse sets it.
  ParseOutcome outcome = ParseOutcome::Failed;
  std::string console;
  std::vector<uint8_t> image;  // changed pieces only
  std::vector<uint8_t> items;
  std::vector<uint8_t> shop;
  std::vector<int32_t> buckets;  // per kind: pairs added, then the pairs stored

  // The defaulted comparison covers each member, so a member added later is compared as well.
  bool operator==(const ReadResult&) const = default;
};

// Parses one text by different routes from the same starting state and gathers what each leaves
// behind in a ReadResult, so that two routes can be compared with ==. The careful result is the
// yardstick; the quick one in memory and the one through a file are held against it. A test that
// wants another build calls load first, which also renews the state each parse starts from.
class QuickReadingTest : public PatchReaderTest {
 protected:
  void load(int version) {
    PatchReaderTest::load(version);
    // Taken right after loading, before a parse can change anything, and replaced whenever another
    // version is loaded.
    pristine_.emplace(state_);
  }
  void SetUp() override { load(kGold); }

  ReadResult readFrom(TextSource& source) {
    // Undoes the writes of the parse before, so results do not depend on the order in which the
    // routes are tried.
    pristine_->restoreInto(state_);
    // Warnings of an earlier parse would otherwise count as part of this result.
    console_.clearCaptured();
    ReadResult result;
    result.outcome = readStatsText(source, "stats.txt", state_, console_);
    result.console = console_.captured();
    // Measured against the state just restored, so equal pieces mean that both routes wrote the
    // same bytes to the same places.
    result.image = changedPieces(pristine_->image, state_.image.bytes());
    result.items = changedPieces(pristine_->items, state_.descriptions.items.bytes());
    result.shop = changedPieces(pristine_->shop, state_.descriptions.shop.bytes());
    for (const AttachmentBucket& bucket : state_.buckets.kinds) {
      // The count goes ahead of the pairs and so marks where each kind begins in the flat list.
      result.buckets.push_back(bucket.added);
      for (int32_t j = 0; j < bucket.stored(); ++j)
        result.buckets.push_back(static_cast<int32_t>(bucket.slots[static_cast<size_t>(j)]));
    }
    return result;
  }
  ReadResult readInMemory(std::string_view text, TextSource::Lookahead lookahead) {
    // The source views the caller's bytes, which need to last only until readFrom returns. The end
    // of the text is declared to be the end of the file.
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
    // No look-ahead is named here, so the source's own default for files is what gets tested.
    TextSource source(file);
    ReadResult result = readFrom(source);
    // Closed only after the parse, which draws its blocks from the file as it goes.
    closeInput(file);
    return result;
  }
  ReadResult careful(std::string_view text) {
    // Both quick routes live on the bytes that ahead() offers: takePlainColumns returns 0 for an
    // empty block and readPlainColumn is Unsure below 16 bytes. With the look-ahead off, the
    // columns fall to the loop in readColumn.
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
    // A CR already in front of a line feed is kept, so "\r\n" turns into "\r\r\n".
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
  // Nine digits, the longest number the quick readings take.
  item = withColumn(item, classColumn(ItemClass::AllItems, 12), "123456789");
  item = withColumn(item, classColumn(ItemClass::AllItems, 9), "n/a");
  item = withColumn(item, kFirstAttachmentColumn + 2, "3");
  file.row("Attach 1") = "Attach 1\t77\t-2";
  // The closing line feed matters: takePlainColumns refuses a last row that has none.
  return "Item 5\t" + item.substr(item.find('\t') + 1) + "\nAttach 1\t77\t-2\n";
}

TEST_F(QuickReadingTest, PlainRowsReadAsTheCarefulReadingReadsThem) {
  const std::string rows = editedRows(state_);
  // Both line ends count as plain: takePlainColumns accepts the line feed right behind the last
  // column or one CR before it.
  for (const std::string& text : {kHeading + rows, withCrLf(kHeading + rows)}) {
    ReadResult expected = careful(text);
    // Makes sure the rows write something; two parses that changed nothing would agree as well.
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
  // Only the item row, without its line feed, because the endings are added below.
  const std::string item = split(editedRows(state_), '\n')[0];
  const int classes = classColumn(ItemClass::Weapons, 4);
  const int lastColumn = kFirstAttachmentColumn + kAttachmentKindCount - 1;
  // The cases sit on the borders between the three readings. A plus sign is refused by
  // takePlainColumns but taken by readPlainColumn; ten digits are too many for both; the seventeen
  // zeros outrun the 16 bytes of readPlainColumn, while takePlainColumns has no such limit. A
  // column too many leaves a tab where takePlainColumns needs the line end.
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
    // Each row is tried with a line feed, with CR LF, with nothing behind it, with a lone CR at
    // the end of the file and with two CRs before the line feed. takePlainColumns passes over one
    // CR at most, so the last form must fall back.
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
  // Runs from 0, with the rows wholly in the second block, to their full length, where they
  // exactly fill the first.
  for (size_t inFirstBlock = 0; inFirstBlock <= rows.size(); ++inFirstBlock) {
    // Heading, blanks and the first `inFirstBlock` bytes of the rows add up to exactly one block.
    // The sizes are unsigned, so the heading and rows together must not exceed a block.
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
    // Loaded before the dump is taken, so that the rows and the state they are read into belong to
    // the same build.
    load(version);
    const StatsLines original(state_);
    // The fixed seed repeats the same edits on each run, so a round named in a failure can be run
    // again.
    std::mt19937 random(static_cast<uint32_t>(version) + 100);
    // Plain remainders rather than a standard distribution, whose results may differ between
    // libraries; `n` must not be 0.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 16; ++round) {
      // Each round edits a fresh copy, so the damage does not pile up from round to round.
      StatsLines file = original;
      for (int edit = 0; edit < 30; ++edit) {
        std::string& line = file.lines[1 + pick(file.lines.size() - 1)];
        switch (random() % 5) {
          case 0:  // one character inserted anywhere
            // The + 1 allows a place behind the last character and keeps pick valid for a line
            // already cut to nothing. A line feed put in here splits the row in two once the text
            // is joined.
            line.insert(pick(line.size() + 1), 1, " \"\r\t\n0-"[pick(7)]);
            break;
          case 1:  // the row cut anywhere
            // Anything from an empty line to the whole line may remain.
            line.resize(pick(line.size() + 1));
            break;
          case 2:  // a digit changed
            // About one digit in eight is drawn again, which changes values but keeps the row's
            // shape, so such rows can stay on the quick route.
            for (char& c : line)
              if (c >= '0' && c <= '9' && pick(8) == 0) c = static_cast<char>('0' + pick(10));
            break;
          // Takes two of the five draws.
          default:
            line = randomEdit(random, line);
            break;
        }
      }
      std::string text = file.text();
      // Rounds 1 and 9 use layout 73, rounds 5 and 13 layout 72. CR LF goes to the even rounds, so
      // the older layouts are read with plain line feeds.
      if (round % 4 == 1) text = inOlderLayout(text, round % 8 == 1 ? 73 : 72);
      if (round % 2 == 0) text = withCrLf(text);
      ReadResult expected = careful(text);
      ASSERT_EQ(quick(text), expected) << "round " << round << "\n" << expected.console;
      // Here block boundaries fall wherever the text puts them, so rows of many shapes may be
      // split.
      ASSERT_EQ(readThroughFile(text), expected) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace torvane::testing
