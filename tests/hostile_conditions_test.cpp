// The tool run as a hostile or careless user's shell would run it: standard
// output that goes away, a signal in the middle of the save, a file-size
// limit, a memory limit, an executable with set-id bits. The game folder ends
// with the old executable or the whole new one, never a torn one or a
// temporary file, and the exit status says which.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_text.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kGold = 0;

bool holdsATemporaryFile(const fs::path& folder) {
  for (const std::string& name : namesIn(folder))
    if (name.starts_with(".torvane-")) return true;
  return false;
}

bool programInstalled(const char* name) {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"})
    if (access((std::string(folder) + name).c_str(), X_OK) == 0) return true;
  return false;
}

// A synthetic game folder, its stats file with one edit, and what a patch
// with it makes of the executable, prints and leaves.
class HostileConditionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeSyntheticGame(folder_.path(), kGold);
    original_ = readFileBytes(file("game.exe"));
    ToolRun made = run({"game.exe", "stats.txt", "make"});
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    dump_ = readFileBytes(file("stats.txt"));
    std::string stats(dump_.begin(), dump_.end());
    const size_t at = stats.find("\r\nSound 1\t");
    ASSERT_NE(at, std::string::npos);
    stats.insert(at, "\r\nSound 0\tedited");
    edited_ = asBytes(stats);
    ASSERT_TRUE(writeFileBytes(file("stats.txt"), edited_));
    ToolRun patched = run({"game.exe", "stats.txt", "patch"});
    ASSERT_EQ(patched.exitStatus, 0) << patched.output;
    patchOutput_ = patched.output;
    patched_ = readFileBytes(file("game.exe"));
    ASSERT_NE(patched_, original_);
    ASSERT_TRUE(writeFileBytes(file("game.exe"), original_));
    names_ = namesIn(folder_.path());
  }

  ToolRun run(const std::vector<std::string>& arguments, ToolRunOptions options = {}) {
    options.workingDirectory = folder_.path();
    return runTool(arguments, options);
  }

 public:
  ToolRun runIn(const std::vector<std::string>& arguments, const ToolRunOptions& options) {
    return run(arguments, options);
  }

 protected:
  fs::path file(const char* name) const { return folder_.path() / name; }
  // The patch's output up to and with "Saving binary data...".
  std::string outputUntilSaving() const {
    const std::string saving = "\nSaving binary data...";
    return patchOutput_.substr(0, patchOutput_.find(saving) + saving.size());
  }

  TempFolder folder_;
  std::vector<uint8_t> original_, dump_, edited_, patched_;
  std::string patchOutput_;
  std::vector<std::string> names_;
};

// Output errors never decide the outcome: with nobody reading standard
// output, each command still does its work and says so by its status.
TEST_F(HostileConditionsTest, StandardOutputThatNobodyReadsChangesNothing) {
  struct Case {
    const char* command;
    const char* written;
    const std::vector<uint8_t>* expected;
  } cases[] = {{"patch", "game.exe", &patched_}, {"make", "made.txt", &dump_}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(writeFileBytes(file("game.exe"), original_));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    ToolRunOptions options;
    options.outputFd = ends[1];
    const char* textFile = c.command == std::string("patch") ? "stats.txt" : c.written;
    ToolRun result = run({"game.exe", textFile, c.command}, options);
    close(ends[1]);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFileBytes(file(c.written)), *c.expected);
  }
}

// The tool is stopped inside the save, with the temporary file made: its
// standard output is a one-page pipe filled so that "Saving binary data..."
// does not fit. The signal then sent waits until the executable is whole:
// it is the new one, nothing else is left in the folder, and the tool ends by
// that signal (SIGPIPE, ignored, ends nothing).
TEST_F(HostileConditionsTest, ATerminationSignalDuringTheSaveWaitsForTheWholeExecutable) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "Windows has no POSIX signals to hold back";
  const size_t printedBefore =
      outputUntilSaving().size() - std::string("\nSaving binary data...").size();
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    SCOPED_TRACE(signal);
    ASSERT_TRUE(writeFileBytes(file("game.exe"), original_));
    int ends[2];
    const size_t filler = openOnePagePipe(ends, printedBefore);
    if (filler == 0) GTEST_SKIP() << "this system's pipes cannot be made one page small";
    bool sawTemporaryFile = false;
    std::string printed;
    ToolRunOptions options;
    options.outputFd = ends[1];
    options.whileRunning = [&](int pid) {
      close(ends[1]);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!(sawTemporaryFile = holdsATemporaryFile(folder_.path())) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      kill(pid, signal);
      char buffer[4096];
      ssize_t got;
      while ((got = read(ends[0], buffer, sizeof buffer)) > 0)
        printed.append(buffer, static_cast<size_t>(got));
    };
    ToolRun result = run({"game.exe", "stats.txt", "patch"}, options);
    close(ends[0]);
    ASSERT_TRUE(sawTemporaryFile) << "the tool did not stop inside the save";
    EXPECT_EQ(printed.substr(filler),
              signal == SIGPIPE ? patchOutput_ : outputUntilSaving());
    EXPECT_EQ(result.signal, signal == SIGPIPE ? 0 : signal) << result.failure;
    EXPECT_EQ(readFileBytes(file("game.exe")), patched_);
    EXPECT_EQ(namesIn(folder_.path()), names_);
  }
}

// A file-size limit below the executable's size stops the write part-way;
// the tool reports it as any failed write and the old bytes stay, also when
// the executable is written in place (a folder that refuses new files). The
// limit lies past the first changed byte, so a torn write would show.
TEST_F(HostileConditionsTest, AFileSizeLimitEndsInAnErrorAndTheOldExecutable) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "file-size limits are a POSIX facility";
  if (!programInstalled("prlimit")) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  size_t firstChange = 0;
  while (patched_[firstChange] == original_[firstChange]) ++firstChange;
  const std::string limit = "--fsize=" + std::to_string(firstChange + 1);
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "through a temporary file");
    ToolRunOptions options;
    options.limits = {"prlimit", limit};
    if (inPlace) {
      std::string whyNot;
      if (!unprivilegedRunPossible(&whyNot)) GTEST_SKIP() << whyNot;
      // The folder stays the test's own, where that user may not create a file.
      ASSERT_TRUE(grantUnprivilegedAccess(file("game.exe")));
      chmod(folder_.path().c_str(), 0555);
      options.asUnprivilegedUser = true;
    }
    ToolRun result = run({"game.exe", "stats.txt", "patch"}, options);
    chmod(folder_.path().c_str(), 0755);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.output, outputUntilSaving() + "Error writing game.exe!\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFileBytes(file("game.exe")), original_);
    EXPECT_EQ(namesIn(folder_.path()), names_);
  }
  ToolRunOptions options;
  options.limits = {"prlimit", "--fsize=" + std::to_string(dump_.size() / 2)};
  ToolRun made = run({"game.exe", "made.txt", "make"}, options);
  EXPECT_EQ(made.exitStatus, 1);
  EXPECT_TRUE(made.output.ends_with("\nDumping weapon stats...Error writing made.txt!\n"))
      << made.output;
  EXPECT_EQ(namesIn(folder_.path()), names_);
}

// A user who patches their own executable keeps its set-user-id and
// set-group-id bits, through a temporary file and in place alike.
TEST_F(HostileConditionsTest, SetIdBitsAreKept) {
  std::string whyNot;
  if (!unprivilegedRunPossible(&whyNot)) GTEST_SKIP() << whyNot;
  ASSERT_TRUE(grantUnprivilegedAccess(folder_.path()));
  ToolRunOptions options;
  options.asUnprivilegedUser = true;
  for (bool inPlace : {false, true}) {
    for (mode_t mode : {04755, 02755, 06711}) {
      SCOPED_TRACE(::testing::Message() << (inPlace ? "in place, " : "") << std::oct << mode);
      ASSERT_TRUE(writeFileBytes(file("game.exe"), original_));
      ASSERT_TRUE(grantUnprivilegedAccess(file("game.exe")));
      ASSERT_EQ(chmod(file("game.exe").c_str(), mode), 0);
      ASSERT_EQ(chmod(folder_.path().c_str(), inPlace ? 0555 : 0755), 0);
      ToolRun result = run({"game.exe", "stats.txt", "patch"}, options);
      chmod(folder_.path().c_str(), 0755);
      EXPECT_EQ(result.exitStatus, 0) << result.output << result.failure;
      EXPECT_EQ(readFileBytes(file("game.exe")), patched_);
      struct stat status {};
      ASSERT_EQ(stat(file("game.exe").c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, mode);
    }
  }
}

// Under a limit on its address space, every run either does its work or ends
// with "Unable to allocate <n> bytes." and status 1, having written nothing;
// it never aborts. Limits from too small to start at all up to plenty, in
// steps finer than the stats text's buffer, reach each allocation in turn.
// Returns the end of each failed run's output, from its last line end on.
std::vector<std::string> sweepMemoryLimits(HostileConditionsTest& test,
                                           const std::vector<std::string>& arguments,
                                           ToolRunOptions options, const fs::path& written,
                                           const std::vector<uint8_t>& whenDone,
                                           const std::vector<uint8_t>& before) {
  std::vector<std::string> endings;
  bool succeeded = false;
  for (size_t kib = 1024; kib <= 32 * 1024 && !succeeded; kib += 64) {
    SCOPED_TRACE(::testing::Message() << kib << " KiB");
    EXPECT_TRUE(before.empty() ? !fs::exists(written) || fs::remove(written)
                               : writeFileBytes(written, before));
    options.limits = {"prlimit", "--as=" + std::to_string(kib * 1024)};
    ToolRun result = test.runIn(arguments, options);
    EXPECT_EQ(result.signal, 0) << result.output << result.errorOutput;
    if (result.signal != 0) break;
    if (result.output.empty()) continue;  // the program could not even be loaded
    if (result.exitStatus == 0) {
      EXPECT_TRUE(result.output.ends_with("\nDone!\n")) << result.output;
      EXPECT_EQ(readFileBytes(written), whenDone);
      succeeded = true;
      continue;
    }
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    const size_t lastLine = result.output.rfind('\n', result.output.size() - 2) + 1;
    std::string ending = result.output.substr(lastLine);
    EXPECT_TRUE(ending.find("Unable to allocate ") != std::string::npos) << result.output;
    if (std::find(endings.begin(), endings.end(), ending) == endings.end())
      endings.push_back(ending);
    EXPECT_EQ(before.empty() ? std::vector<uint8_t>{} : readFileBytes(written), before);
  }
  EXPECT_TRUE(succeeded);
  return endings;
}

bool holds(const std::vector<std::string>& endings, const std::string& ending) {
  return std::find(endings.begin(), endings.end(), ending) != endings.end();
}

TEST_F(HostileConditionsTest, AMemoryLimitEndsInAnAllocationMessageAndNothingWritten) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than any limit tried here";
#else
  if (toolIsWindowsBuild()) GTEST_SKIP() << "address-space limits are a POSIX facility";
  if (!programInstalled("prlimit")) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  const std::string image = "Unable to allocate " + std::to_string(original_.size()) + " bytes.\n";
  {
    SCOPED_TRACE("make");
    std::vector<std::string> endings =
        sweepMemoryLimits(*this, {"game.exe", "made.txt", "make"}, {}, file("made.txt"), dump_, {});
    EXPECT_TRUE(holds(endings, image));
    EXPECT_TRUE(holds(endings, "Dumping weapon stats...Unable to allocate 524288 bytes.\n"));
    fs::remove(file("made.txt"));  // the one run that succeeded made it
    EXPECT_EQ(namesIn(folder_.path()), names_);
  }
  {
    SCOPED_TRACE("patch");
    std::vector<std::string> endings = sweepMemoryLimits(
        *this, {"game.exe", "stats.txt", "patch"}, {}, file("game.exe"), patched_, original_);
    EXPECT_TRUE(holds(endings, image));
    EXPECT_EQ(namesIn(folder_.path()), names_);
  }
  std::string whyNot;
  if (!unprivilegedRunPossible(&whyNot)) GTEST_SKIP() << "in place: " << whyNot;
  {
    SCOPED_TRACE("patch in place");
    ASSERT_TRUE(grantUnprivilegedAccess(file("game.exe")));
    chmod(folder_.path().c_str(), 0555);
    ToolRunOptions options;
    options.asUnprivilegedUser = true;
    std::vector<std::string> endings = sweepMemoryLimits(
        *this, {"game.exe", "stats.txt", "patch"}, options, file("game.exe"), patched_, original_);
    chmod(folder_.path().c_str(), 0755);
    EXPECT_TRUE(holds(endings, "Saving binary data..." + image));
    EXPECT_EQ(namesIn(folder_.path()), names_);
  }
#endif
}

// Endless input ends within its limits: a device of zeros, one of random
// bytes, and a pipe that never sends a line end, which the test feeds until
// the tool closes it. Each run ends with status 1 and the executable as it was.
TEST_F(HostileConditionsTest, EndlessInputEndsWithAnErrorAndNothingWritten) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "devices and named pipes are POSIX paths";
  const std::string lineTooLong =
      ": a line is longer than 64 MiB, the most Torvane reads in one line!\n";
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(device);
    ToolRun patched = run({"game.exe", device, "patch"});
    EXPECT_EQ(patched.exitStatus, 1) << patched.output;
    if (std::string_view(device) == "/dev/zero") {
      EXPECT_TRUE(patched.output.ends_with(std::string("Error while reading /dev/zero") +
                                           lineTooLong))
          << patched.output;
    }
    EXPECT_EQ(readFileBytes(file("game.exe")), original_);
  }
  const fs::path pipe = file("endless.txt");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A write to a pipe its reader closed fails instead of ending the test.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  std::thread writer([&] {
    int out = open(pipe.c_str(), O_WRONLY);
    const std::string block(64 * 1024, 'x');
    while (write(out, block.data(), block.size()) > 0) {
    }
    close(out);
  });
  // A pipe's bytes are held whole before they are read as a stats file.
  ToolRun patched = run({"game.exe", "endless.txt", "patch"});
  writer.join();
  EXPECT_EQ(patched.exitStatus, 1) << patched.output;
  EXPECT_TRUE(patched.output.ends_with("Error while reading the text file" + lineTooLong))
      << patched.output;
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(readFileBytes(file("game.exe")), original_);
}

// A changes file past a limit is refused whole, never judged on the part
// read: its list would be cut. Each feed starts as a changes file with one
// good change line, then never ends: one endless comment line, or comment
// lines without end.
TEST_F(HostileConditionsTest, AChangesFilePastALimitIsRefusedWhole) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "named pipes are POSIX paths";
  std::string item2Damage;
  for (const std::vector<std::string>& row : rowsOf(std::string(dump_.begin(), dump_.end())))
    if (row[0] == "Item 2") item2Damage = row[14];
  const std::string start =
      "Changes:\nItem 2, column 15 (Damage): " + item2Damage + " -> 30\n# ";
  struct Feed {
    const char* name;
    std::string block;
    const char* message;
  } feeds[] = {
      {"one endless line", std::string(64 * 1024, 'x'),
       "Error while reading endless.txt: a line is longer than 64 MiB, the most Torvane reads in "
       "one line!\n"},
      {"lines without end", std::string(1023, 'x') + "\n",
       "Error while reading endless.txt: the file is larger than 256 MiB, the most Torvane reads "
       "of a text file!\n"},
  };
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  for (const Feed& feed : feeds) {
    SCOPED_TRACE(feed.name);
    const fs::path pipe = file("endless.txt");
    fs::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] {
      int out = open(pipe.c_str(), O_WRONLY);
      bool open = write(out, start.data(), start.size()) > 0;
      while (open && write(out, feed.block.data(), feed.block.size()) > 0) {
      }
      close(out);
    });
    ToolRun patched = run({"game.exe", "endless.txt", "patch"});
    writer.join();
    EXPECT_EQ(patched.exitStatus, 1) << patched.output;
    EXPECT_TRUE(patched.output.ends_with(feed.message)) << patched.output;
    EXPECT_EQ(readFileBytes(file("game.exe")), original_);
  }
  sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace torvane::testing
