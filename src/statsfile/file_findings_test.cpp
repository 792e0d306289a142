// What a stats file tells of itself beside its values: a file cut short, a
// file of another build by its shape, a file past the limits of a text file,
// and the encodings that are told rather than read.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#endif

#include "base/utf8.h"
#include "statsfile/code_pages.h"
#include "statsfile/patch_messages.h"
#include "statsfile/patch_reader.h"
#include "editing/changes_file.h"
#include "editing/stats_cells.h"
#include "support/stats_text.h"
#include "support/synthetic_game.h"

namespace torvane::testing {
namespace {

constexpr int kUnfinishedBusiness = 13;  // "UB V1.00"

std::string endsInsideRow(const char* keyword, int row, int column) {
  return formatMessage(kPatchMessages.endsInsideRow, keyword, row, column);
}
std::string rowsHeld(int items, int tables) {
  return formatMessage(kPatchMessages.rowsMissing, items, kItemCount, tables, 471);
}

// The file warnings of each text, all of what precedes "Descriptions not saved...".
std::string fileWarnings(RunState& state, std::string_view text) {
  Console console;
  EXPECT_EQ(parseStatsText(text, state, console), ParseOutcome::Completed) << console.captured();
  std::string output = console.captured();
  return output.substr(0, output.find(kPatchMessages.descriptionsNotSaved));
}

// make ends its file with Burst 15 and no line end, a spreadsheet adds one:
// any other last line without one is a cut, named where it stands; a file cut
// at a line end is told by its count of rows.
TEST_F(PatchReaderTest, AFileThatEndsEarlyIsNamedWhereItEnds) {
  StatsLines file(state_);
  const std::string whole = file.text();
  const int range = classColumn(ItemClass::Weapons, 12);
  ASSERT_EQ(range, 19);
  file.row("Item 40") = withColumn(file.row("Item 40"), range, "17068");
  const std::string edited = file.text();
  const size_t item40 = edited.find("\nItem 40\t") + 1;
  const size_t rangeAt = [&] {
    size_t at = item40;
    for (int column = 1; column < range; ++column) at = edited.find('\t', at) + 1;
    return at;
  }();
  const size_t afterItem40 = edited.find('\n', item40) + 1;
  const size_t attach3 = edited.find("\nAttach 3\t") + 1;
  const size_t sound200 = edited.find("\nSound 200\t") + 1;
  struct Case {
    const char* what;
    std::string text;
    std::string warnings;
  };
  const Case cases[] = {
      {"the whole file", whole, ""},
      {"a spreadsheet's line end after Burst 15", whole + "\n", ""},
      {"CR LF after Burst 15", whole + "\r\n", ""},
      {"a last line of blanks", whole + "\n \t ", ""},
      {"cut inside Item 40's Range", edited.substr(0, rangeAt + 3),
       endsInsideRow("Item", 40, range) + rowsHeld(41, 0)},
      {"cut right after the tab before it", edited.substr(0, rangeAt),
       endsInsideRow("Item", 40, range) + rowsHeld(41, 0)},
      {"cut inside its row number", edited.substr(0, item40 + 7),
       endsInsideRow("Item", 40, 1) + rowsHeld(41, 0)},
      {"cut at the line end after Item 40", edited.substr(0, afterItem40), rowsHeld(41, 0)},
      {"cut inside a table row", edited.substr(0, attach3 + 10), endsInsideRow("Attach", 3, 2)},
      {"cut inside the next row's keyword", edited.substr(0, attach3 + 3),
       formatMessage(kPatchMessages.endsAfterRow, "Attach", 2)},
      {"cut inside a Sound string", edited.substr(0, sound200 + 12),
       endsInsideRow("Sound", 200, 2)},
      {"cut inside the first row's keyword", edited.substr(0, edited.find('\n') + 3),
       kPatchMessages.endsBeforeRows + rowsHeld(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(kGold);
    EXPECT_EQ(fileWarnings(state_, c.text), c.warnings);
    EXPECT_EQ(state_.statsFile.endsCut, c.warnings.find("ends") != std::string::npos);
  }
  // The values are read as always: the last number still counts.
  load(kGold);
  fileWarnings(state_, edited.substr(0, rangeAt + 3));
  EXPECT_EQ(fieldValue(state_, ItemClass::Weapons, 12, 40), 170);
  EXPECT_EQ(state_.statsFile.cutKeyword, "Item");
  EXPECT_EQ(state_.statsFile.cutRow, 40);
  EXPECT_EQ(state_.statsFile.cutColumn, range);
  EXPECT_TRUE(state_.statsFile.rowsMissing);
  EXPECT_EQ(state_.statsFile.itemRows, 41);
}

// Beside the item names, the shape of another build's file: Bobby Ray's "n/a"
// columns, the count of AmmoName rows, rows past the build's tables.
TEST_F(PatchReaderTest, AFileOfAnotherBuildIsToldByItsShape) {
  load(kUnfinishedBusiness);
  const std::string unfinishedBusiness = renderedText(state_);
  load(kGold);
  const std::string gold = renderedText(state_);

  load(kGold);
  fileWarnings(state_, unfinishedBusiness);
  EXPECT_EQ(state_.statsFile.madeOn, "a UB build");
  Console console;
  load(kGold);
  parseStatsText(unfinishedBusiness, state_, console);
  const std::string output = console.captured();
  const std::string told =
      "\nWARNING:  This file looks made on a UB build: Bobby Ray's columns read n/a in 351 item "
      "rows, though this game has the shop file; 20 AmmoName rows where this build has 17; "
      "Attach rows up to Attach 28 where this build has 28;";
  EXPECT_EQ(output.substr(output.find("\nWARNING:  This file looks"), told.size()), told);
  EXPECT_EQ(output.find("\nWARNING:  This file looks"), output.rfind("\nWARNING:  This file looks"));

  load(kUnfinishedBusiness);
  const std::string warnings = fileWarnings(state_, gold);
  EXPECT_EQ(warnings.substr(warnings.find("\nWARNING:  This file looks")),
            "\nWARNING:  This file looks made on a JA2 build: 17 AmmoName rows where this build "
            "has 20.\n");
  EXPECT_EQ(state_.statsFile.madeOn, "a JA2 build");

  // A row past every build's table is a slip, not another build's.
  load(kGold);
  std::string slip = gold;
  slip.insert(slip.find("\nAttach 1\t"), "\nAttach 9999\t1\t2");
  EXPECT_EQ(fileWarnings(state_, slip), formatMessage(kPatchMessages.rowOutsideTable, "Attach", 9999));
  EXPECT_EQ(state_.statsFile.madeOn, "");

  // A file cut before its Sound rows holds fewer AmmoName rows for that reason.
  load(kUnfinishedBusiness);
  const std::string own = renderedText(state_);
  std::string cut = own.substr(0, own.find("\nAmmoName 5\t") + 1);
  EXPECT_EQ(withoutFileWarnings(fileWarnings(state_, cut)), "");
  EXPECT_EQ(state_.statsFile.madeOn, "");
}

// ---- The limits of a text file ----

TEST(TextBound, StopsAtTheByteThatPassesALimit) {
  const TextLimits limits{.lineBytes = 4, .fileBytes = 12};
  struct Case {
    std::vector<std::string_view> blocks;
    std::vector<size_t> within;
    TextLimit passed;
  };
  const Case cases[] = {
      {{"abcd\nefgh\n"}, {10}, TextLimit::None},
      {{"abcde\n"}, {4}, TextLimit::LineTooLong},
      {{"ab", "cd", "e"}, {2, 2, 0}, TextLimit::LineTooLong},
      {{"ab\nabcdefg"}, {7}, TextLimit::LineTooLong},
      {{"abc\n", "d\nabcde"}, {4, 6}, TextLimit::LineTooLong},
      {{"abc\nabc\nabc\n", "x"}, {12, 0}, TextLimit::FileTooLarge},
      {{"abcd"}, {4}, TextLimit::None},
  };
  for (const Case& c : cases) {
    TextBound bound(limits);
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      SCOPED_TRACE(std::string(c.blocks[i]));
      EXPECT_EQ(bound.feed({reinterpret_cast<const uint8_t*>(c.blocks[i].data()),
                            c.blocks[i].size()}),
                c.within[i]);
    }
    EXPECT_EQ(bound.passed(), c.passed);
  }
}

constexpr TextLimits kSmallLimits{.lineBytes = size_t{1} << 20, .fileBytes = size_t{4} << 20};

// A line or a file past its limit ends the reading with an error, in memory
// and, where it is read block by block, from a file (bytes in the code page)
// or read whole (UTF-16).
TEST(TextLimits, ALineOrAFilePastItsLimitEndsTheReadingWithAnError) {
  RunState original;
  loadSyntheticRunState(original, kGold);
  const std::string stats = renderedText(original);
  const std::string longLine =
      stats.substr(0, stats.find('\n') + 1) + "Sound 3\t" + std::string(kSmallLimits.lineBytes - 7, 'x');
  std::string large = stats;
  while (large.size() <= kSmallLimits.fileBytes) large += "\nSound 3\tx";
  const std::string lineError =
      "\nConverting text file...Error while reading the text file: a line is longer than 1 MiB, "
      "the most Torvane reads in one line!\n";
  const std::string fileError =
      "\nConverting text file...Error while reading the text file: the file is larger than 4 "
      "MiB, the most Torvane reads of a text file!\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"a long heading line", std::string(kSmallLimits.lineBytes + 1, '\t'), lineError},
      {"a long row", longLine, lineError},
      {"a large file", large, fileError},
      {"a large file in UTF-16", [] {
         std::string text = "\xFF\xFE";
         while (text.size() <= kSmallLimits.fileBytes) text += std::string("a\0\n\0", 4);
         return text;
       }(), fileError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunState state;
    loadSyntheticRunState(state, kGold);
    Console console;
    EXPECT_FALSE(applyStatsFileBytes(c.bytes, state, console, kSmallLimits));
    EXPECT_EQ(console.captured(), c.error);
  }
  // Within the limits, the same long line reads as before.
  RunState state;
  loadSyntheticRunState(state, kGold);
  Console console;
  EXPECT_TRUE(applyStatsFileBytes(longLine.substr(0, longLine.size() - 1), state, console,
                                  kSmallLimits))
      << console.captured();
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// Endless input ends once a limit is passed: a device of zeros, and a pipe
// that never sends a line end, which its writer feeds until the reading
// closes it.
TEST(TextLimits, EndlessInputEndsOnceALimitIsPassed) {
  RunState zeros;
  loadSyntheticRunState(zeros, kGold);
  Console console;
  EXPECT_FALSE(readStatsFile("/dev/zero", zeros, console));
  EXPECT_EQ(console.captured(),
            "\nConverting text file...Error while reading /dev/zero: a line is longer than 64 "
            "MiB, the most Torvane reads in one line!\n");

  TempFolder folder;
  std::filesystem::path pipe = folder.path() / "stats.txt";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A write to a pipe its reader closed fails instead of ending the process.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    int out = open(pipe.c_str(), O_WRONLY);
    const std::string block(4096, 'x');
    while (write(out, block.data(), block.size()) > 0) {
    }
    close(out);
  });
  RunState state;
  loadSyntheticRunState(state, kGold);
  console.clearCaptured();
  EXPECT_FALSE(readStatsFile(pipe.c_str(), state, console, kSmallLimits));
  writer.join();
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(console.captured(), "\nConverting text file...Error while reading " + pipe.string() +
                                    ": a line is longer than 1 MiB, the most Torvane reads in "
                                    "one line!\n");
}
#endif

// ---- Encodings told, not read ----

TEST(TextFileEncodings, AUtf32FileIsToldAndNotRead) {
  struct Case {
    std::string_view head;
    TextEncoding scanned;
  };
  const Case cases[] = {
      {{"\xFF\xFE\0\0O\0\0\0", 8}, TextEncoding::Utf32Le},
      {{"\0\0\xFE\xFF\0\0\0O", 8}, TextEncoding::Utf32Be},
      {{"\xFF\xFEO\0f\0", 6}, TextEncoding::Utf16Le},
  };
  for (const Case& c : cases) {
    // Fed a byte at a time, the mark is still told from its four bytes.
    TextEncodingScan scan;
    for (char byte : c.head) scan.feed({reinterpret_cast<const uint8_t*>(&byte), 1});
    EXPECT_EQ(scan.encoding(), c.scanned);
    if (!isUtf32(c.scanned)) continue;
    RunState state;
    loadSyntheticRunState(state, kGold);
    Console console;
    EXPECT_FALSE(applyStatsFileBytes(c.head, state, console));
    EXPECT_EQ(console.captured(),
              "\nConverting text file...The file is in UTF-32, which Torvane does not read: save "
              "it as UTF-8 or UTF-16\n");
  }
}

// A byte that is no part of a UTF-8 character is named by its value and its
// place in the file, not as the U+FFFD that stands in for it.
TEST(TextFileEncodings, AByteThatIsNotUtf8IsNamedByItsValueAndPlace) {
  RunState state;
  loadSyntheticRunState(state, kGold);
  StatsLines file(state);
  file.row("Sound 5") = "Sound 5\tCaf\xE9";
  const std::string text = "\xEF\xBB\xBF" + file.text();
  const size_t offset = text.find("Caf\xE9") + 3;
  Console console;
  ASSERT_TRUE(applyStatsFileBytes(text, state, console));
  const std::string output = console.captured();
  EXPECT_NE(output.find("\nWARNING:  Sound 5, column 2: byte 0xE9 at offset " +
                        std::to_string(offset) +
                        " of the file is not UTF-8; the value was left unchanged.\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("U+FFFD"), std::string::npos);
}

// The same in a changes file: its line, the byte and its offset.
TEST(TextFileEncodings, AByteThatIsNotUtf8InAChangesFileIsNamedByItsValueAndPlace) {
  RunState state;
  loadSyntheticRunState(state, kGold);
  const std::string text = "\xEF\xBB\xBF" "Changes:\nSound 3: \"a\" -> \"Caf\xE9\"\n";
  ChangesFileReading reading = readChangesText(
      text, readStatsSheet(state.version, state.image.bytes(), state.descriptions));
  EXPECT_EQ(reading.conflicts,
            std::vector<std::string>{"Line 2: byte 0xE9 at offset " +
                                     std::to_string(text.find('\xE9')) +
                                     " of the file is not UTF-8."});
}

}  // namespace
}  // namespace torvane::testing
