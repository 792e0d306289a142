// The Windows and the Linux build are one tool: each writes the same stats
// file, byte for byte, and each patches the other's file into the same
// executable. Needs both builds, so it runs where TORVANE_COMMAND names
// torvane.exe under Wine; the native build is this tree's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/version_catalogue.h"
#include "support/expected_text.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

constexpr int kGold = 0;         // "V1.12 (JA2 Gold)"
constexpr int kBetaGerman = 1;   // "V0.95 Beta German": the largest tables
constexpr int kUnfinished = 13;  // "UB V1.00": no shop file

struct CrossCase {
  int version;
  bool hostileStrings;  // full-length strings and strings holding tab, quote, CR and LF
};
constexpr CrossCase kCases[] = {
    {kGold, false}, {kGold, true}, {kBetaGerman, false}, {kUnfinished, false}, {kUnfinished, true},
};

struct Build {
  const char* name;
  std::vector<std::string> command;
};

bool hasBareLineFeed(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
  return false;
}

// An edit a user might make, so the patch has values to carry: every "0"
// field of the weapon rows 2 to 5 becomes "77".
std::string edited(std::string stats) {
  for (int item = 2; item <= 5; ++item) {
    std::string opening = "\r\nItem " + std::to_string(item) + "\t";
    size_t start = stats.find(opening);
    if (start == std::string::npos) continue;
    size_t end = stats.find("\r\n", start + 2);
    std::string row = stats.substr(start, end - start);
    for (size_t at = row.find("\t0\t"); at != std::string::npos; at = row.find("\t0\t", at + 1))
      row.replace(at + 1, 1, "77");
    stats.replace(start, end - start, row);
  }
  return stats;
}

class CrossBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!toolIsWindowsBuild())
      GTEST_SKIP() << "needs the Windows build as well: runs when TORVANE_COMMAND names "
                      "torvane.exe under Wine, as in the Wine pass of scripts/test";
  }

  ToolRun run(const Build& build, const std::filesystem::path& folder,
              const std::vector<std::string>& arguments) {
    ToolRunOptions options;
    options.workingDirectory = folder;
    options.command = build.command;
    ToolRun result = runTool(arguments, options);
    EXPECT_EQ(result.failure, "") << build.name;
    return result;
  }

  const Build nativeBuild_ = {"Linux build", nativeToolCommand()};
  const Build windowsBuild_ = {"Windows build", toolCommand()};
};

TEST_F(CrossBuildTest, BothBuildsDumpTheSameBytesAndPatchEachOthersFileAlike) {
  for (const CrossCase& c : kCases) {
    SCOPED_TRACE(std::string(kVersionCatalogue[c.version].label) +
                 (c.hostileStrings ? ", hostile strings" : ""));
    SyntheticContent content;
    content.unterminatedStrings = c.hostileStrings;
    content.separatorsInStrings = c.hostileStrings;
    TempFolder linuxFolder, windowsFolder;
    writeSyntheticGame(linuxFolder.path(), c.version, 7, content);
    writeSyntheticGame(windowsFolder.path(), c.version, 7, content);
    const std::vector<uint8_t> original = readFileBytes(linuxFolder.path() / "game.exe");
    ASSERT_EQ(readFileBytes(windowsFolder.path() / "game.exe"), original);

    ToolRun linuxMake = run(nativeBuild_, linuxFolder.path(), {"game.exe", "stats.txt", "make"});
    ToolRun windowsMake =
        run(windowsBuild_, windowsFolder.path(), {"game.exe", "stats.txt", "make"});
    EXPECT_EQ(linuxMake.exitStatus, 0) << linuxMake.output;
    EXPECT_EQ(windowsMake.output, linuxMake.output);
    EXPECT_EQ(windowsMake.exitStatus, linuxMake.exitStatus);
    std::string linuxStats = asText(readFileBytes(linuxFolder.path() / "stats.txt"));
    std::string windowsStats = asText(readFileBytes(windowsFolder.path() / "stats.txt"));
    ASSERT_FALSE(linuxStats.empty());
    ASSERT_TRUE(windowsStats == linuxStats) << "the two dumps differ";
    EXPECT_NE(linuxStats.find("\r\n"), std::string::npos);
    EXPECT_FALSE(hasBareLineFeed(linuxStats));

    // Each build patches the file the other one wrote, edited alike.
    std::string fromWindows = edited(windowsStats);
    std::string fromLinux = edited(linuxStats);
    ASSERT_NE(fromLinux, linuxStats);
    ASSERT_TRUE(
        writeFileBytes(linuxFolder.path() / "other.txt", {fromWindows.begin(), fromWindows.end()}));
    ASSERT_TRUE(
        writeFileBytes(windowsFolder.path() / "other.txt", {fromLinux.begin(), fromLinux.end()}));
    ToolRun linuxPatch = run(nativeBuild_, linuxFolder.path(), {"game.exe", "other.txt", "patch"});
    ToolRun windowsPatch =
        run(windowsBuild_, windowsFolder.path(), {"game.exe", "other.txt", "patch"});
    // Stored separators break their rows apart, and the patch stops there:
    // both builds must stop alike, with the same words.
    if (!c.hostileStrings) {
      EXPECT_EQ(linuxPatch.exitStatus, 0) << linuxPatch.output;
      EXPECT_TRUE(linuxPatch.output.ends_with("\nDone!\n")) << linuxPatch.output;
    }
    EXPECT_EQ(windowsPatch.output, linuxPatch.output);
    EXPECT_EQ(windowsPatch.exitStatus, linuxPatch.exitStatus);
    std::vector<uint8_t> linuxPatched = readFileBytes(linuxFolder.path() / "game.exe");
    std::vector<uint8_t> windowsPatched = readFileBytes(windowsFolder.path() / "game.exe");
    EXPECT_EQ(linuxPatched.size(), original.size());
    EXPECT_TRUE(windowsPatched == linuxPatched) << "the two patched executables differ";
    if (!c.hostileStrings) {
      EXPECT_TRUE(linuxPatched != original) << "the patch changed nothing";
    }
  }
}

}  // namespace
}  // namespace torvane::testing
