// Reading files and writing new ones, through binary-mode stdio on every
// platform, and the choice of how the stats file is written.
#include "platform/files.h"
#include "platform/memory.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/windows_paths.h"
#endif

namespace torvane {

void prepareStandardOutput() {
#ifdef _WIN32
  // In text mode the Windows runtime writes each "\n" as "\r\n"; binary mode passes the bytes
  // through unchanged.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

#ifndef _WIN32
std::string pathForDisplay(const char* path) { return path; }
#endif

namespace {

// `mode` is "rb" or "wb".
std::FILE* openStream(const char* path, const char* mode) {
#ifdef _WIN32
  // Only the first letter of `mode` counts here: anything that does not start with 'r' opens for
  // writing and empties an existing file.
  return _wfopen(systemPath(path).c_str(), mode[0] == 'r' ? L"rb" : L"wb");
#else
  return std::fopen(path, mode);
#endif
}

// Takes a 64-bit offset on every platform; plain fseek takes a long, which has 32 bits on Windows
// and could not reach past 2 GB.
bool seekTo(std::FILE* stream, int64_t offset, int origin) {
#ifdef _WIN32
  return _fseeki64(stream, offset, origin) == 0;
#else
  return fseeko(stream, static_cast<off_t>(offset), origin) == 0;
#endif
}

// The position in bytes, or a negative number when it cannot be told.
int64_t tell(std::FILE* stream) {
#ifdef _WIN32
  return _ftelli64(stream);
#else
  return static_cast<int64_t>(ftello(stream));
#endif
}

}  // namespace

// `file` keeps a pointer to `faults`, not a copy, so the plan must outlive every later read
// through the file.
bool openInput(const char* path, InputFile& file, const FaultPlan& faults) {
  file.faults = &faults;
  file.stream = faults.failing == FileStep::Open ? nullptr : openStream(path, "rb");
  return file.stream != nullptr;
}

// Measures by seeking, which leaves the position at the end: call rewindInput before reading on
// with readSome. readAt needs no rewind, as it seeks for itself.
std::optional<int64_t> inputLength(InputFile& file) {
  if (!seekTo(file.stream, 0, SEEK_END)) return std::nullopt;
  int64_t length = tell(file.stream);
  if (length < 0) return std::nullopt;
  return length;
}

// Returns the bytes read. A failed seek, a failed read and the end of the file all show only as a
// short count, so callers compare it with `size`.
size_t readAt(InputFile& file, int64_t offset, void* buffer, size_t size) {
  if (!seekTo(file.stream, offset, SEEK_SET)) return 0;
  bool failed = false;
  return readSome(file, buffer, size, failed);
}

bool rewindInput(InputFile& file) { return seekTo(file.stream, 0, SEEK_SET); }

// Reads on from the current position. `failed` is only ever set, not cleared, so the caller starts
// it at false and may check it once after several reads.
size_t readSome(InputFile& file, void* buffer, size_t size, bool& failed) {
  if (file.faults->failing == FileStep::Read) {
    failed = true;
    return 0;
  }
  size_t count = std::fread(buffer, 1, size, file.stream);
  // A short count alone may just be the end of the file; ferror tells a real error from it.
  if (count < size && std::ferror(file.stream)) failed = true;
  return count;
}

void closeInput(InputFile& file) {
  if (file.stream != nullptr) std::fclose(file.stream);
  // With the stream cleared, a second close does nothing.
  file.stream = nullptr;
}

bool createOutput(const char* path, OutputFile& file, const FaultPlan& faults) {
  file.faults = &faults;
  file.failed = false;
  file.stream = faults.failing == FileStep::Open ? nullptr : openStream(path, "wb");
  return file.stream != nullptr;
}

// A failure sticks: once one write falls short, later ones return false without touching the
// stream, and closeOutput reports it again.
bool writeAll(OutputFile& file, std::span<const uint8_t> bytes) {
  if (file.failed) return false;
  size_t wanted = bytes.size();
  if (file.faults->failing == FileStep::Write)
    wanted = file.faults->shortWrite ? bytes.size() / 2 : 0;
  // The short-write fault really writes the first half, 5000 bytes of 10000, so the count below
  // differs as it would on a full disk. Nothing is passed to fwrite for zero bytes, since an empty
  // span may have a null pointer.
  size_t written = wanted == 0 ? 0 : std::fwrite(bytes.data(), 1, wanted, file.stream);
  if (written != bytes.size()) file.failed = true;
  return !file.failed;
}

bool closeOutput(OutputFile& file) {
  if (file.stream == nullptr) return false;
  // The real flush and close come first in each condition, so an injected fault changes only the
  // report: the bytes still go out and the stream is still released.
  bool flushed = std::fflush(file.stream) == 0 && file.faults->failing != FileStep::Flush;
  bool closed = std::fclose(file.stream) == 0 && file.faults->failing != FileStep::Close;
  file.stream = nullptr;
  return !file.failed && flushed && closed;
}

WholeFileWrite writeFileDirectly(const char* path, std::span<const uint8_t> bytes,
                                 const FaultPlan& faults) {
  OutputFile file;
  if (!createOutput(path, file, faults)) return WholeFileWrite::NotCreated;
  bool written = writeAll(file, bytes);
  // The close flushes the last buffered block: only its success makes the
  // file whole.
  bool closed = closeOutput(file);
  return written && closed ? WholeFileWrite::Written : WholeFileWrite::NotWritten;
}

WholeFileWrite writeWholeFile(const char* path, std::span<const uint8_t> bytes,
                              const FaultPlan& faults) {
  // No file can be made at an empty path.
  if (faults.failing == FileStep::Open || path[0] == '\0') return WholeFileWrite::NotCreated;
  FileReplacement replacement;
  switch (kindOfPath(path)) {
    case PathKind::RegularFile:
      // A false here means the target has not been given any new content yet, hence NotCreated;
      // failures after this point are NotWritten.
      if (!prepareReplacement(path, replacement, faults, Durability::Cached))
        return WholeFileWrite::NotCreated;
      break;
    case PathKind::Nothing:
      if (!prepareCreation(path, replacement, faults)) return WholeFileWrite::NotCreated;
      break;
    case PathKind::Other:
      // A device or a pipe takes the bytes as they come; anything else the
      // direct way refuses as it would.
      return writeFileDirectly(path, bytes, faults);
  }
  return commitReplacement(replacement, bytes) ? WholeFileWrite::Written
                                               : WholeFileWrite::NotWritten;
}

// Sets aside room for `length` bytes of old content but copies none. When memory runs out, the
// size asked for is left in `replacement.unallocated` for the caller to report.
bool keepOldContent(FileReplacement& replacement, size_t length, OldContent& old) {
  if (replacement.faults->failing == FileStep::Read) return false;
  old.bytes = replacement.faults->unallocated == RunBuffer::OldContent ? nullptr
                                                                        : allocateLargeBuffer(length);
  // An empty file needs no buffer, so a null one is an error only for a length above zero.
  if (!old.bytes && length > 0) {
    replacement.unallocated = length;
    return false;
  }
  old.length = length;
  return true;
}

bool targetUnchanged(FileReplacement& replacement) {
  const FileLock* lock = replacement.lock;
  if (lock == nullptr || !lock->identity.known) return true;
  replacement.changedUnderneath = !unchangedSince(replacement.targetPath.c_str(), lock->identity);
  return !replacement.changedUnderneath;
}

namespace {

// A replacement before its prepare: nothing open, nothing held.
FileReplacement newReplacement(const FaultPlan& faults, Durability durability) {
  FileReplacement replacement;
  replacement.durability = durability;
  replacement.faults = &faults;
  return replacement;
}

}  // namespace

bool prepareReplacement(const char* path, FileReplacement& replacement, const FaultPlan& faults,
                        Durability durability) {
  // Starting afresh drops whatever an earlier use left in `replacement`, so one object can serve
  // several attempts.
  replacement = newReplacement(faults, durability);
  return faults.failing != FileStep::Open && openForReplacement(path, replacement);
}

bool prepareCreation(const char* path, FileReplacement& replacement, const FaultPlan& faults) {
  replacement = newReplacement(faults, Durability::Cached);
  // Must follow the reset above, which would wipe the path.
  replacement.targetPath = path;
  return faults.failing != FileStep::CreateTemp && openTempForCreation(replacement);
}

}  // namespace torvane
