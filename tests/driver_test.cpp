// The command line as a user meets it: the built tool run as its own process
// in a synthetic game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/expected_text.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

const std::string kMakeDone =
    "\nReading item descriptions...\nDumping weapon stats...\nDone!\n";

constexpr int kGold = 0;

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { writeSyntheticGame(folder_.path(), kGold); }

  ToolRun run(const std::vector<std::string>& arguments) {
    ToolRunOptions options;
    options.workingDirectory = folder_.path();
    ToolRun result = runTool(arguments, options);
    EXPECT_EQ(result.failure, "");
    return result;
  }
  void expectRun(const std::vector<std::string>& arguments, const std::string& output,
                 int status) {
    ToolRun result = run(arguments);
    EXPECT_EQ(result.output, consoleText(output));
    EXPECT_EQ(result.exitStatus, status);
  }
  std::filesystem::path file(const char* name) const { return folder_.path() / name; }

  TempFolder folder_;
};

// Only a run with no argument at all asks for the usage text and succeeds; a
// command line cut short did nothing it was asked to, so it fails, and a
// script's "&&" stops there.
TEST_F(DriverTest, FewerThanThreeArgumentsShowTheUsageWithoutOpeningTheExecutable) {
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {{{}, 0}, {{"game.exe"}, 1}, {{"game.exe", "stats.txt"}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.size());
    expectRun(c.arguments, kBanner + kUsage, c.status);
  }
  EXPECT_FALSE(std::filesystem::exists(file("stats.txt")));
}

TEST_F(DriverTest, ArgumentsAfterTheThirdAreIgnored) {
  expectRun({"game.exe", "stats.txt", "make", "patch", "extra"}, kBanner + kGoldRead + kMakeDone,
            0);
  EXPECT_TRUE(std::filesystem::exists(file("stats.txt")));
}

TEST_F(DriverTest, MakeIsAcceptedInAnyLetterCase) {
  for (const char* word : {"make", "MAKE", "Make", "mAkE"}) {
    SCOPED_TRACE(word);
    std::filesystem::remove(file("stats.txt"));
    expectRun({"game.exe", "stats.txt", word}, kBanner + kGoldRead + kMakeDone, 0);
    EXPECT_TRUE(std::filesystem::exists(file("stats.txt")));
  }
}

TEST_F(DriverTest, PatchAndCheckAreAcceptedInAnyLetterCase) {
  // Without a text file both stop at once, after the descriptions.
  for (const char* word : {"patch", "PATCH", "Patch", "check", "CHECK", "cHeCk"}) {
    SCOPED_TRACE(word);
    expectRun({"game.exe", "missing.txt", word},
              kBanner + kGoldRead + "\nReading item descriptions...Unable to read missing.txt!\n",
              1);
  }
}

TEST_F(DriverTest, OtherWordsAreRefusedOnceTheExecutableWasRead) {
  // Neither description file nor text file may be opened: with the
  // descriptions gone, opening them would print an error.
  std::filesystem::remove_all(file("data"));
  ASSERT_TRUE(writeFileBytes(file("kept.txt"), {'k', 'e', 'e', 'p'}));
  for (const char* word : {"makes", "patch2", "mak", "dump", "-make", "checks", "chec"}) {
    SCOPED_TRACE(word);
    expectRun({"game.exe", "stats.txt", word},
              kBanner + kGoldRead + "\nInvalid option.  Use either MAKE or PATCH\n" + kUsage, 1);
    expectRun({"game.exe", "kept.txt", word},
              kBanner + kGoldRead + "\nInvalid option.  Use either MAKE or PATCH\n" + kUsage, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(file("stats.txt")));
  EXPECT_EQ(readFileBytes(file("kept.txt")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// Nothing was done, so the run fails, whatever the word.
TEST_F(DriverTest, AnExecutableThatCannotBeOpenedShowsTheUsageAndNotTheWord) {
  std::vector<const char*> paths = {"missing.exe"};
  if (!toolIsWindowsBuild()) {
    // A link to nothing and a link to itself, which no build can open.
    std::filesystem::create_symlink("nowhere.exe", file("dangling.exe"));
    std::filesystem::create_symlink("looping.exe", file("looping.exe"));
    paths.insert(paths.end(), {"dangling.exe", "looping.exe"});
  }
  for (const char* path : paths) {
    for (const char* word : {"makes", "make", "patch"}) {
      SCOPED_TRACE(std::string(path) + " " + word);
      expectRun({path, "stats.txt", word},
                kBanner + "Can't open " + path + "!\n" + kUsage, 1);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(file("stats.txt")));
}

TEST_F(DriverTest, AnUnrecognisedExecutableEndsTheRunBeforeTheWordIsLookedAt) {
  // A small file, and one of the build's exact size whose signature is off by one bit.
  ASSERT_TRUE(writeFileBytes(file("small.exe"), std::vector<uint8_t>(1000, 0x4D)));
  std::vector<uint8_t> nearMiss = readFileBytes(file("game.exe"));
  nearMiss[128 + 15] ^= 1;
  ASSERT_TRUE(writeFileBytes(file("near.exe"), nearMiss));
  for (const char* executable : {"small.exe", "near.exe"}) {
    for (const char* word : {"makes", "make"}) {
      SCOPED_TRACE(std::string(executable) + " " + word);
      expectRun({executable, "stats.txt", word}, kBanner + "Unrecognized version of executable.\n",
                1);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(file("stats.txt")));
}

}  // namespace
}  // namespace torvane::testing
