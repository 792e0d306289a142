// The driver's run of a command line: the usage text, the closing words of a
// run in a console window of its own, and the lock that a patch takes.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/synthetic_game.h"

namespace torvane {
namespace {

const std::string kBanner = std::string("\nTorvane ") + kVersionText + "\n\n";
const std::string kUsage =
    "\nUsage: torvane <executable> <textfile> <[make]|[patch]>\n\n"
    "Use the MAKE option to dump stats to a tab delimited text file.\n"
    "To apply the changes from the textfile, use the PATCH option.\n"
    "Use the CHECK option to see what PATCH would change, without saving.\n";
const std::string kPageHint =
    "\nNo command line needed: open index.html, beside torvane.exe, in your web browser to edit "
    "the game there.\n";
const std::string kPressEnter = "\nPress Enter to close this window.\n";

struct WindowCase {
  const char* name;
  bool consoleWindowOfItsOwn;
  std::vector<const char*> arguments;  // after the program name
  std::string output;
  int status;
};

// In a console someone opened, every run prints what it always printed; in a
// window of its own, the usage points to the page and every run asks for Enter.
TEST(RunTorvane, AConsoleWindowOfItsOwnAddsThePageAndTheWaitForEnter) {
  const std::string missing = "no such folder/game.exe";
  const WindowCase cases[] = {
      {"no argument, in a console", false, {}, kBanner + kUsage, 0},
      {"one argument, in a console", false, {"game.exe"}, kBanner + kUsage, 1},
      {"no argument, double-clicked", true, {}, kBanner + kUsage + kPageHint + kPressEnter, 0},
      {"two arguments, own window", true, {"game.exe", "stats.txt"},
       kBanner + kUsage + kPageHint + kPressEnter, 1},
      {"no executable, own window", true, {missing.c_str(), "stats.txt", "make"},
       kBanner + "Can't open " + missing + "!\n" + kUsage + kPageHint + kPressEnter, 1},
  };
  for (const WindowCase& run : cases) {
    SCOPED_TRACE(run.name);
    auto state = std::make_unique<RunState>();
    state->consoleWindowOfItsOwn = run.consoleWindowOfItsOwn;
    std::vector<const char*> argv = {"torvane"};
    argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
    Console console;
    EXPECT_EQ(runTorvane(static_cast<int>(argv.size()), argv.data(), *state, console), run.status);
    EXPECT_EQ(console.captured(), run.output);
  }
}

// A patch waits for the lock another run holds, for the run state's wait at
// most (none here), and then ends having read and saved nothing; make and
// check take no lock, so they run as if none were held.
TEST(RunTorvane, APatchGivesUpOnALockHeldElsewhereAndMakeAndCheckTakeNone) {
  testing::TempFolder folder;
  testing::writeSyntheticGame(folder.path(), 0);
  // The description files are found from the game folder, as a user runs it.
  struct InFolder {
    explicit InFolder(const std::filesystem::path& folder) {
      std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before); }
    std::filesystem::path before = std::filesystem::current_path();
  } inFolder(folder.path());
  const std::string executable = "game.exe";
  const std::string stats = "stats.txt";
  const std::vector<uint8_t> original = testing::readFileBytes(executable);
  FileLock elsewhere;
  ASSERT_EQ(tryLockFile(executable.c_str(), elsewhere), LockAttempt::Locked);
  struct Case {
    const char* command;
    int status;
  } cases[] = {{"make", 0}, {"check", 0}, {"patch", 1}};
  for (const Case& run : cases) {
    SCOPED_TRACE(run.command);
    auto state = std::make_unique<RunState>();
    state->lockWait = std::chrono::milliseconds(0);
    const char* argv[] = {"torvane", executable.c_str(), stats.c_str(), run.command};
    Console console;
    EXPECT_EQ(runTorvane(4, argv, *state, console), run.status) << console.captured();
    if (run.status == 0) {
      EXPECT_TRUE(console.captured().ends_with("Done!\n") ||
                  console.captured().ends_with("nothing was saved.\n"))
          << console.captured();
    } else {
      EXPECT_EQ(console.captured(),
                kBanner + "Waiting for another run on " + executable +
                    " to finish...\nThe other run on " + executable +
                    " has not finished in 0 seconds; nothing was saved. Run again once it "
                    "has.\n");
    }
    EXPECT_FALSE(state->executableLock.held());
  }
  EXPECT_EQ(testing::readFileBytes(executable), original);
  releaseFileLock(elsewhere);
}

}  // namespace
}  // namespace torvane
