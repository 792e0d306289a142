// Game folders wherever users keep them: named in any script, whatever the
// system's 8-bit code page, and deeper than Windows' 260-character limit on
// paths. Under Wine the tool gets the names as the UTF-16 command line Windows
// would hand it; the messages show them in UTF-8, as output that goes to no
// console does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/expected_text.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kGold = 0;  // "V1.12 (JA2 Gold)"

const std::string kMakeDone =
    "\nReading item descriptions...\nDumping weapon stats...\nDone!\n";

// Names that no single 8-bit code page holds together, one script each, and
// one beyond the first Unicode plane (a surrogate pair in UTF-16).
struct FolderName {
  const char* script;
  std::string folder;
  std::string statsFile;
};
const FolderName kFolderNames[] = {
    {"Cyrillic with an accented letter", "Игры ä", "статы.txt"},
    {"Greek", "Παιχνίδια", "στατιστικά ώ.txt"},
    {"accented Latin", "Jeux élève ñ ü", "données.txt"},
    {"Japanese and an emoji", "ゲーム 🎮", "統計 🎲.txt"},
};

std::string pathText(const fs::path& path) { return path.string(); }

class PathsTest : public ::testing::Test {
 protected:
  ToolRun run(const fs::path& workingDirectory, const std::string& executable,
              const std::string& stats, const char* command) {
    ToolRunOptions options;
    options.workingDirectory = workingDirectory;
    ToolRun result = runTool({executable, stats, command}, options);
    EXPECT_EQ(result.failure, "");
    return result;
  }

  // make, a patch with the file unchanged, and make again: the tool reads,
  // creates, replaces and resolves files at these paths, and the second dump
  // matches the first. Nothing is left beside the executable and the file.
  void expectMakeAndPatch(const fs::path& workingDirectory, const std::string& executable,
                          const std::string& stats, const fs::path& statsOnDisk) {
    ToolRun made = run(workingDirectory, executable, stats, "make");
    EXPECT_EQ(made.output, consoleText(kBanner + kGoldRead + kMakeDone));
    EXPECT_EQ(made.exitStatus, 0);
    const std::vector<uint8_t> dump = readFileBytes(statsOnDisk);
    ASSERT_FALSE(dump.empty()) << "no stats file at " << statsOnDisk;

    ToolRun patched = run(workingDirectory, executable, stats, "patch");
    EXPECT_EQ(patched.exitStatus, 0) << patched.output;
    EXPECT_TRUE(patched.output.ends_with("\nSaving binary data...\nDone!\n")) << patched.output;

    ToolRun remade = run(workingDirectory, executable, stats, "make");
    EXPECT_EQ(remade.exitStatus, 0) << remade.output;
    EXPECT_EQ(readFileBytes(statsOnDisk), dump);
  }

  TempFolder temp_;
};

// The game folder is the working directory, where the description files are
// found; the executable is named by its full path, the stats file relative.
TEST_F(PathsTest, MakeAndPatchWorkInFoldersNamedInAnyScript) {
  for (const FolderName& name : kFolderNames) {
    SCOPED_TRACE(name.script);
    const fs::path folder = temp_.path() / name.folder;
    writeSyntheticGame(folder, kGold);
    expectMakeAndPatch(folder, pathText(folder / "game.exe"), name.statsFile,
                       folder / name.statsFile);
    std::vector<std::string> expected = {"data", "game.exe", name.statsFile};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
  }
}

TEST_F(PathsTest, MessagesShowSuchPathsAsTyped) {
  for (const FolderName& name : kFolderNames) {
    SCOPED_TRACE(name.script);
    const fs::path folder = temp_.path() / name.folder;
    writeSyntheticGame(folder, kGold);
    const std::string missingExecutable = pathText(folder / ("ø " + name.statsFile + ".exe"));
    ToolRun noExecutable = run(folder, missingExecutable, name.statsFile, "make");
    EXPECT_EQ(noExecutable.output,
              consoleText(kBanner + "Can't open " + missingExecutable + "!\n" + kUsage));

    ToolRun noStats = run(folder, "game.exe", name.statsFile, "patch");
    EXPECT_EQ(noStats.output, consoleText(kBanner + kGoldRead + "\nReading item descriptions..." +
                                          "Unable to read " + name.statsFile + "!\n"));
    EXPECT_EQ(noStats.exitStatus, 1);
  }
}

// The game folder lies so deep that its path alone is far beyond 260
// characters; the description files stay in the working directory above it.
TEST_F(PathsTest, MakeAndPatchWorkInAFolderDeeperThanTheWindowsPathLimit) {
  writeSyntheticGame(temp_.path(), kGold);
  fs::path relative = "Очень длинный путь ä";
  while (pathText(relative).size() < 320)
    relative /= "a folder with a long name that goes on and on " +
                std::to_string(pathText(relative).size());
  const fs::path deep = temp_.path() / relative;
  fs::create_directories(deep);
  fs::copy_file(temp_.path() / "game.exe", deep / "game.exe");
  ASSERT_GT(pathText(deep / "game.exe").size(), 360u);

  SCOPED_TRACE("relative paths");
  expectMakeAndPatch(temp_.path(), pathText(relative / "game.exe"),
                     pathText(relative / "stats.txt"), deep / "stats.txt");
  EXPECT_EQ(namesIn(deep), (std::vector<std::string>{"game.exe", "stats.txt"}));

  SCOPED_TRACE("full paths");
  fs::remove(deep / "stats.txt");
  expectMakeAndPatch(temp_.path(), pathText(deep / "game.exe"), pathText(deep / "stats.txt"),
                     deep / "stats.txt");
  EXPECT_EQ(namesIn(deep), (std::vector<std::string>{"game.exe", "stats.txt"}));
}

}  // namespace
}  // namespace torvane::testing
