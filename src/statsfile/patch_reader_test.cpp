// The patch reader on stats text in memory, over synthetic builds: the walk
// over keywords, rows that name no place, the end of the file anywhere, the
// whole patch through a file, and random edits.
#include "statsfile/patch_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/stat.h>

#include <cstdio>
#include <thread>
#endif

#include "base/utf8.h"
#include "platform/wide_text.h"
#include "statsfile/code_pages.h"
#include "support/stats_text.h"
#include "support/synthetic_game.h"

namespace torvane::testing {
namespace {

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

// ---- Text files in other encodings, and files of another build ----

constexpr int kRussian = 9;  // "V1.02 Russian", windows-1251

// Code page text as UTF-8 (with a byte order mark or not), or as UTF-16 with one.
std::string inUtf8(std::string_view text, GameCharset charset, bool byteOrderMark = false) {
  std::string out = byteOrderMark ? "\xEF\xBB\xBF" : "";
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    appendUtf8(out, byte < 0x80 ? byte : gameCharsetInfo(charset).upperHalf[byte - 0x80]);
  }
  return out;
}
std::string inUtf16(std::string_view text, GameCharset charset, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : utf16FromUtf8(inUtf8(text, charset))) {
    char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

struct FileRead {
  bool read;
  std::string output;
  std::vector<uint8_t> image;
};

// What readStatsFile makes of `bytes` saved as the text file, over `version`.
FileRead readAsFile(int version, const std::string& bytes) {
  TempFolder folder;
  std::filesystem::path path = folder.path() / "stats.txt";
  EXPECT_TRUE(writeFileBytes(path, {bytes.begin(), bytes.end()}));
  RunState state;
  loadSyntheticRunState(state, version);
  Console console;
  bool read = readStatsFile(path.string().c_str(), state, console);
  ConstBytes image = state.image.bytes();
  return {read, console.captured(), {image.begin(), image.end()}};
}

// A file saved by a spreadsheet or a shell in UTF-8 or UTF-16 patches as the
// same file in the game's code page does, Cyrillic or Western; the only
// difference in what is printed is the note of the encoding.
TEST(TextFileEncodings, AFileInUtf8OrUtf16PatchesAsTheSameFileInTheCodePage) {
  for (int version : {kGold, kRussian}) {
    const GameCharset charset = gameCharsetOf(kVersionCatalogue[version]);
    SCOPED_TRACE(kVersionCatalogue[version].label);
    RunState state;
    loadSyntheticRunState(state, version);
    StatsLines file(state);
    const std::string beyondAscii = charset == GameCharset::Windows1251
                                        ? "\xCF\xE0\xF2\xF0\xEE\xED"  // Патрон
                                        : "Caf\xE9 \x80 \x9F";           // Café € Ÿ
    file.row("Sound 5") = "Sound 5\t" + beyondAscii;
    file.row("AmmoName 4") = withColumn(file.row("AmmoName 4"), 3, beyondAscii.substr(0, 6));
    file.row("Item 3") = withColumn(file.row("Item 3"), 15, "77");
    std::string crLf;  // as make writes it
    for (char c : file.text()) {
      if (c == '\n') crLf += '\r';
      crLf += c;
    }
    FileRead asCodePage = readAsFile(version, crLf);
    ASSERT_TRUE(asCodePage.read) << asCodePage.output;
    const std::string note = std::string("\nThe text file is in ");
    struct Form {
      const char* name;
      std::string bytes;
    } forms[] = {
        {"UTF-8", inUtf8(crLf, charset)},
        {"UTF-8 with a byte order mark", inUtf8(crLf, charset, true)},
        {"UTF-16 LE", inUtf16(crLf, charset, false)},
        {"UTF-16 BE", inUtf16(crLf, charset, true)},
    };
    for (const Form& form : forms) {
      SCOPED_TRACE(form.name);
      FileRead converted = readAsFile(version, form.bytes);
      EXPECT_TRUE(converted.read);
      EXPECT_TRUE(converted.image == asCodePage.image);
      std::string expected = asCodePage.output;
      expected.insert(std::string("\nConverting text file...").size(),
                      note + form.name + ": converting it to the game's code page, " +
                          gameCharsetInfo(charset).name + "...");
      EXPECT_EQ(converted.output, expected);
    }
    // The code page file's own bytes did reach the executable.
    RunState patched;
    loadSyntheticRunState(patched, version);
    std::memcpy(patched.image.data.get(), asCodePage.image.data(), asCodePage.image.size());
    EXPECT_EQ(soundOf(patched, 5), beyondAscii);
    EXPECT_EQ(ammoNameOf(patched, AmmoNameTable::B, 4), beyondAscii.substr(0, 6));
  }
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// A stream that cannot be read twice (a pipe, `patch <(...)`) is read whole
// and then as a file is: in the code page as it stands, in UTF-16 converted.
TEST(TextFileEncodings, AFileFromAPipeReadsAsTheSameFileOnDisk) {
  RunState original;
  loadSyntheticRunState(original, kGold);
  StatsLines file(original);
  file.row("Sound 5") = "Sound 5\tCaf\xE9";
  const std::string codePage = file.text();
  const FileRead onDisk = readAsFile(kGold, codePage);
  ASSERT_TRUE(onDisk.read);
  for (const std::string& bytes : {codePage, inUtf16(codePage, GameCharset::Windows1252, false)}) {
    TempFolder folder;
    std::filesystem::path pipe = folder.path() / "stats.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] {
      std::FILE* out = std::fopen(pipe.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    });
    RunState state;
    loadSyntheticRunState(state, kGold);
    Console console;
    EXPECT_TRUE(readStatsFile(pipe.c_str(), state, console)) << console.captured();
    writer.join();
    ConstBytes image = state.image.bytes();
    EXPECT_TRUE(std::vector<uint8_t>(image.begin(), image.end()) == onDisk.image);
    EXPECT_EQ(soundOf(state, 5), "Caf\xE9");
  }
}
#endif

// A character that the code page lacks leaves the value that holds it as the
// executable had it, with a warning naming the row and column; the rest of
// the file is read as usual, and names are never saved, so theirs say nothing.
TEST(TextFileEncodings, ACharacterTheCodePageLacksLeavesItsValue) {
  RunState state;
  loadSyntheticRunState(state, kGold);
  const std::string sound5 = soundOf(state, 5);
  const std::string ammoA4 = ammoNameOf(state, AmmoNameTable::A, 4);
  StatsLines file(state);
  std::string text = inUtf8(file.text(), GameCharset::Windows1252);
  auto replaceRow = [&](const std::string& label, const std::string& row) {
    size_t at = text.find("\n" + label + "\t") + 1;
    text.replace(at, text.find('\n', at) - at, row);
  };
  replaceRow("Sound 5", "Sound 5\t\xD0\x96\xD1\x83\xD1\x82\xD1\x8C");       // Жуть
  replaceRow("AmmoName 4", "AmmoName 4\tx\xF0\x9F\x98\x80\tnew name");        // an emoji
  replaceRow("Burst 2", "Burst 2\tfine \xC3\xA9");                               // é
  replaceRow("Item 9", withColumn(withColumn(inUtf8(file.row("Item 9"), GameCharset::Windows1252),
                                             2, "\xD0\x96"),
                                  15, "12"));
  Console console;
  ASSERT_TRUE(applyStatsFileBytes(text, state, console));
  const std::string output = console.captured();
  EXPECT_EQ(output.substr(0, output.find("\nDescriptions not saved...")),
            "\nConverting text file...\nThe text file is in UTF-8: converting it to the game's code "
            "page, windows-1252..."
            "\nWARNING:  AmmoName 4, column 2: U+1F600 is not in the game's code page "
            "(windows-1252); the value was left unchanged.\n"
            "\nWARNING:  Sound 5, column 2: U+0416 is not in the game's code page (windows-1252); "
            "the value was left unchanged.\n");
  EXPECT_EQ(soundOf(state, 5), sound5);
  EXPECT_EQ(ammoNameOf(state, AmmoNameTable::A, 4), ammoA4);
  EXPECT_EQ(ammoNameOf(state, AmmoNameTable::B, 4), "new name");
  EXPECT_EQ(burstOf(state, 2), "fine \xE9");
  EXPECT_EQ(fieldValue(state, ItemClass::Weapons, 8, 9), 12);  // Damage
}

// More than half of the compared names differ: a file of another build, told
// once; the file is read all the same. A few hand-made rows tell nothing.
TEST(TextFileEncodings, ItemNamesOfAnotherBuildAreToldOnce) {
  struct Case {
    int renamedEvery;  // every item whose number this divides keeps its name
    int rows;          // item rows in the file
    bool warned;
  } cases[] = {{3, 351, true}, {2, 351, false}, {1, 351, false}, {351, 351, true}, {351, 19, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.renamedEvery) + " " + std::to_string(c.rows));
    RunState state;
    loadSyntheticRunState(state, kGold);
    StatsLines file(state);
    std::string text = file.lines[0];
    int32_t compared = 0, differing = 0;
    for (int item = 0; item < c.rows; ++item) {
      std::string& row = file.row("Item " + std::to_string(item));
      bool renamed = item % c.renamedEvery != 0;
      if (!shortNameOf(state, item).empty()) {
        ++compared;
        differing += renamed;
      }
      text += "\n" + (renamed ? withColumn(row, 2, "Other " + std::to_string(item)) : row);
    }
    Console console;
    ASSERT_EQ(parseStatsText(text, state, console), ParseOutcome::Completed) << console.captured();
    EXPECT_EQ(state.itemNames.compared, compared);
    EXPECT_EQ(state.itemNames.differing, differing);
    std::string warning = "\nWARNING:  The names of " + std::to_string(differing) + " of " +
                          std::to_string(compared) +
                          " items differ from this game's: the file may come from another build.\n";
    EXPECT_EQ(withoutFileWarnings(console.captured()), (c.warned ? warning : "") + kPatchMessages.descriptionsNotSaved);
  }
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
}  // namespace torvane::testing
