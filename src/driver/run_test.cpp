// The driver's run of a command line as far as it goes without the game's
// files: the usage text, and the closing words of a run in a console window
// of its own.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace torvane
