// Two runs on one executable, and other programs that write it while a patch
// is under way. Two patches started together both end up in the executable,
// or one of them says it saved nothing; never do both say they saved while
// one's change is lost. A patch saves nothing over an executable that changed
// between its read and its save. make and check go on beside a patch,
// neither waiting for it nor seeing half of its save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_text.h"
#include "support/game_folder_test.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kGold = 0;

// What a patch prints from its save on when the executable changed underneath.
constexpr const char* kSavingRefused =
    "\nSaving binary data...\ngame.exe was changed by another program while Torvane was "
    "patching it; nothing was saved. Run again.\n";

std::string& cellOf(Rows& rows, const std::string& first, int column) {
  for (std::vector<std::string>& row : rows)
    if (row[0] == first) return row[static_cast<size_t>(column - 1)];
  ADD_FAILURE() << "no row " << first;
  return rows[0][0];
}

bool holdsATemporaryFile(const fs::path& folder) {
  for (const std::string& name : namesIn(folder))
    if (name.starts_with(".torvane-")) return true;
  return false;
}

// Two mods that change different values, as stats files of the heading and
// the one edited row, and as changes files.
enum class ModKind { StatsFiles, ChangesFiles };

struct Mods {
  std::string a, b;
};

class ConcurrentRunsTest : public GameFolderTest {
 protected:
  void SetUp() override {
    writeSyntheticGame(folder_.path(), kGold);
    original_ = executable();
    stats_ = make();
  }

  Mods modsOf(ModKind kind) {
    Rows rows = rowsOf(stats_);
    if (kind == ModKind::ChangesFiles)
      return {"Changes:\r\nItem 12, column 15: " + cellOf(rows, "Item 12", 15) + " -> 99\r\n",
              "Changes:\r\nAmmoName 2, column 3: \"" + cellOf(rows, "AmmoName 2", 3) +
                  "\" -> \"B ammo\"\r\n"};
    Rows a = {rows[0], rows[13]};
    Rows b = {rows[0], rows[14]};
    cellOf(a, "Item 12", 15) = "99";
    cellOf(b, "Item 13", 20) = "77";
    return {textOf(a), textOf(b)};
  }

  ToolRun patchWith(const char* textFile, ToolRunOptions options = {}) {
    options.workingDirectory = folder_.path();
    std::vector<std::string> arguments = {"game.exe", textFile, "patch"};
    if (withNames_) arguments.push_back("--names");
    ToolRun result = runTool(arguments, options);
    EXPECT_EQ(result.failure, "");
    return result;
  }

  // The executable after patching the original with the files in turn.
  std::vector<uint8_t> patchedInTurn(const std::vector<const char*>& textFiles) {
    EXPECT_TRUE(writeFileBytes(file("game.exe"), original_));
    for (const char* textFile : textFiles) {
      ToolRun patched = patchWith(textFile);
      EXPECT_EQ(patched.exitStatus, 0) << patched.output;
    }
    return executable();
  }

  // Starts a patch with `first`, and one with `second` as soon as the first
  // runs; returns once both have ended.
  std::pair<ToolRun, ToolRun> patchTogether(const char* first, const char* second) {
    ToolRun secondRun;
    std::thread starter;
    ToolRunOptions options;
    options.whileRunning = [&](int) {
      starter = std::thread([&] { secondRun = patchWith(second); });
    };
    ToolRun firstRun = patchWith(first, options);
    if (starter.joinable()) starter.join();
    return {firstRun, secondRun};
  }

  // A patch held inside its save: its standard output is a one-page pipe,
  // filled so that "Saving binary data..." does not fit. The run blocks
  // there, with the executable read and the temporary file made but the old
  // executable still in place; `whileHeld` runs then, and the run goes on
  // once it returns. Nothing in the tool serves the test: a slow terminal
  // holds a run the same way. `before` is what the run prints up to that
  // line, the same bytes as an unhindered run prints.
  ToolRun patchHeldInSave(const char* textFile, const std::string& before,
                          const std::function<void()>& whileHeld) {
    int ends[2];
    const size_t filler = openOnePagePipe(ends, before.size());
    if (filler == 0) {
      ADD_FAILURE() << "this system's pipes cannot be made one page small";
      return {};
    }
    std::string printed;
    ToolRunOptions options;
    options.outputFd = ends[1];
    options.whileRunning = [&](int) {
      close(ends[1]);
      // The temporary file is the state the test waits for; Wine takes its
      // time to start the tool.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      bool held = false;
      while (!(held = holdsATemporaryFile(folder_.path())) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      EXPECT_TRUE(held) << "the patch did not stop inside its save";
      if (held) whileHeld();
      char buffer[4096];
      ssize_t got;
      while ((got = read(ends[0], buffer, sizeof buffer)) > 0)
        printed.append(buffer, static_cast<size_t>(got));
    };
    ToolRun result = patchWith(textFile, options);
    close(ends[0]);
    result.output = printed.substr(std::min(printed.size(), filler));
    return result;
  }

  // What an unhindered patch with `textFile` of the original prints, up to
  // and without "\nSaving binary data...", and the whole of it.
  std::pair<std::string, std::string> outputOfPatch(const char* textFile) {
    EXPECT_TRUE(writeFileBytes(file("game.exe"), original_));
    ToolRun patched = patchWith(textFile);
    EXPECT_EQ(patched.exitStatus, 0) << patched.output;
    const size_t saving = patched.output.find("\nSaving binary data...");
    EXPECT_NE(saving, std::string::npos) << patched.output;
    EXPECT_TRUE(writeFileBytes(file("game.exe"), original_));
    return {patched.output.substr(0, saving), patched.output};
  }

  std::vector<uint8_t> original_;
  std::string stats_;
  bool withNames_ = false;  // patch --names
};

struct TogetherCase {
  ModKind kind;
  bool aFirst;
};

const char* nameOf(ModKind kind) {
  return kind == ModKind::StatsFiles ? "StatsFiles" : "ChangesFiles";
}

void PrintTo(const TogetherCase& c, std::ostream* out) {
  *out << nameOf(c.kind) << (c.aFirst ? ", A first" : ", B first");
}

class PatchesStartedTogetherTest : public ConcurrentRunsTest,
                                   public ::testing::WithParamInterface<TogetherCase> {};

// The second run waits for the first and applies its mod to the first's
// result. Where one of them cannot (Windows cannot replace a file another
// holds open, so a run may meet another's lock at its last step), it says so
// with status 1 and leaves the other's result whole.
TEST_P(PatchesStartedTogetherTest, KeepBothChangesOrRefuseOne) {
  const Mods mods = modsOf(GetParam().kind);
  ASSERT_TRUE(writeFileBytes(file("a.txt"), asBytes(mods.a)));
  ASSERT_TRUE(writeFileBytes(file("b.txt"), asBytes(mods.b)));
  const std::vector<uint8_t> onlyA = patchedInTurn({"a.txt"});
  const std::vector<uint8_t> onlyB = patchedInTurn({"b.txt"});
  const std::vector<uint8_t> aThenB = patchedInTurn({"a.txt", "b.txt"});
  const std::vector<uint8_t> bThenA = patchedInTurn({"b.txt", "a.txt"});
  ASSERT_NE(onlyA, onlyB);
  ASSERT_NE(aThenB, onlyA);
  ASSERT_NE(aThenB, onlyB);
  const std::vector<std::string> names = namesIn(folder_.path());
  const char* first = GetParam().aFirst ? "a.txt" : "b.txt";
  const char* second = GetParam().aFirst ? "b.txt" : "a.txt";

  constexpr int kRounds = 50;
  // A run that printed nothing at all never reached the tool, whose banner
  // comes first whatever happens: Wine, on a loaded machine, now and then
  // fails to start a program. Such a round is run again, a few times at most.
  constexpr int kUnstartedAllowed = 3;
  int unstarted = 0;
  int waited = 0;
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    ASSERT_TRUE(writeFileBytes(file("game.exe"), original_));
    auto [firstRun, secondRun] = patchTogether(first, second);
    const ToolRun& a = GetParam().aFirst ? firstRun : secondRun;
    const ToolRun& b = GetParam().aFirst ? secondRun : firstRun;
    const std::string both = "A: " + a.output + a.errorOutput + "\nB: " + b.output + b.errorOutput;
    if (a.output.empty() || b.output.empty()) {
      ASSERT_LT(unstarted++, kUnstartedAllowed) << both;
      --round;
      continue;
    }
    const std::vector<uint8_t> result = executable();
    if (a.exitStatus == 0 && b.exitStatus == 0) {
      EXPECT_TRUE(result == aThenB || result == bThenA) << "a change was lost\n" << both;
    } else if (a.exitStatus + b.exitStatus == 1) {
      ++refused;
      const ToolRun& loser = a.exitStatus == 1 ? a : b;
      EXPECT_TRUE(result == (a.exitStatus == 0 ? onlyA : onlyB)) << both;
      EXPECT_NE(loser.output.find("nothing was saved"), std::string::npos) << both;
    } else {
      ADD_FAILURE() << "statuses " << a.exitStatus << " and " << b.exitStatus << "\n" << both;
    }
    for (const ToolRun* run : {&a, &b})
      if (run->output.find("Waiting for another run on game.exe to finish...\n") !=
          std::string::npos)
        ++waited;
    EXPECT_EQ(namesIn(folder_.path()), names);
    if (::testing::Test::HasFailure()) break;
  }
  // On POSIX the lock passes from one run to the next with no gap: neither is
  // ever turned away. Windows lets it go for the moment of the move.
  if (!toolIsWindowsBuild()) {
    EXPECT_EQ(refused, 0);
  }
  // How often the runs overlapped depends on the machine; shown, not checked.
  std::printf("%d of %d rounds overlapped, %d refused one of the two, %d run again\n", waited,
              kRounds, refused, unstarted);
}

INSTANTIATE_TEST_SUITE_P(
    , PatchesStartedTogetherTest,
    ::testing::Values(TogetherCase{ModKind::StatsFiles, true},
                      TogetherCase{ModKind::StatsFiles, false},
                      TogetherCase{ModKind::ChangesFiles, true},
                      TogetherCase{ModKind::ChangesFiles, false}),
    [](const ::testing::TestParamInfo<TogetherCase>& info) {
      return std::string(nameOf(info.param.kind)) + (info.param.aFirst ? "AFirst" : "BFirst");
    });

// Another program writes the executable while a patch is between its read and
// its save: the patch saves nothing and says so, and the other program's file
// stays as it wrote it.
TEST_F(ConcurrentRunsTest, APatchSavesNothingOverAFileChangedSinceItsRead) {
  std::vector<uint8_t> other = original_;
  other[other.size() / 2] ^= 0xFF;
  struct Writer {
    const char* name;
    bool inPlace;
  } writers[] = {{"puts another file in its place", false}, {"writes it in place", true}};
  for (ModKind kind : {ModKind::StatsFiles, ModKind::ChangesFiles}) {
    const Mods mods = modsOf(kind);
    ASSERT_TRUE(writeFileBytes(file("a.txt"), asBytes(mods.a)));
    const std::string before = outputOfPatch("a.txt").first;
    const std::vector<std::string> names = namesIn(folder_.path());
    for (const Writer& writer : writers) {
      SCOPED_TRACE(::testing::Message() << nameOf(kind) << ", " << writer.name);
      ASSERT_TRUE(writeFileBytes(file("game.exe"), original_));
      ToolRun refused = patchHeldInSave("a.txt", before, [&] {
        if (!writer.inPlace) {
          ASSERT_TRUE(writeFileBytes(file("other.exe"), other));
          fs::rename(file("other.exe"), file("game.exe"));
          return;
        }
        struct stat read {};
        ASSERT_EQ(stat(file("game.exe").c_str(), &read), 0);
        ASSERT_TRUE(writeFileBytes(file("game.exe"), other));
        // Same size, and a modification time set past the one read: a file
        // system's clock may tick more coarsely than the time since the read.
        timespec times[2] = {read.st_atim, read.st_mtim};
        times[1].tv_sec += 1;
        ASSERT_EQ(utimensat(AT_FDCWD, file("game.exe").c_str(), times, 0), 0);
      });
      EXPECT_EQ(refused.exitStatus, 1);
      EXPECT_EQ(refused.output,
                consoleText(before + kSavingRefused));
      EXPECT_TRUE(executable() == other);
      EXPECT_EQ(namesIn(folder_.path()), names);
    }
  }
}

// With --names the description files are saved with the executable: a
// changed executable stops the save before any of them takes its place.
TEST_F(ConcurrentRunsTest, APatchWithNamesSavesNoFileOverAnExecutableChangedSinceItsRead) {
  withNames_ = true;
  // Narrow text, as a real game's files hold, so that a name can be saved.
  SyntheticContent content;
  content.narrowCharacters = true;
  writeSyntheticGame(folder_.path(), kGold, 1, content);
  original_ = executable();
  stats_ = make();
  Rows rows = rowsOf(stats_);
  Rows renamed = {rows[0], rows[13]};
  cellOf(renamed, "Item 12", 2) = "Renamed";
  ASSERT_TRUE(writeFileBytes(file("a.txt"), asBytes(textOf(renamed))));
  const std::vector<uint8_t> descriptions = readFileBytes(file("data/binarydata/itemdesc.edt"));
  const std::string before = outputOfPatch("a.txt").first;
  ASSERT_TRUE(readFileBytes(file("data/binarydata/itemdesc.edt")) != descriptions);
  ASSERT_TRUE(writeFileBytes(file("data/binarydata/itemdesc.edt"), descriptions));
  fs::remove(file("data/binarydata/itemdesc.edt.orig"));
  const std::vector<std::string> names = namesIn(folder_.path());
  std::vector<uint8_t> other = original_;
  other[other.size() / 2] ^= 0xFF;
  ToolRun refused = patchHeldInSave("a.txt", before, [&] {
    ASSERT_TRUE(writeFileBytes(file("other.exe"), other));
    fs::rename(file("other.exe"), file("game.exe"));
  });
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.output,
            consoleText(before + kSavingRefused));
  EXPECT_TRUE(executable() == other);
  EXPECT_TRUE(readFileBytes(file("data/binarydata/itemdesc.edt")) == descriptions);
  EXPECT_EQ(namesIn(folder_.path()), names);
  EXPECT_FALSE(fs::exists(file("data/binarydata/itemdesc.edt.orig")));
}

// make and check beside a patch held in its save: they take no lock, so they
// neither wait nor are refused, and they read the executable as it was
// before the save; once the patch ends, the whole new one.
TEST_F(ConcurrentRunsTest, MakeAndCheckReadBesideAPatchWithoutWaiting) {
  const Mods mods = modsOf(ModKind::ChangesFiles);
  ASSERT_TRUE(writeFileBytes(file("a.txt"), asBytes(mods.a)));
  const auto [before, whole] = outputOfPatch("a.txt");
  ToolRunOptions options;
  options.workingDirectory = folder_.path();
  // check of the mod says what it would change before the patch, and that
  // it is applied already after it.
  const ToolRun checkBefore = runTool({"game.exe", "a.txt", "check"}, options);
  ASSERT_EQ(checkBefore.exitStatus, 0) << checkBefore.output;
  const std::vector<uint8_t> patched = patchedInTurn({"a.txt"});
  const ToolRun checkAfter = runTool({"game.exe", "a.txt", "check"}, options);
  ASSERT_NE(checkAfter.output, checkBefore.output);
  ASSERT_TRUE(writeFileBytes(file("game.exe"), original_));

  ToolRun made, checked;
  ToolRun saved = patchHeldInSave("a.txt", before, [&] {
    made = runTool({"game.exe", "made.txt", "make"}, options);
    checked = runTool({"game.exe", "a.txt", "check"}, options);
  });
  EXPECT_EQ(saved.exitStatus, 0);
  EXPECT_EQ(saved.output, whole);
  EXPECT_TRUE(executable() == patched);
  EXPECT_EQ(made.exitStatus, 0) << made.output;
  EXPECT_EQ(asText(readFileBytes(file("made.txt"))), stats_);
  EXPECT_EQ(checked.exitStatus, 0);
  EXPECT_EQ(checked.output, checkBefore.output);
  EXPECT_EQ(runTool({"game.exe", "a.txt", "check"}, options).output, checkAfter.output);
}

}  // namespace
}  // namespace torvane::testing
