// Changes files end to end: the report of `check` saved as a file is a mod
// that `patch` applies to another copy of the game, giving the executable
// that `patch` of the edited stats file gives; mods apply in either order
// when they touch different values, conflict by line when they touch the
// same, and carry over to another build where the old values match.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#endif

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "platform/wide_text.h"
#include "statsfile/code_pages.h"
#include "support/expected_text.h"
#include "support/game_folder_test.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

constexpr int kGold = 0;          // "V1.12 (JA2 Gold)"
constexpr int kV107 = 2;          // "V1.07"
constexpr int kUbV100 = 13;       // "UB V1.00"
constexpr int kUbV101Russian = 15;
constexpr int kFirstClassColumn = 7;
constexpr int kFirstAttachmentColumn = kFirstClassColumn + kUsedSlotCount;

std::string& cellOf(Rows& rows, std::string_view first, int column) {
  for (std::vector<std::string>& row : rows)
    if (row[0] == first) return row[static_cast<size_t>(column - 1)];
  ADD_FAILURE() << "no row " << first;
  return rows[0][0];
}

// The lines between "Changes:" and the empty line before the count.
std::vector<std::string> listedChanges(const std::string& output) {
  size_t start = output.find("\nChanges:\n");
  size_t end = output.rfind("\n\n", output.rfind("values would change") );
  if (start == std::string::npos || end == std::string::npos || end < start + 9) return {"?"};
  start += 10;
  if (end + 1 <= start) return {};
  return split(output.substr(start, end - start), "\n");
}

// The text, in the build's code page, as a PowerShell redirection saves it:
// UTF-16 LE with a byte order mark.
std::string inUtf16Le(std::string_view text, int version) {
  const GameCharsetInfo& charset = gameCharsetInfo(gameCharsetOf(kVersionCatalogue[version]));
  std::string utf8;
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    appendUtf8(utf8, byte < 0x80 ? byte : charset.upperHalf[byte - 0x80]);
  }
  std::string out = "\xFF\xFE";
  for (char16_t unit : utf16FromUtf8(utf8)) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

std::string readingStart(int version) {
  return kBanner + kVersionCatalogue[version].label +
         " version of executable detected\n\nReading binary data...\nReading item "
         "descriptions...\nConverting text file...";
}

class ChangesFileTest : public GameFolderTest {
 protected:
  void writeGame(int version) {
    version_ = version;
    writeSyntheticGame(folder_.path(), version);
    original_ = executable();
    stats_ = make();
  }
  void restore() { ASSERT_TRUE(writeFileBytes(file("game.exe"), original_)); }
  // check of `stats` over the original executable: its report is the mod.
  std::string modOf(const std::string& stats) {
    ToolRun checked = patchOrCheck(stats, "check");
    EXPECT_EQ(checked.exitStatus, 0) << checked.output;
    return checked.output;
  }
  ToolRun patchOrCheck(const std::string& text, const char* command) {
    EXPECT_TRUE(writeFileBytes(file("stats.txt"), asBytes(text)));
    return run(command);
  }

  int version_ = kGold;
  std::vector<uint8_t> original_;
  std::string stats_;
};

// Random edits of every kind, a UB build among the builds: the report of check
// applied to a copy of the original gives the executable patch of the edited
// stats file gives, and applying it again changes nothing.
TEST_F(ChangesFileTest, TheReportOfCheckAppliedGivesWhatPatchOfTheStatsFileGives) {
  for (int version : {kGold, kUbV100, kUbV101Russian}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    writeGame(version);
    std::mt19937 random(static_cast<uint32_t>(version) + 40);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto someText = [&](size_t longest) {
      // What a change line must write with care: quotes, " -> " and '<'.
      const std::string pieces[] = {"a", "Zq", "0", " ", "\" ", " -> ", "<TAB>", "<", "\\", "."};
      std::string text;
      while (text.size() < longest && pick(8) != 0) text += pieces[pick(10)];
      return text.substr(0, longest);
    };
    Rows rows = rowsOf(stats_);
    ASSERT_GT(rows.size(), 800u) << stats_;
    for (int edit = 0; edit < 40; ++edit) {
      std::vector<std::string>& row = rows[1 + pick(rows.size() - 1)];
      const std::string keyword = row[0].substr(0, row[0].find(' '));
      size_t c = 1 + pick(row.size() - 1);
      if (row[c] == "n/a" || (keyword == "Item" && static_cast<int>(c) + 1 < kFirstClassColumn))
        continue;
      if (keyword == "Item" && static_cast<int>(c) + 1 >= kFirstAttachmentColumn)
        row[c] = row[c] == "0" ? "1" : "0";
      else if (keyword == "Item")
        row[c] = std::to_string(pick(4) == 0 ? static_cast<int64_t>(pick(140000)) - 70000
                                             : static_cast<int64_t>(pick(120)));
      else if (keyword == "AmmoName")
        row[c] = someText(19);
      else if (keyword == "Sound" || keyword == "Burst")
        row[c] = someText(keyword == "Sound" ? 60 : 29);
      else
        row[c] = std::to_string(pick(65536));
    }
    const std::string edited = textOf(rows);
    const std::string mod = modOf(edited);
    const std::vector<std::string> lines = listedChanges(mod);
    ASSERT_GT(lines.size(), 10u) << mod;

    ToolRun patched = patchOrCheck(edited, "patch");
    ASSERT_EQ(patched.exitStatus, 0) << patched.output;
    const std::vector<uint8_t> wanted = executable();
    restore();

    ToolRun applied = patchOrCheck(mod, "patch");
    EXPECT_EQ(applied.exitStatus, 0) << applied.output;
    EXPECT_TRUE(applied.output.starts_with(consoleText(
        readingStart(version) + "\nChange lines: ")))
        << applied.output;
    EXPECT_TRUE(applied.output.ends_with(consoleText("\nSaving binary data...\nDone!\n")))
        << applied.output;
    EXPECT_EQ(applied.output.find("Descriptions not saved"), std::string::npos);
    EXPECT_TRUE(executable() == wanted) << mod;

    ToolRun again = patchOrCheck(mod, "patch");
    EXPECT_EQ(again.exitStatus, 0) << again.output;
    EXPECT_NE(again.output.find(consoleText("\nChange lines: 0 to apply, " +
                                            std::to_string(lines.size()) + " already applied.")),
              std::string::npos)
        << again.output;
    EXPECT_TRUE(executable() == wanted);

    // The report as PowerShell's `check > mod.txt` saves it applies alike.
    restore();
    ToolRun converted = patchOrCheck(inUtf16Le(mod, version), "patch");
    EXPECT_EQ(converted.exitStatus, 0) << converted.output;
    EXPECT_TRUE(converted.output.starts_with(consoleText(
        readingStart(version) + "\nThe text file is in UTF-16 LE: converting it to the game's "
                                "code page, " +
        gameCharsetInfo(gameCharsetOf(kVersionCatalogue[version])).name + "...")))
        << converted.output;
    EXPECT_TRUE(executable() == wanted);
  }
}

TEST_F(ChangesFileTest, ModsOfDifferentValuesApplyInEitherOrderAndOfTheSameValueConflict) {
  writeGame(kGold);
  Rows rows = rowsOf(stats_);
  const std::string damage = cellOf(rows, "Item 12", 15);
  Rows a = rows;
  cellOf(a, "Item 12", 15) = "99";
  cellOf(a, "Sound 5", 2) = "SOUNDS\\A.WAV";
  Rows b = rows;
  cellOf(b, "Item 12", 20) = "77";
  cellOf(b, "AmmoName 2", 3) = "B ammo";
  Rows c = rows;
  cellOf(c, "Item 12", 15) = "55";
  const std::string modA = modOf(textOf(a));
  const std::string modB = modOf(textOf(b));
  const std::string modC = "# by hand, with the heading left out\r\nChanges:\r\nItem 12, column 15: " +
                           damage + " -> 55\r\n";

  ASSERT_EQ(patchOrCheck(modA, "patch").exitStatus, 0);
  ASSERT_EQ(patchOrCheck(modB, "patch").exitStatus, 0);
  const std::vector<uint8_t> both = executable();
  restore();
  ASSERT_EQ(patchOrCheck(modB, "patch").exitStatus, 0);
  ASSERT_EQ(patchOrCheck(modA, "patch").exitStatus, 0);
  EXPECT_TRUE(executable() == both);
  EXPECT_FALSE(both == original_);

  // C expects the damage that A changed: its one line conflicts.
  const std::string conflict = "\nWARNING:  Line 3: Item 12, column 15 (Damage) holds 99, not " +
                               damage + ".\n";
  ToolRun refused = patchOrCheck(modC, "patch");
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.output,
            consoleText(readingStart(kGold) + conflict +
                        "\nChange lines: 0 to apply, 0 already applied."
                        "\n1 line conflicts with this executable; nothing was saved.\n"));
  EXPECT_TRUE(executable() == both);
  // check says the same and what the other lines would change: none here.
  ToolRun checked = patchOrCheck(modC, "check");
  EXPECT_EQ(checked.exitStatus, 1);
  EXPECT_TRUE(checked.output.starts_with(consoleText(readingStart(kGold) + conflict)))
      << checked.output;
  EXPECT_TRUE(checked.output.ends_with(consoleText(
      "\nChanges:\n\nNo value would change; nothing was saved.\n"
      "\n1 line conflicts with this executable; nothing was saved.\n")))
      << checked.output;
  EXPECT_TRUE(executable() == both);
}

// A mod made on one build applies to another build with the same item
// numbers where the old values match, with a note of the build it came from.
TEST_F(ChangesFileTest, AModMadeOnAnotherBuildAppliesWhereTheOldValuesMatch) {
  writeGame(kGold);
  Rows gold = rowsOf(stats_);
  const std::string damage = cellOf(gold, "Item 12", 15);
  cellOf(gold, "Item 12", 15) = "88";
  const std::string mod = modOf(textOf(gold));

  writeGame(kV107);
  Rows other = rowsOf(stats_);
  cellOf(other, "Item 12", 15) = damage;  // the value the mod expects
  ASSERT_EQ(patchOrCheck(textOf(other), "patch").exitStatus, 0);
  cellOf(other, "Item 12", 15) = "88";
  ASSERT_EQ(patchOrCheck(textOf(other), "patch").exitStatus, 0);
  const std::vector<uint8_t> wanted = executable();
  cellOf(other, "Item 12", 15) = damage;
  ASSERT_EQ(patchOrCheck(textOf(other), "patch").exitStatus, 0);

  ToolRun applied = patchOrCheck(mod, "patch");
  EXPECT_EQ(applied.exitStatus, 0) << applied.output;
  EXPECT_TRUE(applied.output.starts_with(consoleText(
      readingStart(kV107) +
      "\nThis file was made on V1.12 (JA2 Gold).\n\nChange lines: 1 to apply, ")))
      << applied.output;
  EXPECT_TRUE(executable() == wanted);
}

// The synthetic builds are made from one invented game: a mod made on one
// applies whole to the others, a UB build among them, as a mod made on one
// install applies to another player's.
TEST_F(ChangesFileTest, AModMadeOnOneSampleAppliesWholeToEveryOtherKindOfBuild) {
  writeGame(kGold);
  Rows rows = rowsOf(stats_);
  cellOf(rows, "Item 12", 15) = "88";
  cellOf(rows, "Item 130", 40) = "1500";
  std::string& flag = cellOf(rows, "Item 20", kFirstAttachmentColumn);
  flag = flag == "0" ? "1" : "0";
  cellOf(rows, "Attach 3", 2) = "4321";
  cellOf(rows, "AmmoName 5", 3) = "Cal. 50";
  cellOf(rows, "Sound 7", 2) = "SOUNDS\\BOOM.WAV";
  const std::string mod = modOf(textOf(rows));
  const std::vector<std::string> lines = listedChanges(mod);
  ASSERT_EQ(lines.size(), 6u) << mod;

  for (int version : {kV107, kUbV100, kUbV101Russian}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    writeGame(version);
    ToolRun applied = patchOrCheck(mod, "patch");
    EXPECT_EQ(applied.exitStatus, 0) << applied.output;
    EXPECT_NE(applied.output.find(consoleText("\nChange lines: 6 to apply, 0 already applied.")),
              std::string::npos)
        << applied.output;
    ToolRun again = patchOrCheck(mod, "check");
    EXPECT_NE(again.output.find(consoleText("\nChange lines: 0 to apply, 6 already applied.")),
              std::string::npos)
        << again.output;
  }
}

// Files that are wrong in some way: each says so by line, saves nothing and
// ends with status 1, unless nothing is wrong with it.
TEST_F(ChangesFileTest, BadFilesNameTheirLinesAndSaveNothing) {
  writeGame(kGold);
  Rows rows = rowsOf(stats_);
  const std::string damage = cellOf(rows, "Item 12", 15);
  const std::string bad =
      "Changes:\n"
      "Item 12, column 15 (Damage): " + damage + " -> 300\n"
      "Item 12, column 99: 1 -> 2\n"
      "Sound 5: \"a\" -> \"" + std::string(300, 'x') + "\"\n"
      "Weapon 3, column 2: 5 -> 7\n"
      "Tank 3, column 2: 5 -> 7\n"
      "Attach 3, column 2: 5 ->\n"
      "Attach 3, column 2: 4294967298 -> 7\n";
  ToolRun result = patchOrCheck(bad, "patch");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output,
            consoleText(
                readingStart(kGold) +
                "\nWARNING:  Line 2: Item 12, column 15 (Damage): 300 does not fit an unsigned "
                "8-bit field: type a whole number from 0 to 255.\n"
                "\nWARNING:  Line 3: Item 12, column 99: n/a: this row has no value in this "
                "column.\n"
                "\nWARNING:  Line 4: Sound 5: longer than 254 characters: it has 300.\n"
                "\nWARNING:  Line 5: not a change line as check writes it.\n"
                "\nWARNING:  Line 6: no change line begins with \"Tank\".\n"
                "\nWARNING:  Line 7: not a change line as check writes it.\n"
                "\nWARNING:  Line 8: 4294967298 is too large for a value\n"
                "\nChange lines: 0 to apply, 0 already applied."
                "\n7 lines conflict with this executable; nothing was saved.\n"));
  EXPECT_TRUE(executable() == original_);

  struct Case {
    std::string text;
    std::string said;
    int status;
  };
  const Case cases[] = {
      // Nothing is saved, so no status 0, which says the executable was written.
      {"Changes:\r\n", "\nThe file holds no change line; nothing was saved.\n", 1},
      // A file of comments alone is a changes file without a line.
      {"# only a comment\n#\n", "\nThe file holds no change line; nothing was saved.\n", 1},
      {"V1.12 (JA2 Gold) version of executable detected\n",
       "The file holds no line \"Changes:\", so no change list.\n", 1},
      {"V1.03 version of executable detected\n",
       "\nThis file was made on V1.03.\nThe file holds no line \"Changes:\", so no change list.\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const char* command : {"check", "patch"}) {
      ToolRun run = patchOrCheck(c.text, command);
      EXPECT_EQ(run.exitStatus, c.status);
      EXPECT_EQ(run.output, consoleText(readingStart(kGold) + c.said));
    }
    EXPECT_TRUE(executable() == original_);
  }
}

// Lines are judged by the place they set: two cells on the same bytes set to
// two values, or a `+` and a `-` line for one pair, conflict; the same value
// from two lines is set once; a line for either cell sets both.
TEST_F(ChangesFileTest, LinesOnOnePlaceConflictOrApplyOnce) {
  writeGame(kGold);
  Rows rows = rowsOf(stats_);
  const std::string clip = cellOf(rows, "Item 118", 48);
  ASSERT_EQ(cellOf(rows, "Item 161", 52), clip);  // one byte in this build
  const std::string value = clip == "10" ? "11" : "10";
  const std::string clipLine = "Item 118, column 48 (Clip Size): " + clip + " -> ";
  const std::string armourLine = "Item 161, column 52 (Armour Durabilty): " + clip + " -> ";
  std::string weapon;
  for (int item = 0; item < 60 && weapon.empty(); ++item)
    if (cellOf(rows, "Item " + std::to_string(item), kFirstAttachmentColumn) == "0")
      weapon = std::to_string(item);
  ASSERT_FALSE(weapon.empty());

  ToolRun twoValues = patchOrCheck("Changes:\n" + clipLine + value + "\n" + armourLine + "20\n", "patch");
  EXPECT_EQ(twoValues.exitStatus, 1);
  EXPECT_NE(twoValues.output.find(consoleText(
                "\nWARNING:  Line 3: Item 161, column 52 (Armour Durabilty) lies on the bytes of "
                "Item 118, column 48 (Clip Size), which line 2 sets to another value.\n")),
            std::string::npos)
      << twoValues.output;
  ToolRun pair = patchOrCheck("Changes:\nWeapon attachments: + Item " + weapon +
                                  " with Item 207\nWeapon attachments: - Item " + weapon +
                                  " with Item 207\n",
                              "patch");
  EXPECT_EQ(pair.exitStatus, 1);
  EXPECT_NE(pair.output.find(consoleText("\nWARNING:  Line 3: Item " + weapon +
                                         ", column 63 (Silencer) is set to another value by "
                                         "line 2.\n")),
            std::string::npos)
      << pair.output;
  EXPECT_TRUE(executable() == original_);

  for (const std::string& mod : {"Changes:\n" + clipLine + value + "\n" + armourLine + value + "\n",
                                 "Changes:\n" + clipLine + value + "\n",
                                 "Changes:\n" + armourLine + value + "\n"}) {
    SCOPED_TRACE(mod);
    restore();
    ToolRun applied = patchOrCheck(mod, "patch");
    EXPECT_EQ(applied.exitStatus, 0) << applied.output;
    Rows after = rowsOf(make());
    EXPECT_EQ(cellOf(after, "Item 118", 48), value);
    EXPECT_EQ(cellOf(after, "Item 161", 52), value);
    ToolRun again = patchOrCheck(mod, "check");
    EXPECT_EQ(again.exitStatus, 0) << again.output;
    EXPECT_NE(again.output.find(consoleText("\nChange lines: 0 to apply, ")), std::string::npos)
        << again.output;
  }

  // A flag column's heading as make writes it is the column's.
  restore();
  ToolRun flag = patchOrCheck("Changes:\nItem " + weapon + ", column 63 (Silencer?): 0 -> 1\n", "patch");
  EXPECT_EQ(flag.exitStatus, 0) << flag.output;
  EXPECT_EQ(cellOf(rows = rowsOf(make()), "Item " + weapon, kFirstAttachmentColumn), "1");
}

// A report is whole: it ends with its count line, and the count is that of
// its lines. One cut anywhere before it, or whose count is not its own, saves
// nothing; a file written by hand needs no count line.
TEST_F(ChangesFileTest, AReportCutOrMiscountedSavesNothing) {
  writeGame(kGold);
  // As a patch leaves it, so that the report holds only the two lines.
  ASSERT_EQ(patchOrCheck(stats_, "patch").exitStatus, 0);
  original_ = executable();
  Rows rows = rowsOf(stats_);
  cellOf(rows, "Item 2", 15) = "30";
  cellOf(rows, "Item 3", 15) = "31";
  const std::string mod = modOf(textOf(rows));
  const size_t count = mod.find("\n\n2 values would change; nothing was saved.\n");
  ASSERT_NE(count, std::string::npos) << mod;
  const size_t second = mod.rfind("\nItem 3, column 15 (Damage): ", count);
  ASSERT_NE(second, std::string::npos) << mod;
  // The line of the count, the file's first line being line 1.
  const std::string countLine =
      std::to_string(std::count(mod.begin(), mod.begin() + static_cast<long>(count) + 2, '\n') + 1);
  const std::string cut =
      "\nThe report ends before its count line: the file may be cut; nothing was saved.\n";
  struct Case {
    std::string text;
    std::string ends;  // how the output ends
  };
  const Case cases[] = {
      {mod.substr(0, count - 1), cut},  // inside its last line: "-> 3", meant "-> 31"
      {mod.substr(0, count + 1), cut},
      {mod.substr(0, count + 10),
       "\nWARNING:  Line " + countLine + ": no change line begins with \"2\".\n" + cut},
      // A line taken out by hand, its count left.
      {mod.substr(0, second) + mod.substr(count),
       "\nLine " + std::to_string(std::stoi(countLine) - 1) +
           ": the count line counts 2 change lines, the list holds 1: the file may be cut or "
           "edited; nothing was saved.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const char* command : {"check", "patch"}) {
      ToolRun run = patchOrCheck(c.text, command);
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_TRUE(run.output.ends_with(consoleText(c.ends))) << run.output;
    }
    EXPECT_TRUE(executable() == original_);
  }
  // The list alone, as a file written by hand: no count line needed.
  const size_t list = mod.find("\nChanges:\n");
  ToolRun byHand = patchOrCheck(mod.substr(list + 1, count + 1 - list - 1), "patch");
  EXPECT_EQ(byHand.exitStatus, 0) << byHand.output;
  ToolRun whole = patchOrCheck(mod, "patch");
  EXPECT_EQ(whole.exitStatus, 0) << whole.output;
  EXPECT_NE(whole.output.find(consoleText("\nChange lines: 0 to apply, 2 already applied.")),
            std::string::npos)
      << whole.output;
}

#if defined(__linux__)
// A text file that can be read only once, such as `patch <(...)` or a pipe,
// is looked at and read as the same file on disk: a changes file and a stats
// file alike.
TEST_F(ChangesFileTest, AFileFromAPipeIsReadAsTheSameFileOnDisk) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "a named pipe of this system";
  writeGame(kGold);
  Rows rows = rowsOf(stats_);
  cellOf(rows, "Item 12", 15) = "99";
  const std::string edited = textOf(rows);
  const std::string mod = modOf(edited);
  ASSERT_EQ(patchOrCheck(edited, "patch").exitStatus, 0);
  const std::vector<uint8_t> wanted = executable();
  const std::filesystem::path pipe = file("pipe.txt");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto throughPipe = [&](const std::string& text, const char* command) {
    std::thread writer([&] {
      int out = open(pipe.c_str(), O_WRONLY);
      for (size_t at = 0; out >= 0 && at < text.size();) {
        ssize_t wrote = write(out, text.data() + at, text.size() - at);
        if (wrote <= 0) break;
        at += static_cast<size_t>(wrote);
      }
      if (out >= 0) close(out);
    });
    ToolRunOptions options;
    options.workingDirectory = folder_.path();
    ToolRun result = runTool({"game.exe", "pipe.txt", command}, options);
    // A tool that never opened the pipe leaves the writer waiting: let it go.
    int in = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (in >= 0) close(in);
    return result;
  };
  std::signal(SIGPIPE, SIG_IGN);
  for (const std::string& text : {mod, edited}) {
    restore();
    ToolRun checked = throughPipe(text, "check");
    EXPECT_EQ(checked.exitStatus, 0) << checked.output;
    EXPECT_NE(checked.output.find(consoleText("\nItem 12, column 15 (Damage): ")),
              std::string::npos)
        << checked.output;
    ToolRun patched = throughPipe(text, "patch");
    EXPECT_EQ(patched.exitStatus, 0) << patched.output;
    EXPECT_TRUE(executable() == wanted);
  }
  std::signal(SIGPIPE, SIG_DFL);
}
#endif

// A file of a hundred megabytes of change lines is read line by line to its
// last, which names its line.
TEST_F(ChangesFileTest, AHundredMegabytesOfLinesAreReadToTheLast) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "the native build shows it; Wine adds only time";
  writeGame(kGold);
  Rows rows = rowsOf(stats_);
  const std::string damage = cellOf(rows, "Item 12", 15);
  const std::string line = "Item 12, column 15 (Damage): " + damage + " -> 9\n";
  std::string text = "Changes:\n";
  size_t count = 100'000'000 / line.size();
  text.reserve(count * line.size() + 64);
  for (size_t i = 0; i < count; ++i) text += line;
  text += "Item 12, column 15 (Damage): " + damage + " -> 8\n";
  ToolRun result = patchOrCheck(text, "patch");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output,
            consoleText(readingStart(kGold) + "\nWARNING:  Line " + std::to_string(count + 2) +
                        ": Item 12, column 15 (Damage) is set to another value by line 2.\n"
                        "\nChange lines: 1 to apply, " + std::to_string(count - 1) +
                        " already applied.\n1 line conflicts with this executable; nothing was "
                        "saved.\n"));
  EXPECT_TRUE(executable() == original_);
}

}  // namespace
}  // namespace torvane::testing
