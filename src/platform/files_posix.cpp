// Replacing and creating files safely on POSIX systems: the new content goes
// to a temporary file beside the target (and reaches the disk, where the
// replacement is to be durable) and only then is renamed over the target, so
// a failure at any step leaves the old file.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "platform/files.h"
#include "platform/signals.h"

namespace torvane {

namespace {

constexpr const char* kTempName = ".torvane-XXXXXX";

// The file a path names, symbolic links followed, so that the link stays and
// the file it points to is replaced.
bool resolveTarget(const char* path, std::string& target) {
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return false;
  target = resolved;
  std::free(resolved);
  return true;
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

FileIdentity identityOf(const struct stat& status) {
  FileIdentity identity;
  identity.known = true;
  identity.device = static_cast<uint64_t>(status.st_dev);
  identity.file = static_cast<uint64_t>(status.st_ino);
  identity.size = static_cast<int64_t>(status.st_size);
  identity.modified =
      static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return identity;
}

// flock, not a byte-range lock: it needs no write access, and a second open of
// the file within one process cannot drop it, as closing any descriptor drops
// that process's fcntl locks.
int lockExclusively(int fd) {
  int result;
  while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return result;
}

// Writes `bytes` at `offset`, through partial writes and interrupts, and
// returns how many were written: all of them unless a write failed (a full
// disk, or a file-size limit, which cuts a write short before it fails).
size_t writeFully(int fd, std::span<const uint8_t> bytes, int64_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = pwrite(fd, bytes.data() + done, bytes.size() - done,
                           static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<size_t>(count);
  }
  return done;
}

// Writes `bytes` from the start of the file; `extent` tells how far the
// writing reached, also when it failed.
bool writeWithFaults(int fd, std::span<const uint8_t> bytes, const FaultPlan& faults,
                     size_t& extent) {
  if (faults.signalWhileWriting != 0) std::raise(faults.signalWhileWriting);
  extent = 0;
  if (faults.failing != FileStep::Write) {
    extent = writeFully(fd, bytes, 0);
    return extent == bytes.size();
  }
  if (faults.shortWrite) extent = writeFully(fd, bytes.first(bytes.size() / 2), 0);
  return false;
}

bool readFully(int fd, std::span<uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

bool flushToDisk(int fd, const FaultPlan& faults) {
  if (faults.failing == FileStep::Flush) return false;
  while (fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// close() may not be retried after EINTR on Linux: the descriptor is gone.
bool closeWithFaults(int fd, const FaultPlan& faults) {
  bool closed = close(fd) == 0 || errno == EINTR;
  return closed && faults.failing != FileStep::Close;
}

// Makes the rename itself durable. Some file systems refuse fsync on a folder;
// the file is in place by then, so that is no failure of the save.
void flushFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Puts the old content back after a failed write in place: the best that can
// be done once the only copy has been touched. Only what the writing reached
// (and what a shorter new content cut off) is written back, so that a
// file-size limit that stopped the writing does not stop the restoring too.
void restoreInPlace(const std::string& path, std::span<const uint8_t> previous,
                    size_t newLength, size_t extent) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  std::span<const uint8_t> reached = previous.first(std::min(extent, previous.size()));
  bool restored = writeFully(fd, reached, 0) == reached.size();
  if (restored && newLength < previous.size()) {
    std::span<const uint8_t> cutOff = previous.subspan(newLength);
    restored = writeFully(fd, cutOff, static_cast<int64_t>(newLength)) == cutOff.size();
  }
  if (restored && ftruncate(fd, static_cast<off_t>(previous.size())) == 0) fsync(fd);
  close(fd);
}

bool commitInPlace(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  const FaultPlan& faults = *replacement.faults;
  int fd = static_cast<int>(replacement.handle);
  replacement.handle = -1;
  struct stat status;
  OldContent old;
  if (fstat(fd, &status) != 0 ||
      !keepOldContent(replacement, static_cast<size_t>(status.st_size), old) ||
      !readFully(fd, old.span())) {
    close(fd);
    return false;
  }
  std::span<const uint8_t> previous = old.span();
  size_t extent = 0;
  bool written =
      writeWithFaults(fd, bytes, faults, extent) &&
      (previous.size() <= bytes.size() || ftruncate(fd, static_cast<off_t>(bytes.size())) == 0);
  // A write by anyone but root clears the set-id bits; the owner may set them
  // again. Others cannot, and the file is theirs to keep as the system left it.
  if (written && (status.st_mode & 06000) != 0) fchmod(fd, status.st_mode & 07777);
  written = written && (replacement.durability == Durability::Cached || flushToDisk(fd, faults));
  bool closed = closeWithFaults(fd, faults);
  if (written && closed) return true;
  restoreInPlace(replacement.targetPath, previous, bytes.size(), extent);
  return false;
}

}  // namespace

bool openForReplacement(const char* path, FileReplacement& replacement) {
  const FaultPlan& faults = *replacement.faults;
  if (!resolveTarget(path, replacement.targetPath)) return false;

  // Opening the target itself, not only its folder, is what refuses a
  // read-only file; O_NONBLOCK keeps a FIFO from hanging the run.
  int target = open(replacement.targetPath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (target < 0) return false;
  // A file without any write permission is read-only for every user: root,
  // whom the open lets through, is refused too, as Windows refuses everyone
  // a file marked read-only.
  struct stat status;
  if (fstat(target, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & 0222) == 0) {
    close(target);
    return false;
  }
  int flags = fcntl(target, F_GETFL);
  if (flags < 0 || fcntl(target, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(target);
    return false;
  }

  std::string temp = folderOf(replacement.targetPath) + "/" + kTempName;
  // From here to the end of the commit the folder holds a temporary file, or
  // the target is being written in place.
  replacement.heldSignals = holdTerminationSignals();
  int fd = -1;
  if (faults.failing != FileStep::CreateTemp) fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    // A folder that refuses new files still lets a writable file be written.
    bool refused = faults.failing != FileStep::CreateTemp && (errno == EACCES || errno == EPERM);
    if (!refused) {
      close(target);
      abandonReplacement(replacement);
      return false;
    }
    replacement.handle = target;
    return true;
  }
  close(target);
  replacement.tempPath = temp;
  replacement.handle = fd;

  // The owner can be kept only by root (or within the user's groups); the
  // permission bits always, once the content is written.
  bool otherOwner = status.st_uid != geteuid() || status.st_gid != getegid();
  if (otherOwner && fchown(fd, status.st_uid, status.st_gid) != 0) {
    // Not permitted to this user: the new file is the user's own.
  }
  replacement.permissions = static_cast<int>(status.st_mode & 07777);
  return true;
}

namespace {

// The new file, locked before it takes the target's place, so that the run's
// lock passes to it with no moment in which another run could take the path.
// -1 when the run holds no lock, or the new file cannot be locked.
int lockSuccessor(const FileReplacement& replacement) {
  if (replacement.lock == nullptr || !replacement.lock->held()) return -1;
  int fd = open(replacement.tempPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0 && lockExclusively(fd) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// After a save the lock's identity is that of the file saved, so that a later
// save in the run checks against what this one wrote.
void takeOver(FileLock* lock, int successor, const std::string& target) {
  if (lock == nullptr) return;
  if (successor >= 0) {
    releaseFileLock(*lock);
    lock->handle = successor;
  }
  lock->identity = identityOfPath(target.c_str());
}

// Writes the new content into the temporary file and closes it. The mode is
// set after the last write, which would clear set-id bits, and before the
// flush, so that it reaches the disk with the content.
bool writeTemp(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  const FaultPlan& faults = *replacement.faults;
  int fd = static_cast<int>(replacement.handle);
  replacement.handle = -1;
  const bool durable = replacement.durability == Durability::FlushedToDisk;
  size_t extent = 0;
  bool written = writeWithFaults(fd, bytes, faults, extent) &&
                 (replacement.permissions < 0 ||
                  fchmod(fd, static_cast<mode_t>(replacement.permissions)) == 0) &&
                 (!durable || flushToDisk(fd, faults));
  bool closed = closeWithFaults(fd, faults);
  if (written && closed) return true;
  unlink(replacement.tempPath.c_str());
  replacement.tempPath.clear();
  return false;
}

// Puts the written temporary file in the target's place, once the target is
// found to be the file the run read.
bool moveTemp(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  const FaultPlan& faults = *replacement.faults;
  bool renamed = false;
  bool renameRefused = false;
  int successor = -1;
  if (faults.failing != FileStep::Rename) {
    successor = lockSuccessor(replacement);
    if (targetUnchanged(replacement)) {
      renamed = rename(replacement.tempPath.c_str(), replacement.targetPath.c_str()) == 0;
      // A folder with the sticky bit lets only a file's owner replace it, even
      // where others may write it: then it is written in place.
      renameRefused = !renamed && (errno == EPERM || errno == EACCES);
    }
  }
  if (!renamed) {
    if (successor >= 0) close(successor);
    unlink(replacement.tempPath.c_str());
    replacement.tempPath.clear();
    if (!renameRefused) return false;
    int target = open(replacement.targetPath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (target < 0) return false;
    replacement.handle = target;
    bool committed = commitInPlace(replacement, bytes);
    if (committed) takeOver(replacement.lock, -1, replacement.targetPath);
    return committed;
  }
  replacement.tempPath.clear();
  takeOver(replacement.lock, successor, replacement.targetPath);
  if (replacement.durability == Durability::FlushedToDisk)
    flushFolder(folderOf(replacement.targetPath));
  return true;
}

bool commitHeld(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  if (replacement.staged) {
    replacement.staged = false;
    return moveTemp(replacement, bytes);
  }
  if (replacement.handle < 0) return false;
  if (replacement.tempPath.empty()) {
    if (!targetUnchanged(replacement)) {
      close(static_cast<int>(replacement.handle));
      replacement.handle = -1;
      return false;
    }
    bool committed = commitInPlace(replacement, bytes);
    if (committed) takeOver(replacement.lock, -1, replacement.targetPath);
    return committed;
  }
  return writeTemp(replacement, bytes) && moveTemp(replacement, bytes);
}

}  // namespace

bool commitReplacement(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  bool committed = commitHeld(replacement, bytes);
  releaseTerminationSignals(replacement.heldSignals);
  replacement.heldSignals = 0;
  return committed;
}

bool stageReplacement(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  if (replacement.staged) return true;
  if (replacement.handle < 0) return false;
  if (replacement.tempPath.empty()) return true;  // in place: the commit writes
  if (!writeTemp(replacement, bytes)) return false;
  replacement.staged = true;
  return true;
}

void abandonReplacement(FileReplacement& replacement) {
  replacement.staged = false;
  if (replacement.handle >= 0) close(static_cast<int>(replacement.handle));
  replacement.handle = -1;
  if (!replacement.tempPath.empty()) unlink(replacement.tempPath.c_str());
  replacement.tempPath.clear();
  releaseTerminationSignals(replacement.heldSignals);
  replacement.heldSignals = 0;
}

bool openTempForCreation(FileReplacement& replacement) {
  std::string temp = folderOf(replacement.targetPath) + "/" + kTempName;
  replacement.heldSignals = holdTerminationSignals();
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    abandonReplacement(replacement);
    return false;
  }
  replacement.tempPath = temp;
  replacement.handle = fd;
  // The temporary file is the user's alone until written; the new file gets
  // the bits any newly created file gets.
  mode_t mask = umask(0);
  umask(mask);
  replacement.permissions = static_cast<int>(0666 & ~mask);
  return true;
}

PathKind kindOfPath(const char* path) {
  struct stat status;
  if (stat(path, &status) == 0)
    return S_ISREG(status.st_mode) ? PathKind::RegularFile : PathKind::Other;
  // Nothing there at all. A symbolic link that points nowhere is another kind
  // of file: it is written through directly, which creates the file it names.
  if (errno == ENOENT && lstat(path, &status) != 0) return PathKind::Nothing;
  return PathKind::Other;
}

LockAttempt tryLockFile(const char* path, FileLock& lock) {
  releaseFileLock(lock);
  lock.identity = {};
  // Each time the path names another file than the one locked, a run that
  // held the lock has saved meanwhile; after a few such, wait and try again.
  constexpr int kTries = 8;
  for (int tries = 0; tries < kTries; ++tries) {
    // O_NONBLOCK keeps a FIFO from hanging the run; nothing is read here.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return LockAttempt::Unlockable;
    struct stat locked;
    if (fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
      close(fd);
      return LockAttempt::Unlockable;
    }
    if (lockExclusively(fd) != 0) {
      bool busy = errno == EWOULDBLOCK || errno == EAGAIN;
      close(fd);
      if (busy) return LockAttempt::Busy;
      // A file system that keeps no locks (ENOLCK, EOPNOTSUPP): the check
      // before the save is all that guards the file there.
      lock.identity = identityOf(locked);
      return LockAttempt::Unlockable;
    }
    struct stat named;
    if (stat(path, &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      lock.handle = fd;
      lock.identity = identityOf(named);
      return LockAttempt::Locked;
    }
    close(fd);
  }
  return LockAttempt::Busy;
}

void releaseFileLock(FileLock& lock) {
  // The only descriptor of its open file: closing it ends the lock.
  if (lock.held()) close(static_cast<int>(lock.handle));
  lock.handle = -1;
}

void pauseBeforeRetry() {
  struct timespec pause = {0, 20 * 1000 * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

FileIdentity identityOfPath(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 ? identityOf(status) : FileIdentity{};
}

bool unchangedSince(const char* path, const FileIdentity& read) {
  return read.known && identityOfPath(path) == read;
}

bool sameFile(const char* first, const char* second) {
  struct stat a, b;
  return stat(first, &a) == 0 && stat(second, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace torvane
#endif
