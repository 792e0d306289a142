// Runs the built tool as a separate process, the way a user would, and
// captures what it prints. The environment variable TORVANE_COMMAND, when set,
// names the command to run instead of the native build, split on spaces (for
// example "wine64 /src/torvane/build/windows/torvane.exe": give absolute paths,
// since the tool runs in a folder of the test's choosing), so the same tests
// prove every build. Wine runs in the C.UTF-8 locale, so that the names the
// tests pass reach the Windows build as the UTF-16 Windows would hand it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::testing {

struct ToolRunOptions {
  std::filesystem::path workingDirectory;  // empty: the test's own
  // Run as "nobody", so permission bits hold even when the tests run as root.
  // Ask unprivilegedRunPossible() first.
  bool asUnprivilegedUser = false;
  int timeoutSeconds = 120;  // Wine can take a while to start
  std::vector<std::string> command;  // empty: toolCommand()
  // A program that starts the rest under limits of its own (prlimit and its
  // options). It runs before the switch to the unprivileged user, so that the
  // user's own reach decides only whether the tool can be started.
  std::vector<std::string> limits;
  // Standard output goes to this descriptor, which the test holds (a pipe it
  // fills or drains itself, or one nobody reads), instead of being captured.
  int outputFd = -1;
  // Called with the process id once the tool runs, before it is waited for.
  std::function<void(int pid)> whileRunning;
};

struct ToolRun {
  int exitStatus = -1;      // -1 when the tool did not start or did not exit by itself
  std::string output;       // standard output, byte for byte
  std::string errorOutput;  // standard error, which goes to a file, never a pipe:
                            // under Wine a tool whose stderr is a pipe is slow to exit
  std::string failure;      // why the run itself went wrong; empty when it ran
  int signal = 0;           // the signal that ended the tool, if one did
};

// Runs the tool command followed by `arguments` (no shell in between).
ToolRun runTool(const std::vector<std::string>& arguments, const ToolRunOptions& options = {});

// A pipe of one page, `room` bytes of it left free: a run writing into it
// blocks once it has printed those, which holds it there until the test reads
// the pipe. Answers the size of the filler written before them, or 0, with
// nothing left open, where the system's pipes cannot be made one page small.
size_t openOnePagePipe(int ends[2], size_t room);

// The command that runs the tool: TORVANE_COMMAND split on spaces, or the
// native build.
std::vector<std::string> toolCommand();
// The native build of this tree, whatever TORVANE_COMMAND names.
std::vector<std::string> nativeToolCommand();

// Whether the command under test is a Windows build (run through Wine).
bool toolIsWindowsBuild();

// The console bytes to expect for `text`. They are the same for every build:
// even on Windows the tool writes its standard output in binary mode, so a
// line feed stays a line feed. This is the one place that says so.
std::string consoleText(std::string_view text);

// Whether the tool can be run so that permission bits apply to it: always
// when the tests do not run as root; as root only through setpriv, as the
// user nobody. When not, `whyNot` says why (for GTEST_SKIP).
bool unprivilegedRunPossible(std::string* whyNot = nullptr);

// Hands `path` and everything under it to the unprivileged user, so a tool
// run as that user can read and write there. Does nothing when the tests do
// not run as root. False when some part could not be handed over.
bool grantUnprivilegedAccess(const std::filesystem::path& path);

}  // namespace torvane::testing
