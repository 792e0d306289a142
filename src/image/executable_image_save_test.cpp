// Saving the image: its messages, and an executable left as it was whenever
// the save fails.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "image/executable_image.h"
#include "support/synthetic_game.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::readFileBytes;
using testing::TempFolder;
using testing::writeFileBytes;

constexpr int kVersion = 0;

ExecutableImage imageOf(const std::vector<uint8_t>& bytes) {
  ExecutableImage image;
  image.data.reset(new uint8_t[bytes.size()]);
  image.size = bytes.size();
  std::copy(bytes.begin(), bytes.end(), image.data.get());
  return image;
}

class SaveImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    executable = temp.path() / "game.exe";
    before = testing::makeSyntheticExecutable(kVersion, 1);
    ASSERT_TRUE(writeFileBytes(executable, before));
    after = before;
    // A patch changes a few bytes; the length never changes.
    for (size_t i = 4096; i < after.size(); i += 65536) after[i] ^= 0x5A;
  }

  size_t entryCount() const {
    return testing::namesIn(temp.path()).size();
  }

  TempFolder temp;
  fs::path executable;
  std::vector<uint8_t> before, after;
  Console console;
};

TEST_F(SaveImageTest, WritesTheWholeImageOverTheExecutable) {
  EXPECT_TRUE(saveImage(executable.c_str(), imageOf(after), console));
  EXPECT_EQ(console.captured(), "\nSaving binary data...");
  EXPECT_EQ(readFileBytes(executable), after);
  EXPECT_EQ(entryCount(), 1u);
}

// A file that may not be written is found out before anything is announced.
TEST_F(SaveImageTest, ReportsAnExecutableThatCannotBeWrittenBeforeSaving) {
  EXPECT_FALSE(
      saveImage(executable.c_str(), imageOf(after), console, FaultPlan{FileStep::Open, false}));
  EXPECT_EQ(console.captured(), "Error writing " + executable.string() + "!\n");
  EXPECT_EQ(readFileBytes(executable), before);

  fs::path folder = temp.path() / "folder.exe";
  fs::create_directory(folder);
  console.clearCaptured();
  EXPECT_FALSE(saveImage(folder.c_str(), imageOf(after), console));
  EXPECT_EQ(console.captured(), "Error writing " + folder.string() + "!\n");
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(SaveImageTest, ReportsAFailedWriteAfterSavingAndKeepsTheExecutable) {
  constexpr FaultPlan kFaults[] = {
      {FileStep::CreateTemp, false}, {FileStep::Write, false}, {FileStep::Write, true},
      {FileStep::Flush, false},      {FileStep::Close, false}, {FileStep::Rename, false},
  };
  for (const FaultPlan& faults : kFaults) {
    SCOPED_TRACE(static_cast<int>(faults.failing) * 2 + faults.shortWrite);
    console.clearCaptured();
    EXPECT_FALSE(saveImage(executable.c_str(), imageOf(after), console, faults));
    std::string error = "Error writing " + executable.string() + "!\n";
    // The temporary file is made with the writability check, before saving.
    std::string expected =
        faults.failing == FileStep::CreateTemp ? error : "\nSaving binary data..." + error;
    EXPECT_EQ(console.captured(), expected);
    EXPECT_EQ(readFileBytes(executable), before);
    EXPECT_EQ(entryCount(), 1u);
  }
}

// Where the executable is written in place, its old content is kept in
// memory first; without memory for it nothing is written. Only a user that
// permission bits bind meets a folder that refuses new files: as root, the
// save runs in a child process as "nobody".
TEST_F(SaveImageTest, NoMemoryForTheOldContentOfAWriteInPlaceIsReported) {
  const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
  if (geteuid() == 0 && nobody == nullptr) GTEST_SKIP() << "no unprivileged user to run as";
  chmod(executable.c_str(), 0666);
  chmod(temp.path().c_str(), 0555);
  const std::string expected = "\nSaving binary data...Unable to allocate " +
                               std::to_string(before.size()) + " bytes.\n";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (nobody != nullptr && (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                              setuid(nobody->pw_uid) != 0))
      _exit(2);
    FaultPlan faults;
    faults.unallocated = RunBuffer::OldContent;
    bool saved = saveImage(executable.c_str(), imageOf(after), console, faults);
    _exit(!saved && console.captured() == expected ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  chmod(temp.path().c_str(), 0700);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "expected " << expected;
  EXPECT_EQ(readFileBytes(executable), before);
  EXPECT_EQ(entryCount(), 1u);
}

}  // namespace
}  // namespace torvane
