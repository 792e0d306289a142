// Replacing and creating files safely on Windows: the new content goes to a
// temporary file beside the target (and reaches the disk, where the
// replacement is to be durable) and only then is moved over the target, so a
// failure at any step leaves the old file. Paths go to the system as typed,
// through the 8-bit (A) calls.
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"

namespace torvane {

namespace {

// FileReplacement's "no handle", -1, is INVALID_HANDLE_VALUE.
HANDLE handleOf(intptr_t stored) { return reinterpret_cast<HANDLE>(stored); }
intptr_t storedHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// Attributes the new file carries over from the one it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr int kTempNameAttempts = 100;

// Everything up to and including the last separator; empty for a bare name.
std::string folderPrefixOf(const std::string& path) {
  size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The path of the open file with symbolic links followed, so that the link
// stays and the file it points to is replaced. Where the system cannot tell,
// the path as typed.
std::string finalPathOf(HANDLE file, const char* typed) {
  char resolved[MAX_PATH * 4];
  DWORD length = GetFinalPathNameByHandleA(file, resolved, sizeof resolved,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= sizeof resolved) return typed;
  std::string path(resolved, length);
  // "\\?\C:\..." names a local file, "\\?\UNC\server\..." a shared one.
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

bool seekToStart(HANDLE file) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

// Writes all of `bytes` from the start of the file, through partial writes.
bool writeFully(HANDLE file, std::span<const uint8_t> bytes) {
  if (!seekToStart(file)) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD count = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &count, nullptr) || count == 0) return false;
    done += count;
  }
  return true;
}

bool writeWithFaults(HANDLE file, std::span<const uint8_t> bytes, const FaultPlan& faults) {
  if (faults.failing != FileStep::Write) return writeFully(file, bytes);
  if (faults.shortWrite) writeFully(file, bytes.first(bytes.size() / 2));
  return false;
}

bool readFully(HANDLE file, std::vector<uint8_t>& bytes) {
  if (!seekToStart(file)) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD count = 0;
    if (!ReadFile(file, bytes.data() + done, chunk, &count, nullptr) || count == 0) return false;
    done += count;
  }
  return true;
}

bool endAt(HANDLE file, size_t length) {
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(length);
  return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

bool flushToDisk(HANDLE file, const FaultPlan& faults) {
  return faults.failing != FileStep::Flush && FlushFileBuffers(file);
}

bool closeWithFaults(HANDLE file, const FaultPlan& faults) {
  return CloseHandle(file) && faults.failing != FileStep::Close;
}

// Puts the old content back after a failed write in place: the best that can
// be done once the only copy has been touched.
void restoreInPlace(const std::string& path, const std::vector<uint8_t>& previous) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  if (writeFully(file, previous) && endAt(file, previous.size())) FlushFileBuffers(file);
  CloseHandle(file);
}

bool commitInPlace(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  const FaultPlan& faults = *replacement.faults;
  HANDLE file = handleOf(replacement.handle);
  replacement.handle = -1;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || faults.failing == FileStep::Read) {
    CloseHandle(file);
    return false;
  }
  std::vector<uint8_t> previous(static_cast<size_t>(size.QuadPart));
  if (!readFully(file, previous)) {
    CloseHandle(file);
    return false;
  }
  bool written = writeWithFaults(file, bytes, faults) &&
                 (previous.size() <= bytes.size() || endAt(file, bytes.size())) &&
                 (replacement.durability == Durability::Cached || flushToDisk(file, faults));
  bool closed = closeWithFaults(file, faults);
  if (written && closed) return true;
  restoreInPlace(replacement.targetPath, previous);
  return false;
}

// A new temporary file in the folder of `targetPath`, or INVALID_HANDLE_VALUE
// with the system's error in `error`.
HANDLE createTempBeside(const std::string& targetPath, DWORD attributes, std::string& temp,
                        DWORD& error) {
  std::string prefix = folderPrefixOf(targetPath) + ".torvane-" +
                       std::to_string(GetCurrentProcessId()) + "-";
  error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    temp = prefix + std::to_string(attempt) + ".tmp";
    HANDLE created =
        CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (created != INVALID_HANDLE_VALUE) return created;
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  temp.clear();
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool prepareReplacement(const char* path, FileReplacement& replacement, const FaultPlan& faults,
                        Durability durability) {
  replacement = FileReplacement{};
  replacement.faults = &faults;
  replacement.durability = durability;
  if (faults.failing == FileStep::Open) return false;

  // Opening the target itself is what refuses a file that may not be
  // written; a running game holds its executable open and refuses this too.
  // Root under Wine may open a read-only file, Windows never: the attribute
  // decides alike on both.
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  bool writable =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
      !(information.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
  if (!writable || faults.failing == FileStep::CreateTemp) {
    CloseHandle(file);
    return false;
  }
  replacement.targetPath = finalPathOf(file, path);
  DWORD kept = information.dwFileAttributes & kKeptAttributes;

  DWORD error = 0;
  HANDLE created = createTempBeside(replacement.targetPath,
                                    kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL,
                                    replacement.tempPath, error);
  if (created != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    replacement.handle = storedHandle(created);
    return true;
  }
  // A folder that refuses new files still lets a writable file be written.
  if (error == ERROR_ACCESS_DENIED) {
    replacement.handle = storedHandle(file);
    return true;
  }
  CloseHandle(file);
  return false;
}

bool commitReplacement(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  if (replacement.handle == -1) return false;
  if (replacement.tempPath.empty()) return commitInPlace(replacement, bytes);

  const FaultPlan& faults = *replacement.faults;
  HANDLE file = handleOf(replacement.handle);
  replacement.handle = -1;
  const bool durable = replacement.durability == Durability::FlushedToDisk;
  bool written = writeWithFaults(file, bytes, faults) && (!durable || flushToDisk(file, faults));
  bool closed = closeWithFaults(file, faults);
  // One call that replaces an existing file (and, durable, returns once that
  // is on disk).
  bool moved = false;
  bool moveRefused = false;
  if (written && closed && faults.failing != FileStep::Rename) {
    moved = MoveFileExA(replacement.tempPath.c_str(), replacement.targetPath.c_str(),
                        MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0));
    // A file that may be written but not replaced (its access list refuses
    // deleting it) is written in place.
    moveRefused = !moved && GetLastError() == ERROR_ACCESS_DENIED;
  }
  if (!moved) DeleteFileA(replacement.tempPath.c_str());
  replacement.tempPath.clear();
  if (moved || !moveRefused) return moved;
  HANDLE target = CreateFileA(replacement.targetPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (target == INVALID_HANDLE_VALUE) return false;
  replacement.handle = storedHandle(target);
  return commitInPlace(replacement, bytes);
}

void abandonReplacement(FileReplacement& replacement) {
  if (replacement.handle != -1) CloseHandle(handleOf(replacement.handle));
  replacement.handle = -1;
  if (!replacement.tempPath.empty()) DeleteFileA(replacement.tempPath.c_str());
  replacement.tempPath.clear();
}

namespace {

// Opened for no access at all, only to be looked at, whoever holds it open.
HANDLE openToLookAt(const char* path) {
  return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The volume and index that tell one file from every other, or false.
bool identityOf(const char* path, BY_HANDLE_FILE_INFORMATION& information) {
  HANDLE file = openToLookAt(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  return known;
}

}  // namespace

bool sameFile(const char* first, const char* second) {
  BY_HANDLE_FILE_INFORMATION a, b;
  return identityOf(first, a) && identityOf(second, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool prepareCreation(const char* path, FileReplacement& replacement, const FaultPlan& faults) {
  replacement = FileReplacement{};
  replacement.faults = &faults;
  replacement.durability = Durability::Cached;
  replacement.targetPath = path;
  if (faults.failing == FileStep::CreateTemp) return false;
  DWORD error = 0;
  HANDLE created =
      createTempBeside(replacement.targetPath, FILE_ATTRIBUTE_NORMAL, replacement.tempPath, error);
  if (created == INVALID_HANDLE_VALUE) return false;
  replacement.handle = storedHandle(created);
  return true;
}

PathKind kindOfPath(const char* path) {
  HANDLE existing = openToLookAt(path);
  if (existing == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND ? PathKind::Nothing : PathKind::Other;
  bool onDisk = GetFileType(existing) == FILE_TYPE_DISK;  // not a device such as NUL
  CloseHandle(existing);
  return onDisk ? PathKind::RegularFile : PathKind::Other;
}

}  // namespace torvane
#endif
