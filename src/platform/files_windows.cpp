// Replacing and creating files safely on Windows: the new content goes to a
// temporary file beside the target (and reaches the disk, where the
// replacement is to be durable) and only then is moved over the target, so a
// failure at any step leaves the old file. Paths are UTF-8 within the tool and
// go to the system through the wide (W) calls, so any name Windows can hold
// works whatever the system's 8-bit code page.
#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/wide_text.h"
#include "platform/windows_paths.h"

namespace torvane {

namespace {

std::wstring wideFromUtf8(std::string_view text) {
  std::u16string wide = utf16FromUtf8(text);
  return std::wstring(wide.begin(), wide.end());
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::string utf8FromWide(const wchar_t* text) {
  std::wstring_view wide(text);
  return utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}

std::wstring systemPath(const char* path) {
  std::wstring typed = wideFromUtf8(path);
  // Already in the system's own form (\\?\ or a device's \\.\).
  if (startsWith(typed, L"\\\\?\\") || startsWith(typed, L"\\\\.\\")) return typed;
  DWORD needed = GetFullPathNameW(typed.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return typed;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(typed.c_str(), needed, full.data(), nullptr);
  // Within the limit the system's own rules apply as typed (a device name
  // such as NUL stays the device).
  if (length == 0 || length >= needed || length < MAX_PATH) return typed;
  full.resize(length);
  // The full form has every separator a backslash and no "." or ".." left,
  // as \\?\ requires; \\server\share becomes \\?\UNC\server\share.
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string pathForDisplay(const char* path) {
  std::wstring wide = wideFromUtf8(path);
  if (wide.empty()) return {};
  DWORD mode = 0;
  bool onConsole = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  UINT codePage = onConsole ? GetConsoleOutputCP() : CP_UTF8;
  // No look-alike letters: a character the code page lacks shows as '?'.
  DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int length = static_cast<int>(wide.size());
  int needed = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr,
                                   nullptr);
  if (needed == 0 && flags != 0) {
    flags = 0;  // a code page that takes no flags
    needed = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr,
                                 nullptr);
  }
  if (needed <= 0) return path;
  std::string shown(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), length, shown.data(), needed, nullptr,
                      nullptr);
  return shown;
}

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
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  DWORD needed = GetFinalPathNameByHandleW(file, nullptr, 0, kFlags);
  if (needed == 0) return typed;
  std::wstring resolved(needed, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, resolved.data(), needed, kFlags);
  if (length == 0 || length >= needed) return typed;
  resolved.resize(length);
  std::string path = utf8FromWide(resolved.c_str());
  // "\\?\C:\..." names a local file, "\\?\UNC\server\..." a shared one.
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

bool seekToStart(HANDLE file) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

// Moves all of `bytes` from the start of the file through `transfer`
// (ReadFile or WriteFile), in pieces a DWORD can count, through partial ones.
template <typename Byte, typename Transfer>
bool transferFully(HANDLE file, std::span<Byte> bytes, Transfer transfer) {
  if (!seekToStart(file)) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD count = 0;
    if (!transfer(file, bytes.data() + done, chunk, &count, nullptr) || count == 0) return false;
    done += count;
  }
  return true;
}

bool writeFully(HANDLE file, std::span<const uint8_t> bytes) {
  return transferFully(file, bytes, WriteFile);
}

bool writeWithFaults(HANDLE file, std::span<const uint8_t> bytes, const FaultPlan& faults) {
  if (faults.failing != FileStep::Write) return writeFully(file, bytes);
  if (faults.shortWrite) writeFully(file, bytes.first(bytes.size() / 2));
  return false;
}

bool readFully(HANDLE file, std::span<uint8_t> bytes) { return transferFully(file, bytes, ReadFile); }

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
void restoreInPlace(const std::string& path, std::span<const uint8_t> previous) {
  // Shared for reading: the run's own lock holds the file open.
  HANDLE file = CreateFileW(systemPath(path.c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  if (writeFully(file, previous) && endAt(file, previous.size())) FlushFileBuffers(file);
  CloseHandle(file);
}

bool commitInPlace(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  const FaultPlan& faults = *replacement.faults;
  HANDLE file = handleOf(replacement.handle);
  replacement.handle = -1;
  LARGE_INTEGER size{};
  OldContent old;
  if (!GetFileSizeEx(file, &size) ||
      !keepOldContent(replacement, static_cast<size_t>(size.QuadPart), old) ||
      !readFully(file, old.span())) {
    CloseHandle(file);
    return false;
  }
  std::span<const uint8_t> previous = old.span();
  bool written = writeWithFaults(file, bytes, faults) &&
                 (previous.size() <= bytes.size() || endAt(file, bytes.size())) &&
                 (replacement.durability == Durability::Cached || flushToDisk(file, faults));
  bool closed = closeWithFaults(file, faults);
  if (written && closed) return true;
  restoreInPlace(replacement.targetPath, previous);
  return false;
}

// The access control list of a file, and whether it stands alone (protected)
// or also takes the entries its folder passes on.
class AccessList {
 public:
  AccessList() = default;
  AccessList(const AccessList&) = delete;
  AccessList& operator=(const AccessList&) = delete;
  ~AccessList() {
    if (descriptor != nullptr) LocalFree(descriptor);
  }

  PSECURITY_DESCRIPTOR descriptor = nullptr;  // holds `entries`; null: none read
  PACL entries = nullptr;  // null in a descriptor read: everyone may do anything
  bool isProtected = false;
};

// Where the file system keeps no access lists there is nothing to read, and
// nothing is kept.
void readAccessList(HANDLE file, AccessList& access) {
  if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      &access.entries, nullptr, &access.descriptor) != ERROR_SUCCESS) {
    access.descriptor = nullptr;
    access.entries = nullptr;
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(access.descriptor, &control, &revision))
    access.isProtected = (control & SE_DACL_PROTECTED) != 0;
}

// Entry for entry, in order: the order of the entries decides access.
bool sameAccessList(const AccessList& a, const AccessList& b) {
  if (a.isProtected != b.isProtected) return false;
  if (a.entries == nullptr || b.entries == nullptr) return a.entries == b.entries;
  if (a.entries->AceCount != b.entries->AceCount) return false;
  for (DWORD index = 0; index < a.entries->AceCount; ++index) {
    void* first = nullptr;
    void* second = nullptr;
    if (!GetAce(a.entries, index, &first) || !GetAce(b.entries, index, &second)) return false;
    WORD size = static_cast<ACE_HEADER*>(first)->AceSize;
    if (static_cast<ACE_HEADER*>(second)->AceSize != size || std::memcmp(first, second, size) != 0)
      return false;
  }
  return true;
}

// Gives the new file the list of the one it replaces, as the POSIX build
// gives it the permission bits. Most files have only the entries their
// folder passes on, which the new file has already got; an unprotected list
// takes those from the folder again. Wine keeps no access lists: it turns a
// list set on a file into new permission bits, losing the file's own, so
// there the new file is left as created.
bool giveAccessList(HANDLE file, const AccessList& wanted) {
  if (wanted.descriptor == nullptr || runsUnderWine()) return true;
  AccessList given;
  readAccessList(file, given);
  if (given.descriptor != nullptr && sameAccessList(given, wanted)) return true;
  SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION | (wanted.isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                      : UNPROTECTED_DACL_SECURITY_INFORMATION);
  return SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, wanted.entries,
                         nullptr) == ERROR_SUCCESS;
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
    HANDLE created = CreateFileW(systemPath(temp.c_str()).c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC,
                                 0,
                                 nullptr, CREATE_NEW, attributes, nullptr);
    if (created != INVALID_HANDLE_VALUE) return created;
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  temp.clear();
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool openForReplacement(const char* path, FileReplacement& replacement) {
  const FaultPlan& faults = *replacement.faults;

  // Opening the target itself is what refuses a file that may not be
  // written; a running game holds its executable open and refuses this too.
  // Root under Wine may open a read-only file, Windows never: the attribute
  // decides alike on both. Putting a new file in its place takes the right
  // to delete it: a file whose access list grants writing but not that is
  // written in place.
  const std::wstring systemTarget = systemPath(path);
  auto openTarget = [&](DWORD access) {
    return CreateFileW(systemTarget.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE file = openTarget(GENERIC_READ | GENERIC_WRITE | DELETE);
  const bool replaceable = file != INVALID_HANDLE_VALUE;
  if (!replaceable && GetLastError() == ERROR_ACCESS_DENIED)
    file = openTarget(GENERIC_READ | GENERIC_WRITE);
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
  if (!replaceable) {
    replacement.handle = storedHandle(file);
    return true;
  }
  DWORD kept = information.dwFileAttributes & kKeptAttributes;
  AccessList access;
  readAccessList(file, access);

  DWORD error = 0;
  HANDLE created = createTempBeside(replacement.targetPath,
                                    kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL,
                                    replacement.tempPath, error);
  if (created != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    replacement.handle = storedHandle(created);
    if (!giveAccessList(created, access)) {
      abandonReplacement(replacement);
      return false;
    }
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

namespace {

// Writes the target in place once it is found unchanged since `read` was
// taken (the lock's identity before the commit began).
bool commitInPlaceChecked(FileReplacement& replacement, std::span<const uint8_t> bytes,
                          const FileIdentity& read) {
  replacement.changedUnderneath =
      read.known && !unchangedSince(replacement.targetPath.c_str(), read);
  if (replacement.changedUnderneath) {
    CloseHandle(handleOf(replacement.handle));
    replacement.handle = -1;
    return false;
  }
  bool committed = commitInPlace(replacement, bytes);
  if (committed && replacement.lock != nullptr)
    replacement.lock->identity = identityOfPath(replacement.targetPath.c_str());
  return committed;
}

// The new file, locked before it takes the target's place, so that the run's
// lock passes to it. INVALID_HANDLE_VALUE when the run holds no lock, or the
// new file cannot be locked.
HANDLE lockSuccessor(const FileReplacement& replacement) {
  if (replacement.lock == nullptr || !replacement.lock->held()) return INVALID_HANDLE_VALUE;
  FileLock successor;
  if (tryLockFile(replacement.tempPath.c_str(), successor) != LockAttempt::Locked)
    return INVALID_HANDLE_VALUE;
  return handleOf(successor.handle);
}

// Writes the new content into the temporary file and closes it.
bool writeTemp(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  const FaultPlan& faults = *replacement.faults;
  HANDLE file = handleOf(replacement.handle);
  replacement.handle = -1;
  const bool durable = replacement.durability == Durability::FlushedToDisk;
  bool written = writeWithFaults(file, bytes, faults) && (!durable || flushToDisk(file, faults));
  bool closed = closeWithFaults(file, faults);
  if (written && closed) return true;
  DeleteFileW(systemPath(replacement.tempPath.c_str()).c_str());
  replacement.tempPath.clear();
  return false;
}

// Puts the written temporary file in the target's place: one call that
// replaces an existing file (and, durable, returns once that is on disk).
bool moveTemp(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  const FaultPlan& faults = *replacement.faults;
  // The identity the run read, before a hand-over of the lock replaces it.
  const FileIdentity read =
      replacement.lock != nullptr ? replacement.lock->identity : FileIdentity{};
  const bool durable = replacement.durability == Durability::FlushedToDisk;
  bool moved = false;
  bool moveRefused = false;
  bool lockLetGo = false;
  HANDLE successor = INVALID_HANDLE_VALUE;
  if (faults.failing != FileStep::Rename) {
    successor = lockSuccessor(replacement);
    if (targetUnchanged(replacement)) {
      // Windows replaces no file that is open, the run's own lock included:
      // the old file's lock goes just before the move, the new one's stays.
      lockLetGo = replacement.lock != nullptr && replacement.lock->held();
      if (lockLetGo) releaseFileLock(*replacement.lock);
      moved = MoveFileExW(systemPath(replacement.tempPath.c_str()).c_str(),
                          systemPath(replacement.targetPath.c_str()).c_str(),
                          MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0));
      // A file that may be written but not replaced (its access list refuses
      // deleting it, or another program holds it open) is written in place.
      moveRefused = !moved && GetLastError() == ERROR_ACCESS_DENIED;
    }
  }
  if (moved && replacement.lock != nullptr) {
    if (successor != INVALID_HANDLE_VALUE) replacement.lock->handle = storedHandle(successor);
    replacement.lock->identity = identityOfPath(replacement.targetPath.c_str());
  } else if (successor != INVALID_HANDLE_VALUE) {
    CloseHandle(successor);
  }
  if (!moved) DeleteFileW(systemPath(replacement.tempPath.c_str()).c_str());
  replacement.tempPath.clear();
  if (moved || !moveRefused) return moved;
  // The lock let go for the move is taken back before the target is opened
  // for writing, which would turn away the save of another run that took it
  // meanwhile: that run has it now, and this one saves nothing.
  if (lockLetGo && tryLockFile(replacement.targetPath.c_str(), *replacement.lock) !=
                       LockAttempt::Locked) {
    replacement.changedUnderneath = true;
    return false;
  }
  HANDLE target = CreateFileW(systemPath(replacement.targetPath.c_str()).c_str(),
                              GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) return false;
  replacement.handle = storedHandle(target);
  return commitInPlaceChecked(replacement, bytes, read);
}

}  // namespace

bool commitReplacement(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  if (replacement.staged) {
    replacement.staged = false;
    return moveTemp(replacement, bytes);
  }
  if (replacement.handle == -1) return false;
  if (replacement.tempPath.empty()) {
    const FileIdentity read =
        replacement.lock != nullptr ? replacement.lock->identity : FileIdentity{};
    return commitInPlaceChecked(replacement, bytes, read);
  }
  return writeTemp(replacement, bytes) && moveTemp(replacement, bytes);
}

bool stageReplacement(FileReplacement& replacement, std::span<const uint8_t> bytes) {
  if (replacement.staged) return true;
  if (replacement.handle == -1) return false;
  if (replacement.tempPath.empty()) return true;  // in place: the commit writes
  if (!writeTemp(replacement, bytes)) return false;
  replacement.staged = true;
  return true;
}

void abandonReplacement(FileReplacement& replacement) {
  replacement.staged = false;
  if (replacement.handle != -1) CloseHandle(handleOf(replacement.handle));
  replacement.handle = -1;
  if (!replacement.tempPath.empty()) DeleteFileW(systemPath(replacement.tempPath.c_str()).c_str());
  replacement.tempPath.clear();
}

namespace {

// Opened for no access at all, only to be looked at, whoever holds it open.
HANDLE openToLookAt(const char* path) {
  return CreateFileW(systemPath(path).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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

namespace {

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  FileIdentity identity;
  identity.known = true;
  identity.device = information.dwVolumeSerialNumber;
  identity.file = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  identity.size = static_cast<int64_t>((uint64_t{information.nFileSizeHigh} << 32) |
                                       information.nFileSizeLow);
  identity.modified =
      static_cast<int64_t>((uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                           information.ftLastWriteTime.dwLowDateTime);
  return identity;
}

// The byte the lock covers lies far past the end of any executable: Windows
// locks bar reading and writing the bytes they cover, even through the run's
// own other handles, and a lock past the end bars nothing but other locks.
constexpr DWORD kLockOffsetHigh = 0x40000000;

}  // namespace

LockAttempt tryLockFile(const char* path, FileLock& lock) {
  releaseFileLock(lock);
  lock.identity = {};
  // Each time the path names another file than the one locked, a run that
  // held the lock has saved meanwhile; after a few such, wait and try again.
  constexpr int kTries = 8;
  for (int tries = 0; tries < kTries; ++tries) {
    // Shared every way, so that readers, the save's own handles and the move
    // of a new file into the path's place (by whoever holds the lock) pass.
    HANDLE file = CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LockAttempt::Unlockable;
    BY_HANDLE_FILE_INFORMATION locked;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &locked)) {
      CloseHandle(file);
      return LockAttempt::Unlockable;
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      bool busy = GetLastError() == ERROR_LOCK_VIOLATION;
      CloseHandle(file);
      if (busy) return LockAttempt::Busy;
      lock.identity = identityOf(locked);
      return LockAttempt::Unlockable;
    }
    FileIdentity named = identityOfPath(path);
    FileIdentity held = identityOf(locked);
    if (named.known && named.device == held.device && named.file == held.file) {
      lock.handle = storedHandle(file);
      lock.identity = named;
      return LockAttempt::Locked;
    }
    CloseHandle(file);
  }
  return LockAttempt::Busy;
}

void releaseFileLock(FileLock& lock) {
  // Closing the handle ends its locks.
  if (lock.held()) CloseHandle(handleOf(lock.handle));
  lock.handle = -1;
}

void pauseBeforeRetry() { Sleep(20); }

FileIdentity identityOfPath(const char* path) {
  BY_HANDLE_FILE_INFORMATION information;
  return identityOf(path, information) ? identityOf(information) : FileIdentity{};
}

bool unchangedSince(const char* path, const FileIdentity& read) {
  return read.known && identityOfPath(path) == read;
}

bool sameFile(const char* first, const char* second) {
  BY_HANDLE_FILE_INFORMATION a, b;
  return identityOf(first, a) && identityOf(second, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool openTempForCreation(FileReplacement& replacement) {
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
