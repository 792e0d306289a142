// The file operations of the tool, the only code that touches the file system.
// Everything is binary: no platform translates line ends or stops at Ctrl-Z;
// the stats file's CR LF handling is done by the tool itself. Paths are UTF-8
// and passed to the system as typed (on Windows through the UTF-16 calls).
//
// Every step can be made to fail by a FaultPlan, the test seam that proves a
// failure at any step leaves the user's files intact; so can the allocation of
// each large buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace torvane {

// Makes standard output pass bytes through unchanged (on Windows it would
// otherwise turn every LF into CR LF), so the console shows the same bytes on
// every platform. Called once, before anything is printed.
void prepareStandardOutput();

// The path as a message shows it. Paths are UTF-8 within the tool; on Windows
// a console gets the path in its output code page (a character it cannot show
// becomes '?'), and anything else, such as a file the output is sent to, gets
// UTF-8. Elsewhere the path's bytes are shown as they are.
std::string pathForDisplay(const char* path);

enum class FileStep : uint8_t {
  None,
  Open,  // opening an existing file, for reading or writing
  Read,
  Write,
  Flush,  // flushing written data to the disk
  Close,
  Rename,      // putting the new file in the old one's place
  CreateTemp,  // creating the temporary file beside the target; fails as a
               // full disk would, so no writing in place is tried instead
};

// The large buffers of a run, each of which a plan can make unobtainable, as
// when memory runs out.
enum class RunBuffer : uint8_t {
  None,
  Image,
  ItemDescriptions,
  ShopDescriptions,
  StatsText,   // the stats file that make renders
  OldContent,  // the copy of a file written in place, kept to put it back
};

struct FaultPlan {
  FileStep failing = FileStep::None;  // this step reports failure
  bool shortWrite = false;            // with failing == Write: write half, then fail
  RunBuffer unallocated = RunBuffer::None;  // this buffer's allocation fails
  int signalWhileWriting = 0;  // a signal raised just before the new content is written
  // Of several files saved together, only the one of this number (1 on, in
  // the order they are saved) meets the faults above; 0: every file does.
  int onlyFileOfSet = 0;
};
inline constexpr FaultPlan kNoFaults{};

// ---- Reading ----

struct InputFile {
  std::FILE* stream = nullptr;
  const FaultPlan* faults = &kNoFaults;
};

bool openInput(const char* path, InputFile& file, const FaultPlan& faults = kNoFaults);
// The file's length, or nothing when it cannot be measured.
std::optional<int64_t> inputLength(InputFile& file);
// Reads up to `size` bytes at `offset` with one read; returns the count read.
size_t readAt(InputFile& file, int64_t offset, void* buffer, size_t size);
// Goes back to the file's first byte; false for a stream that cannot (a pipe).
bool rewindInput(InputFile& file);
// Reads up to `size` bytes at the current position; returns the count read.
// Sets `failed` on a read error (as opposed to the end of the file).
size_t readSome(InputFile& file, void* buffer, size_t size, bool& failed);
void closeInput(InputFile& file);

// ---- Writing a file directly ----

struct OutputFile {
  std::FILE* stream = nullptr;
  const FaultPlan* faults = &kNoFaults;
  bool failed = false;  // sticky: any failed write marks the file
};

// Creates the file or cuts an existing one to length 0.
bool createOutput(const char* path, OutputFile& file, const FaultPlan& faults = kNoFaults);
// Writes all of `bytes`; on failure marks the file failed and returns false.
bool writeAll(OutputFile& file, std::span<const uint8_t> bytes);
// Closes the file; false when any write or the close itself failed.
bool closeOutput(OutputFile& file);

// ---- One run at a time on one file ----

// What tells one state of a file from another: which file it is (device and
// inode, or volume and file index), its size and its last modification (in
// the system's own units). Two runs, or another program, that write a file
// between another run's read and its save change one of these.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t file = 0;
  int64_t size = 0;
  int64_t modified = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A run's exclusive hold on a file it will replace, a lock of the system's
// own on the open file, never a file beside it: it ends with the process,
// however that ends, so a crashed run leaves nothing that blocks the next.
// Readers take no lock and are never held up by one. The lock is held from
// before the file is read to the end of the run: a replacement committed
// with it hands it over to the new file as that takes the old one's place.
struct FileLock {
  intptr_t handle = -1;   // open on the locked file; -1: not held
  FileIdentity identity;  // the file as it was when locked, or as last saved
  bool held() const { return handle != -1; }
};

enum class LockAttempt : uint8_t {
  Locked,
  Busy,        // another run holds the file: try again later
  Unlockable,  // no file to lock (the read then says why), or the file
               // system keeps no locks; `identity` is filled where known
};

// One try, without waiting. Once locked, the path is checked to still name
// the file locked (a run that held the lock before may have put a new file
// in its place); if it does not, the new file is tried instead.
LockAttempt tryLockFile(const char* path, FileLock& lock);
// Lets the file go. Ending the process does the same.
void releaseFileLock(FileLock& lock);
// A short pause between two tries of a busy lock.
void pauseBeforeRetry();

// The identity of the file at `path` now (symbolic links followed); unknown
// when nothing is there.
FileIdentity identityOfPath(const char* path);
// Whether the file at `path` is still the one whose identity was taken: the
// check that nothing else wrote it between a run's read and its save.
bool unchangedSince(const char* path, const FileIdentity& read);

// ---- Replacing an existing file whole (the executable) ----

// Whether a replacement waits for its bytes to reach the disk before it takes
// the old file's place (the executable), or leaves that to the system (the
// stats file, which the next run can write again).
enum class Durability : uint8_t { FlushedToDisk, Cached };

// A replacement under way: prepared first (may the target be written at all?),
// then committed with the new content, or abandoned.
struct FileReplacement {
  std::string targetPath;  // the file that is replaced (a symbolic link resolved)
  std::string tempPath;    // the new file beside it; empty when writing in place
  intptr_t handle = -1;    // the open temporary file, or the target in place
  Durability durability = Durability::FlushedToDisk;
  const FaultPlan* faults = &kNoFaults;
  int permissions = -1;      // the bits the new file gets once written; -1: as created
  uint32_t heldSignals = 0;  // termination signals held back until the commit ends
  size_t unallocated = 0;    // after a failed commit: the bytes that could not be had
  bool staged = false;       // the temporary file holds the new content, closed
  // The run's lock on the target, when it holds one: the commit checks right
  // before the new file takes the old one's place that the target is still
  // the file of `lock->identity`, and hands the lock over to the new file.
  FileLock* lock = nullptr;
  bool changedUnderneath = false;  // after a failed commit: that check failed
};

// Checks that the file at `path` may be written (it is opened for writing,
// without truncating) and opens a new temporary file in its folder. Where the
// folder refuses a new file but the target itself may be written, falls back
// to writing the target in place. A path that is not a regular file fails.
// On failure nothing has changed on disk.
bool prepareReplacement(const char* path, FileReplacement& replacement,
                        const FaultPlan& faults = kNoFaults,
                        Durability durability = Durability::FlushedToDisk);
// Writes `bytes` whole, flushes them to the disk (where the replacement is to
// be durable) and puts them in the target's place (with a lock, only if the
// target is unchanged since the lock's identity was taken), keeping its
// permission bits (set-user-id and set-group-id included: they are set after
// the last write, which would clear them). On failure the target is as it was and no
// temporary file is left behind. Writing in place keeps the old content in
// memory and writes it back when any step fails; when there is no memory for
// that copy, nothing is written and `unallocated` tells its size.
//
// From the prepare to the end of the commit or the abandon, the signals that
// would end the process are held back (see holdTerminationSignals).
bool commitReplacement(FileReplacement& replacement, std::span<const uint8_t> bytes);
// Drops a prepared replacement, leaving the target unchanged.
void abandonReplacement(FileReplacement& replacement);

// For several files saved together, the commit in two steps, so that every
// new content is whole on the disk before any file takes its place: first
// the temporary file gets `bytes` whole (flushed where durable, its mode set)
// and is closed; then commitReplacement, given the same bytes, only puts it
// in the target's place. A replacement written in place has nothing to do
// here: its write is the commit. On failure the temporary file is removed and
// the target is as it was.
bool stageReplacement(FileReplacement& replacement, std::span<const uint8_t> bytes);

// For the platforms' writes in place: the target's old content, kept in
// memory while it is written, to be put back should the write fail.
struct OldContent {
  std::unique_ptr<uint8_t[]> bytes;
  size_t length = 0;
  std::span<uint8_t> span() const { return {bytes.get(), length}; }
};
// Memory for the `length` bytes of old content, which the platform then reads
// into it. False when the write in place may not begin: reading the old
// content is to fail (the test seam), or there is no memory for it
// (`unallocated` then tells the size).
bool keepOldContent(FileReplacement& replacement, size_t length, OldContent& old);

// For the platforms' commits, right before the new content takes the
// target's place: false, with `changedUnderneath` set, when something else
// wrote the target since the run's lock took its identity.
bool targetUnchanged(FileReplacement& replacement);

// For prepareReplacement, the platform's part: everything after the fault
// seam's refusal to open, into a replacement that holds nothing yet.
bool openForReplacement(const char* path, FileReplacement& replacement);

// For prepareCreation, the platform's part: opens the new temporary file in
// the folder of `replacement.targetPath`. False, with nothing left behind,
// when the folder refuses it.
bool openTempForCreation(FileReplacement& replacement);

// For a path that names nothing yet: opens a new temporary file in the path's
// folder, which commitReplacement then puts at the path (not waiting for the
// disk). The new file gets the permission bits a newly created file gets.
bool prepareCreation(const char* path, FileReplacement& replacement,
                     const FaultPlan& faults = kNoFaults);

// What a path names, as far as writing a file there goes.
enum class PathKind : uint8_t {
  RegularFile,  // an existing file on a disk (symbolic links followed)
  Nothing,      // nothing yet: a file may be created there
  Other,        // a folder, a device, a pipe, a dangling link, or unknown
};
PathKind kindOfPath(const char* path);

// True when both paths name one existing file, whatever the spelling, links
// or hard links that lead to it.
bool sameFile(const char* first, const char* second);

// ---- Writing the stats file: whole or not at all ----

enum class WholeFileWrite : uint8_t {
  Written,
  NotCreated,  // the file may not be written, or its folder is missing: nothing changed
  NotWritten,  // a step of the writing failed; the file is as it was before
};

// Makes `bytes` the whole content of the file at `path`, which may name an
// existing file or nothing yet. A regular file, or a new one, is written
// through a temporary file beside it that takes its place once complete
// (without waiting for the disk): a failure leaves the old file, or none, and
// no temporary file. The replaced file keeps its permission bits; a new one
// gets those a newly created file gets. Anything else the path may name (a
// device, a pipe) is written directly, as writeFileDirectly does.
WholeFileWrite writeWholeFile(const char* path, std::span<const uint8_t> bytes,
                              const FaultPlan& faults = kNoFaults);
// The direct way: creates the file or cuts it to length 0, then writes. A
// failure part-way leaves what was written by then.
WholeFileWrite writeFileDirectly(const char* path, std::span<const uint8_t> bytes,
                                 const FaultPlan& faults = kNoFaults);

}  // namespace torvane
