// The file operations on POSIX systems: a replacement that fails at any step
// leaves the target as it was and nothing beside it.
#ifndef _WIN32
#include "platform/files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "support/synthetic_game.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readFileBytes;
using testing::TempFolder;
using testing::writeFileBytes;

// Seeds 1 and 2 give bytes that differ at every index, so a mix of old and new content cannot pass
// for either. The i / 251 term breaks the repeat every 256 bytes: with seed 1, byte 0 is 1 and
// byte 256 is 2, so a block written at the wrong place shows too.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return bytes;
}

// The mask keeps the set-id and sticky bits besides the nine usual ones. The status starts zeroed,
// so a path that cannot be read gives 0.
mode_t permissionBits(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// What saveImage does: prepare, then commit.
bool replaceWhole(const fs::path& path, std::span<const uint8_t> bytes,
                  const FaultPlan& faults = kNoFaults) {
  FileReplacement replacement;
  if (!prepareReplacement(path.c_str(), replacement, faults)) return false;
  return commitReplacement(replacement, bytes);
}

// Runs `work` in a child process as a user that permission bits bind (root
// ignores them): as "nobody" when the tests run as root, else as the current
// user. Empty when no such user can be had.
std::optional<bool> runUnprivileged(const std::function<bool()>& work) {
  // Looked up before the fork, so the parent can give up without starting a child.
  const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
  if (geteuid() == 0 && nobody == nullptr) return std::nullopt;
  pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // The order matters: groups and group id go first, because once the user id is given up the
    // process may no longer change them. All three ids are set, so root cannot be taken back.
    if (nobody != nullptr && (setgroups(0, nullptr) != 0 ||
                              setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                              setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0))
      _exit(2);
    // _exit ends the child without running destructors or exit handlers, so the parent's temporary
    // folder is not removed by the child. Only this exit code comes back: variables that `work`
    // changes stay unchanged in the parent.
    _exit(work() ? 0 : 1);
  }
  int status = 0;
  // Code 2 means the user could not be changed. It and a child killed by a signal both count as
  // "could not run", apart from a plain false, which is code 1.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
    return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

// Gives the folder the mode for one test and back its usual one afterwards,
// so that the folder can always be removed.
struct FolderMode {
  FolderMode(const fs::path& folder, mode_t mode) : folder(folder) { chmod(folder.c_str(), mode); }
  ~FolderMode() { chmod(folder.c_str(), 0700); }
  fs::path folder;
};

// Each test starts with a fresh folder that holds only the target. The old and new contents have
// the same length, so tests must compare bytes, not sizes.
class ReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target = temp.path() / "game.exe";
    ASSERT_TRUE(writeFileBytes(target, before));
  }

  // True when the target holds its old bytes and nothing was left beside it.
  bool untouched() const {
    // The listing catches a forgotten temporary file, which a comparison of the content alone
    // would miss.
    return readFileBytes(target) == before && namesIn(temp.path()) == entryNames;
  }

  TempFolder temp;
  fs::path target;
  const std::vector<uint8_t> before = pattern(300000, 1);
  const std::vector<uint8_t> after = pattern(300000, 2);
  const std::vector<std::string> entryNames{"game.exe"};
};

TEST_F(ReplacementTest, ReplacesTheContentKeepingPermissionBits) {
  // Execute bits for the owner, none but read and execute for the group: a mode that a plainly
  // created file would not get, so it must have been carried over from the old one.
  chmod(target.c_str(), 0751);
  ASSERT_TRUE(replaceWhole(target, after));
  EXPECT_EQ(readFileBytes(target), after);
  EXPECT_EQ(permissionBits(target), 0751u);
  EXPECT_EQ(namesIn(temp.path()), entryNames);
}

TEST_F(ReplacementTest, KeepsTheOwnerWhenRunAsRoot) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "only root may give files away";
  ASSERT_EQ(chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  // Root creates files as root, so the old owner survives only if the replacement hands the new
  // content over to it.
  ASSERT_TRUE(replaceWhole(target, after));
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, nobody->pw_uid);
  EXPECT_EQ(status.st_gid, nobody->pw_gid);
}

// A fault with the name that a failing check prints.
struct StepFault {
  const char* name;
  FaultPlan faults;
};

// The second value of each plan is its short-write flag: the two write rows differ in whether
// nothing or half of the bytes go out. The read step is missing here because it belongs to writing
// in place, which has its own table further down.
constexpr StepFault kStepFaults[] = {
    {"open", {FileStep::Open, false}},     {"create temporary file", {FileStep::CreateTemp, false}},
    {"write", {FileStep::Write, false}},   {"short write", {FileStep::Write, true}},
    {"flush", {FileStep::Flush, false}},   {"close", {FileStep::Close, false}},
    {"rename", {FileStep::Rename, false}},
};

TEST_F(ReplacementTest, AFailingStepLeavesTheTargetAndNoTemporaryFile) {
  for (const StepFault& fault : kStepFaults) {
    SCOPED_TRACE(fault.name);
    // replaceWhole gives the same false whether the prepare or the commit fails. The target is not
    // written anew between rounds, so each round also relies on the one before having left it
    // alone.
    EXPECT_FALSE(replaceWhole(target, after, fault.faults));
    EXPECT_TRUE(untouched());
  }
}

TEST_F(ReplacementTest, AbandoningLeavesTheTargetAndNoTemporaryFile) {
  FileReplacement replacement;
  ASSERT_TRUE(prepareReplacement(target.c_str(), replacement));
  // The temporary file exists from the prepare on, beside the target: two names until a commit or
  // an abandon.
  EXPECT_EQ(namesIn(temp.path()).size(), 2u);
  abandonReplacement(replacement);
  EXPECT_TRUE(untouched());
  // An abandoned replacement cannot be committed any more; the attempt must fail without touching
  // the target.
  EXPECT_FALSE(commitReplacement(replacement, after));
  EXPECT_TRUE(untouched());
}

// Staged, the new content lies whole beside the target, which stays as it
// was until the commit; abandoned then, nothing is left of it. A failing
// step of the staging leaves the target and no temporary file.
TEST_F(ReplacementTest, AStagedReplacementChangesNothingUntilItsCommit) {
  for (bool committed : {true, false}) {
    SCOPED_TRACE(committed ? "committed" : "abandoned");
    FileReplacement replacement;
    ASSERT_TRUE(prepareReplacement(target.c_str(), replacement));
    ASSERT_TRUE(stageReplacement(replacement, after));
    EXPECT_EQ(namesIn(temp.path()).size(), 2u);
    EXPECT_EQ(readFileBytes(target), before);
    EXPECT_EQ(readFileBytes(replacement.tempPath), after);
    if (committed) {
      EXPECT_TRUE(commitReplacement(replacement, after));
      EXPECT_EQ(readFileBytes(target), after);
      EXPECT_EQ(namesIn(temp.path()), entryNames);
      ASSERT_TRUE(writeFileBytes(target, before));
    } else {
      abandonReplacement(replacement);
      EXPECT_TRUE(untouched());
    }
  }
  for (const StepFault& fault : kStepFaults) {
    SCOPED_TRACE(fault.name);
    FileReplacement replacement;
    if (!prepareReplacement(target.c_str(), replacement, fault.faults)) continue;
    bool staged = stageReplacement(replacement, after);
    if (staged) {
      EXPECT_FALSE(commitReplacement(replacement, after));
    }
    EXPECT_TRUE(untouched());
  }
}

TEST_F(ReplacementTest, FollowsASymbolicLinkAndKeepsIt) {
  fs::path real = temp.path() / "real";
  fs::create_directory(real);
  fs::rename(target, real / "game.exe");
  // The link is relative, so it has to be resolved from the folder it lies in, not from the
  // current directory.
  fs::create_symlink("real/game.exe", target);

  ASSERT_TRUE(replaceWhole(target, after));
  // A rename onto the link's own path would put a plain file in its place; the new content has to
  // land on the file the link points to.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
  EXPECT_EQ(fs::read_symlink(target), "real/game.exe");
  EXPECT_EQ(readFileBytes(real / "game.exe"), after);
  EXPECT_EQ(namesIn(real), entryNames);
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"game.exe", "real"}));
}

TEST_F(ReplacementTest, RefusesAFolderAMissingFileAndADevice) {
  fs::path folder = temp.path() / "folder.exe";
  fs::create_directory(folder);
  // One object serves all three refusals, since each prepare resets it first.
  FileReplacement replacement;
  EXPECT_FALSE(prepareReplacement(folder.c_str(), replacement));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(prepareReplacement((temp.path() / "missing.exe").c_str(), replacement));
  EXPECT_FALSE(prepareReplacement("/dev/null", replacement));
}

TEST_F(ReplacementTest, RefusesAFileWithoutWritePermissionToEveryUser) {
  // No child with fewer rights is used here: root could open this file for writing all the same,
  // so the refusal has to come from the permission bits themselves.
  chmod(target.c_str(), 0444);
  FileReplacement replacement;
  EXPECT_FALSE(prepareReplacement(target.c_str(), replacement));
  EXPECT_EQ(writeWholeFile(target.c_str(), after), WholeFileWrite::NotCreated);
  EXPECT_TRUE(untouched());
  chmod(target.c_str(), 0644);
}

TEST_F(ReplacementTest, RefusesAReadOnlyFileInAWritableFolder) {
  // The folder lets any user create and rename files, so only the target's own bits stand in the
  // way. Without a look at them the rename would succeed.
  FolderMode mode(temp.path(), 0777);
  chmod(target.c_str(), 0444);
  std::optional<bool> refused = runUnprivileged([&] {
    FileReplacement replacement;
    return !prepareReplacement(target.c_str(), replacement);
  });
  if (!refused) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*refused);
  EXPECT_TRUE(untouched());
}

TEST_F(ReplacementTest, WritesInPlaceWhereTheFolderRefusesNewFiles) {
  FolderMode mode(temp.path(), 0555);
  // Under root the child runs as another user than the file's owner, so the write permission has
  // to be there for everyone.
  chmod(target.c_str(), 0666);
  struct stat status {};
  stat(target.c_str(), &status);
  // A rename would bring in another file with its own inode number; an unchanged number proves
  // that the bytes went into the old file.
  ino_t inode = status.st_ino;
  std::optional<bool> replaced = runUnprivileged([&] { return replaceWhole(target, after); });
  if (!replaced) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*replaced);
  EXPECT_EQ(readFileBytes(target), after);
  stat(target.c_str(), &status);
  EXPECT_EQ(status.st_ino, inode);
  EXPECT_EQ(namesIn(temp.path()), entryNames);
}

// A folder with the sticky bit lets only a file's owner rename over it; a
// writable file of another user's is written in place there.
TEST_F(ReplacementTest, WritesInPlaceWhereAStickyFolderRefusesTheRename) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a file owned by another user than the one running";
  // Everyone may create a file here, so the temporary one can be made; it is the rename over
  // another user's file that the sticky bit refuses.
  FolderMode mode(temp.path(), 01777);
  chmod(target.c_str(), 0666);
  fs::path stats = temp.path() / "stats.txt";
  ASSERT_TRUE(writeFileBytes(stats, before));
  chmod(stats.c_str(), 0666);
  struct stat status {};
  stat(target.c_str(), &status);
  ino_t inode = status.st_ino;
  std::optional<bool> replaced = runUnprivileged([&] {
    // Both ways in are tried in one child: the prepare and commit pair on the target, and
    // writeWholeFile on the stats file.
    return replaceWhole(target, after) &&
           writeWholeFile(stats.c_str(), after) == WholeFileWrite::Written;
  });
  if (!replaced) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*replaced);
  EXPECT_EQ(readFileBytes(target), after);
  EXPECT_EQ(readFileBytes(stats), after);
  stat(target.c_str(), &status);
  EXPECT_EQ(status.st_ino, inode);
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"game.exe", "stats.txt"}));
}

TEST_F(ReplacementTest, WritingInPlacePutsTheOldContentBackWhenAStepFails) {
  FolderMode mode(temp.path(), 0555);
  chmod(target.c_str(), 0666);
  // In place, the old content is read first so that it can be put back, hence the read step. There
  // is no temporary file to create or rename, so those steps are left out.
  constexpr StepFault kInPlaceFaults[] = {
      {"read", {FileStep::Read, false}},        {"write", {FileStep::Write, false}},
      {"short write", {FileStep::Write, true}}, {"flush", {FileStep::Flush, false}},
      {"close", {FileStep::Close, false}},
  };
  for (const StepFault& fault : kInPlaceFaults) {
    SCOPED_TRACE(fault.name);
    std::optional<bool> replaced =
        runUnprivileged([&] { return replaceWhole(target, after, fault.faults); });
    if (!replaced) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_FALSE(*replaced);
    // Besides the old bytes, this checks that no extra file appeared.
    EXPECT_TRUE(untouched());
  }
}

// The two ways of writing the target: through a temporary file, and in place
// where the folder refuses new files (only a user that permission bits bind
// meets such a folder).
struct WritingWay {
  const char* name;
  bool inPlace;
};
constexpr WritingWay kWritingWays[] = {{"through a temporary file", false}, {"in place", true}};

// A file-size limit below the file's length makes a write stop part-way, as a
// full disk does; the signal that would report it is ignored, as the tool
// does, so the writing fails and the old content stays (in place: is put back
// within the limit).
TEST_F(ReplacementTest, AFileSizeLimitFailsTheWriteAndLeavesTheOldContent) {
  for (const WritingWay& way : kWritingWays) {
    SCOPED_TRACE(way.name);
    // Lives for one round only: the folder gets its usual mode back before the next way sets its
    // own.
    FolderMode mode(temp.path(), way.inPlace ? 0555 : 0777);
    chmod(target.c_str(), 0666);
    std::optional<bool> replaced = runUnprivileged([&] {
      ignoreOutputSignals();
      // A third of 300000 bytes, so the write stops at 100000. Bytes past that point were not
      // overwritten, which is why the old content can be restored within the same limit. The limit
      // is set in the child and does not bind the test process.
      const rlimit limit{before.size() / 3, before.size() / 3};
      return setrlimit(RLIMIT_FSIZE, &limit) == 0 && replaceWhole(target, after);
    });
    if (!replaced) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_FALSE(*replaced);
    EXPECT_TRUE(untouched());
  }
}

// A write by anyone but root clears the set-user-id and set-group-id bits;
// the owner patching their own file gets them back.
TEST_F(ReplacementTest, KeepsSetIdBitsForTheOwner) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() == 0 && nobody == nullptr) GTEST_SKIP() << "no unprivileged user to run as";
  if (geteuid() == 0) {
    // The child runs as "nobody" when the tests run as root, so the file is given to that user to
    // make the child its owner.
    ASSERT_EQ(chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  for (const WritingWay& way : kWritingWays) {
    // Set-user-id alone, set-group-id alone, and both together.
    for (mode_t bits : {04755, 02755, 06775}) {
      SCOPED_TRACE(::testing::Message() << way.name << ", mode " << std::oct << bits);
      ASSERT_TRUE(writeFileBytes(target, before));
      FolderMode mode(temp.path(), way.inPlace ? 0555 : 0777);
      // Set after the content and the owner, because writing to a file or changing its owner can
      // clear these bits.
      chmod(target.c_str(), bits);
      std::optional<bool> replaced = runUnprivileged([&] { return replaceWhole(target, after); });
      if (!replaced) GTEST_SKIP() << "no unprivileged user to run as";
      EXPECT_TRUE(*replaced);
      EXPECT_EQ(readFileBytes(target), after);
      EXPECT_EQ(permissionBits(target), bits);
    }
  }
}

// Runs `work` in a child process and tells the signal that ended it, or 0
// when it exited; nothing when no child could be had.
std::optional<int> signalEndingChild(const std::function<void()>& work) {
  // Unlike runUnprivileged, this keeps the current user; what matters is how the child ends.
  pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return std::nullopt;
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  // An exit code other than 0 gives no value, so `work` can report a failed check of its own with
  // _exit(1).
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::optional<int>(0) : std::nullopt;
}

// A signal that arrives while the new content is written waits until the
// target is whole (or the failed replacement is cleaned up): the folder never
// keeps the temporary file. The seam raises it just before the write.
TEST_F(ReplacementTest, ATerminationSignalWaitsUntilTheTargetIsWhole) {
  // Crosses the two ways of writing with success and failure; `replaced` says whether the new
  // content is expected at the end.
  struct Case {
    const char* name;
    bool create;        // a new file, as make writes one, rather than a replacement
    FileStep failing;   // a step that fails as well
    bool replaced;
  } cases[] = {
      {"replacing", false, FileStep::None, true},
      {"creating", true, FileStep::None, true},
      {"replacing, the write failing", false, FileStep::Write, false},
      {"creating, the close failing", true, FileStep::Close, false},
  };
  fs::path created = temp.path() / "stats.txt";
  for (const Case& c : cases) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", signal " << signal);
      ASSERT_TRUE(writeFileBytes(target, before));
      // Clears what an earlier round created, so that a creating round really starts without the
      // file.
      fs::remove(created);
      FaultPlan faults;
      faults.failing = c.failing;
      faults.signalWhileWriting = signal;
      // The outcome of the write is not looked at: the signal is expected to end the child before
      // it could be reported.
      std::optional<int> ending = signalEndingChild([&] {
        if (c.create)
          writeWholeFile(created.c_str(), after, faults);
        else
          replaceWhole(target, after, faults);
      });
      ASSERT_TRUE(ending.has_value());
      // The signal is put off, not swallowed: once the files are in order it must still end the
      // child, even when the write failed.
      EXPECT_EQ(*ending, signal);
      // Only a successful replacement changes the target. The creating rounds write another file,
      // so the target keeps its old bytes there.
      EXPECT_EQ(readFileBytes(target), !c.create && c.replaced ? after : before);
      if (c.create && c.replaced) {
        EXPECT_EQ(readFileBytes(created), after);
        EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"game.exe", "stats.txt"}));
      } else {
        EXPECT_EQ(namesIn(temp.path()), entryNames);
      }
    }
  }
}

TEST_F(ReplacementTest, ASignalHeldBeforeTheSaveStaysHeldAfterIt) {
  std::optional<int> ending = signalEndingChild([&] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    // Blocked by the caller before the save starts, so the signal raised during the write can only
    // become pending.
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    FaultPlan faults;
    faults.signalWhileWriting = SIGTERM;
    // If the save unblocked every signal at its end, SIGTERM would end the child here and the
    // parent would see its number instead of 0.
    replaceWhole(target, after, faults);
    sigset_t pending;
    sigpending(&pending);
    // Still pending, still blocked: the caller's own choice is kept.
    if (sigismember(&pending, SIGTERM) != 1) _exit(1);
  });
  ASSERT_TRUE(ending.has_value());
  EXPECT_EQ(*ending, 0);
  EXPECT_EQ(readFileBytes(target), after);
}

TEST_F(ReplacementTest, WritingInPlaceWithoutMemoryForTheOldContentWritesNothing) {
  FolderMode mode(temp.path(), 0555);
  chmod(target.c_str(), 0666);
  // The replacement lives in the child's memory, so its fields are checked there and folded into
  // one result.
  std::optional<bool> refusedWithItsSize = runUnprivileged([&] {
    FaultPlan faults;
    faults.unallocated = RunBuffer::OldContent;
    FileReplacement replacement;
    // The prepare succeeds with an empty temporary path, which marks writing in place. The missing
    // memory shows only at the commit, which then names the size it needed, 300000 bytes.
    return prepareReplacement(target.c_str(), replacement, faults) &&
           replacement.tempPath.empty() && !commitReplacement(replacement, after) &&
           replacement.unallocated == before.size();
  });
  if (!refusedWithItsSize) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*refusedWithItsSize);
  EXPECT_TRUE(untouched());
}

TEST_F(ReplacementTest, RefusesAReadOnlyFileInAReadOnlyFolder) {
  FolderMode mode(temp.path(), 0555);
  chmod(target.c_str(), 0444);
  // Neither way is open: the folder refuses a temporary file and the target refuses a write in
  // place.
  std::optional<bool> replaced = runUnprivileged([&] { return replaceWhole(target, after); });
  if (!replaced) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_FALSE(*replaced);
  EXPECT_TRUE(untouched());
}

// ---- One run at a time ----

// What saveImage does with the run's lock: prepare, then commit under it.
bool replaceUnderLock(const fs::path& path, std::span<const uint8_t> bytes, FileLock& lock,
                      bool& changedUnderneath) {
  FileReplacement replacement;
  if (!prepareReplacement(path.c_str(), replacement)) return false;
  replacement.lock = &lock;
  bool committed = commitReplacement(replacement, bytes);
  changedUnderneath = replacement.changedUnderneath;
  return committed;
}

TEST_F(ReplacementTest, ALockedFileIsBusyForEveryOtherLockButNotForReaders) {
  FileLock first, second;
  ASSERT_EQ(tryLockFile(target.c_str(), first), LockAttempt::Locked);
  EXPECT_TRUE(first.held());
  EXPECT_EQ(first.identity, identityOfPath(target.c_str()));
  EXPECT_EQ(tryLockFile(target.c_str(), second), LockAttempt::Busy);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(readFileBytes(target), before);
  releaseFileLock(first);
  EXPECT_FALSE(first.held());
  EXPECT_EQ(tryLockFile(target.c_str(), second), LockAttempt::Locked);
  releaseFileLock(second);
  EXPECT_TRUE(untouched());
}

// The lock is the system's, on the open file: a process killed while it
// holds one leaves nothing behind that blocks the next.
TEST_F(ReplacementTest, ALockEndsWithItsProcessHoweverItEnds) {
  int locked[2];
  ASSERT_EQ(pipe(locked), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock lock;
    char held = tryLockFile(target.c_str(), lock) == LockAttempt::Locked ? 'y' : 'n';
    if (write(locked[1], &held, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(locked[1]);
  char held = 0;
  EXPECT_EQ(read(locked[0], &held, 1), 1);
  close(locked[0]);
  FileLock lock;
  EXPECT_EQ(held, 'y');
  EXPECT_EQ(tryLockFile(target.c_str(), lock), LockAttempt::Busy);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(tryLockFile(target.c_str(), lock), LockAttempt::Locked);
  EXPECT_EQ(namesIn(temp.path()), entryNames);
}

TEST_F(ReplacementTest, NothingButAFileOnDiskIsLocked) {
  const fs::path fifo = temp.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& path : {temp.path() / "missing.exe", temp.path(), fifo}) {
    SCOPED_TRACE(path.filename().string());
    FileLock lock;
    EXPECT_EQ(tryLockFile(path.c_str(), lock), LockAttempt::Unlockable);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.identity.known);
  }
}

// Each way another program may change the file between a run's read and its
// save shows in the file's identity; only an untouched file passes.
TEST_F(ReplacementTest, UnchangedSinceTellsEveryChangeOfTheFile) {
  struct Change {
    const char* name;
    std::function<void()> make;
    bool unchanged;
  } changes[] = {
      {"untouched", [] {}, true},
      {"read again", [&] { readFileBytes(target); }, true},
      {"rewritten, same size, later modification time",
       [&] {
         struct stat read {};
         stat(target.c_str(), &read);
         writeFileBytes(target, after);
         timespec times[2] = {read.st_atim, read.st_mtim};
         times[1].tv_sec += 1;
         utimensat(AT_FDCWD, target.c_str(), times, 0);
       },
       false},
      {"grown, modification time put back",
       [&] {
         struct stat read {};
         stat(target.c_str(), &read);
         std::vector<uint8_t> longer = before;
         longer.push_back(0);
         writeFileBytes(target, longer);
         timespec times[2] = {read.st_atim, read.st_mtim};
         utimensat(AT_FDCWD, target.c_str(), times, 0);
       },
       false},
      {"replaced by a copy of the same bytes and time",
       [&] {
         const fs::path copy = temp.path() / "copy";
         fs::copy_file(target, copy);
         fs::last_write_time(copy, fs::last_write_time(target));
         fs::rename(copy, target);
       },
       false},
      {"removed", [&] { fs::remove(target); }, false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    ASSERT_TRUE(writeFileBytes(target, before));
    const FileIdentity read = identityOfPath(target.c_str());
    ASSERT_TRUE(read.known);
    change.make();
    EXPECT_EQ(unchangedSince(target.c_str(), read), change.unchanged);
  }
  EXPECT_FALSE(unchangedSince(target.c_str(), FileIdentity{}));
}

// A save under the run's lock puts the new file in place already locked: the
// lock never lets go of the path, and its identity is the new file's.
TEST_F(ReplacementTest, ASaveUnderTheLockHandsTheLockToTheNewFile) {
  FileLock lock, other;
  ASSERT_EQ(tryLockFile(target.c_str(), lock), LockAttempt::Locked);
  bool changed = true;
  ASSERT_TRUE(replaceUnderLock(target, after, lock, changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(readFileBytes(target), after);
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(lock.identity, identityOfPath(target.c_str()));
  EXPECT_EQ(tryLockFile(target.c_str(), other), LockAttempt::Busy);
  // A second save in the same run checks against the first one's file.
  ASSERT_TRUE(replaceUnderLock(target, before, lock, changed));
  EXPECT_TRUE(untouched());
  releaseFileLock(lock);
  EXPECT_EQ(tryLockFile(target.c_str(), other), LockAttempt::Locked);
}

// Another program that writes the file while the run holds it (locks bind
// only those who take them) is found right before the save, through a
// temporary file and in place alike: nothing is saved over its work.
TEST_F(ReplacementTest, ASaveUnderTheLockSavesNothingOverAFileChangedSinceTheLock) {
  std::vector<uint8_t> other = before;
  other[other.size() / 2] ^= 0xFF;
  for (const WritingWay& way : kWritingWays) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(writeFileBytes(target, before));
    FolderMode mode(temp.path(), way.inPlace ? 0555 : 0777);
    chmod(target.c_str(), 0666);
    std::optional<bool> refused = runUnprivileged([&] {
      FileLock lock;
      if (tryLockFile(target.c_str(), lock) != LockAttempt::Locked) return false;
      // Written in place, as an updater may: the same size, a later time.
      struct stat read {};
      stat(target.c_str(), &read);
      if (!writeFileBytes(target, other)) return false;
      timespec times[2] = {read.st_atim, read.st_mtim};
      times[1].tv_sec += 1;
      utimensat(AT_FDCWD, target.c_str(), times, 0);
      bool changed = false;
      return !replaceUnderLock(target, after, lock, changed) && changed;
    });
    if (!refused) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_TRUE(*refused);
    EXPECT_EQ(readFileBytes(target), other);
    EXPECT_EQ(namesIn(temp.path()), entryNames);
  }
}

// ---- Writing a new file ----

TEST(OutputFile, WritesTheBytesAndReportsEachFailingStep) {
  TempFolder temp;
  fs::path path = temp.path() / "stats.txt";
  const std::vector<uint8_t> bytes = pattern(10000, 3);
  // `lengthOnDisk` counts the first write alone; the check at the end adds the second one.
  struct Case {
    const char* name;
    FaultPlan faults;
    bool created, written, closed;
    size_t lengthOnDisk;
  };
  // In the flush and close rows all bytes reach the disk and only the report fails, because
  // closeOutput does the real work before it looks at the fault.
  const Case cases[] = {
      {"no fault", {}, true, true, true, bytes.size()},
      {"open", {FileStep::Open, false}, false, false, false, 0},
      {"write", {FileStep::Write, false}, true, false, false, 0},
      {"short write", {FileStep::Write, true}, true, false, false, bytes.size() / 2},
      {"flush", {FileStep::Flush, false}, true, true, false, bytes.size()},
      {"close", {FileStep::Close, false}, true, true, false, bytes.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path);
    OutputFile file;
    EXPECT_EQ(createOutput(path.c_str(), file, c.faults), c.created);
    if (!c.created) {
      // No stream was opened, and closing such a file reports failure rather than success.
      EXPECT_FALSE(closeOutput(file));
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    EXPECT_EQ(writeAll(file, bytes), c.written);
    // A failed write stays failed: later writes report it too.
    EXPECT_EQ(writeAll(file, std::span(bytes).first(1)), c.written);
    EXPECT_EQ(closeOutput(file), c.closed);
    // The second write adds one byte only when the first went through: 10001 bytes without a
    // fault, still 5000 after the short write.
    EXPECT_EQ(fs::file_size(path), c.lengthOnDisk + (c.written ? 1 : 0));
  }
}

TEST(OutputFile, ReportsAFullDisk) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // /dev/full opens like any file but refuses every byte with "no space left".
  OutputFile small;
  ASSERT_TRUE(createOutput("/dev/full", small));
  EXPECT_TRUE(writeAll(small, pattern(100, 4)));  // still in the stream's buffer
  EXPECT_FALSE(closeOutput(small));

  OutputFile large;
  ASSERT_TRUE(createOutput("/dev/full", large));
  // One mebibyte does not fit into the stream's buffer, so the device's refusal shows at the write
  // already, not only at the close.
  EXPECT_FALSE(writeAll(large, pattern(1 << 20, 4)));
  EXPECT_FALSE(closeOutput(large));
}

TEST(OutputFile, RefusesAFolder) {
  TempFolder temp;
  OutputFile file;
  EXPECT_FALSE(createOutput(temp.path().c_str(), file));
}

// ---- Writing a file whole or not at all ----

class WholeFileTest : public ::testing::Test {
 protected:
  // Declared before `path`, which is built from it: members are initialised in this order.
  TempFolder temp;
  fs::path path = temp.path() / "stats.txt";
  const std::vector<uint8_t> before = pattern(200000, 6);
  // Shorter than the old content, so a file that was overwritten but not cut to its new length
  // would show 50000 stale bytes at its end.
  const std::vector<uint8_t> after = pattern(150000, 7);
};

// Every step that can fail, on an existing file and where there is none yet:
// the folder holds afterwards exactly what it held before.
TEST_F(WholeFileTest, AFailingStepLeavesWhatWasThereAndNoTemporaryFile) {
  struct Case {
    const char* name;
    FaultPlan faults;
    WholeFileWrite outcome;
  };
  // Faults up to the temporary file give NotCreated, later ones NotWritten. The outcome is the
  // same whether or not a file was there.
  const Case cases[] = {
      {"open", {FileStep::Open, false}, WholeFileWrite::NotCreated},
      {"temporary file", {FileStep::CreateTemp, false}, WholeFileWrite::NotCreated},
      {"write", {FileStep::Write, false}, WholeFileWrite::NotWritten},
      {"short write", {FileStep::Write, true}, WholeFileWrite::NotWritten},
      {"close", {FileStep::Close, false}, WholeFileWrite::NotWritten},
      {"rename", {FileStep::Rename, false}, WholeFileWrite::NotWritten},
  };
  for (bool existing : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (existing ? ", existing file" : ", new file"));
      fs::remove(path);
      if (existing) {
        ASSERT_TRUE(writeFileBytes(path, before));
      }
      EXPECT_EQ(writeWholeFile(path.c_str(), after, c.faults), c.outcome);
      if (existing) {
        EXPECT_EQ(readFileBytes(path), before);
        EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"stats.txt"});
      } else {
        // A failed creation must not leave even an empty file at the path.
        EXPECT_TRUE(fs::is_empty(temp.path()));
      }
    }
  }
}

TEST_F(WholeFileTest, ReplacesAFileKeepingItsBitsAndCreatesOneWithTheUsualBits) {
  ASSERT_TRUE(writeFileBytes(path, before));
  chmod(path.c_str(), 0640);
  ASSERT_EQ(writeWholeFile(path.c_str(), after), WholeFileWrite::Written);
  EXPECT_EQ(readFileBytes(path), after);
  EXPECT_EQ(permissionBits(path), 0640u);

  fs::path fresh = temp.path() / "new.txt";
  // The mask is fixed so that the result does not depend on the user's own: 0666 without 022 is
  // 0644. It belongs to the whole process, so it is put back before any check can leave the test
  // early.
  mode_t mask = umask(022);
  WholeFileWrite outcome = writeWholeFile(fresh.c_str(), after);
  umask(mask);
  ASSERT_EQ(outcome, WholeFileWrite::Written);
  EXPECT_EQ(readFileBytes(fresh), after);
  EXPECT_EQ(permissionBits(fresh), 0644u);
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"new.txt", "stats.txt"}));
}

TEST_F(WholeFileTest, FollowsASymbolicLinkAndWritesDevicesDirectly) {
  fs::create_directory(temp.path() / "real");
  ASSERT_TRUE(writeFileBytes(temp.path() / "real" / "stats.txt", before));
  fs::create_symlink("real/stats.txt", path);
  ASSERT_EQ(writeWholeFile(path.c_str(), after), WholeFileWrite::Written);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
  EXPECT_EQ(readFileBytes(temp.path() / "real" / "stats.txt"), after);
  EXPECT_EQ(namesIn(temp.path() / "real"), std::vector<std::string>{"stats.txt"});

  // A device must not be replaced by a regular file, so it is opened and written as it is.
  // /dev/null takes everything; /dev/full opens but refuses the bytes, hence NotWritten instead of
  // NotCreated.
  EXPECT_EQ(writeWholeFile("/dev/null", after), WholeFileWrite::Written);
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(writeWholeFile("/dev/full", after), WholeFileWrite::NotWritten);
  }
}

TEST_F(WholeFileTest, RefusesAFolderAMissingFolderAndAReadOnlyFile) {
  EXPECT_EQ(writeWholeFile(temp.path().c_str(), after), WholeFileWrite::NotCreated);
  // The missing parent folder is not created on the way, as the empty listing below confirms.
  EXPECT_EQ(writeWholeFile((temp.path() / "missing" / "stats.txt").c_str(), after),
            WholeFileWrite::NotCreated);
  EXPECT_TRUE(fs::is_empty(temp.path()));

  // The folder would allow the rename; the file itself refuses.
  FolderMode mode(temp.path(), 0777);
  ASSERT_TRUE(writeFileBytes(path, before));
  chmod(path.c_str(), 0444);
  // Run as an ordinary user, the refusal has to come back as NotCreated, with the old bytes kept.
  std::optional<bool> refused = runUnprivileged(
      [&] { return writeWholeFile(path.c_str(), after) == WholeFileWrite::NotCreated; });
  if (!refused) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*refused);
  EXPECT_EQ(readFileBytes(path), before);
  EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"stats.txt"});
}

// ---- Reading ----

TEST(InputFile, ReadsAtAnOffsetAndReportsFailingSteps) {
  TempFolder temp;
  fs::path path = temp.path() / "game.exe";
  const std::vector<uint8_t> bytes = pattern(1000, 5);
  ASSERT_TRUE(writeFileBytes(path, bytes));

  InputFile file;
  ASSERT_TRUE(openInput(path.c_str(), file));
  EXPECT_EQ(inputLength(file), 1000);
  uint8_t read[8] = {};
  // Four bytes are left between offset 996 and the end at 1000, so a request for eight comes back
  // short. inputLength left the position at the end, which does not matter, as readAt seeks first.
  EXPECT_EQ(readAt(file, 996, read, sizeof read), 4u);
  EXPECT_TRUE(std::equal(read, read + 4, bytes.begin() + 996));
  closeInput(file);

  InputFile refused;
  // A plan made on the spot will do here, since the open fails and the file is not read
  // afterwards.
  EXPECT_FALSE(openInput(path.c_str(), refused, FaultPlan{FileStep::Open, false}));

  // Named rather than made in the call: the file keeps a pointer to the plan, and the reads below
  // still look at it.
  const FaultPlan readFails{FileStep::Read, false};
  InputFile failing;
  ASSERT_TRUE(openInput(path.c_str(), failing, readFails));
  bool failed = false;
  EXPECT_EQ(readSome(failing, read, sizeof read, failed), 0u);
  EXPECT_TRUE(failed);
  // readAt has no way to tell a failure from the end of the file; both come back as a short count,
  // here 0.
  EXPECT_EQ(readAt(failing, 0, read, sizeof read), 0u);
  closeInput(failing);
}

}  // namespace
}  // namespace torvane
#endif
