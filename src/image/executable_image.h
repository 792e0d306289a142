// The game executable held whole in memory, its identification against the
// catalogue, and writing it back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/bytes.h"
#include "base/console.h"
#include "platform/files.h"

namespace torvane {

// A byte-for-byte copy of the executable; its length never changes.
struct ExecutableImage {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;

  Bytes bytes() { return {data.get(), size}; }
  ConstBytes bytes() const { return {data.get(), size}; }
};

// Makes `to` a copy of `from`, reusing its memory when the sizes match.
void copyImage(const ExecutableImage& from, ExecutableImage& to);

enum class LoadOutcome {
  Loaded,
  CannotOpen,  // "Can't open" was printed; the driver shows the usage text
  Failed,
};

// The line that names the build found, with its label: check's reports carry
// it, and a changes file names the build it was made on by it.
inline constexpr const char kVersionDetected[] = "%s version of executable detected\n";

// The first catalogue row whose size is `length` and whose signature is
// `signature`, the file's bytes from kSignatureOffset on (fewer than 16 in a
// file too short to hold them). Prints the "detected" line.
std::optional<int> identifyVersion(int64_t length, ConstBytes signature, Console& console);
// The same for an executable held whole in memory.
std::optional<int> identifyVersion(ConstBytes executable, Console& console);

// The signature's bytes among the first bytes of a file: up to 16 from
// kSignatureOffset on, fewer or none when the file is shorter.
ConstBytes signatureBytes(ConstBytes fileStart);

// Identifies the executable held in memory and copies it into the image, with
// the messages of loading the file. On Loaded, `version` holds the catalogue
// row of the build; never CannotOpen.
LoadOutcome loadImage(ConstBytes executable, ExecutableImage& image, int& version,
                      Console& console, const FaultPlan& faults = kNoFaults);

// Opens, identifies and reads the executable file: the steps above, with the
// file read straight into the image once it is known.
LoadOutcome loadImage(const char* path, ExecutableImage& image, int& version, Console& console,
                      const FaultPlan& faults = kNoFaults);

// Writes the whole image over the executable, safely: the old file stays as it
// was unless the new content reached the disk whole. With the run's lock on
// the executable, nothing is saved over a file that another program changed
// since the lock was taken, and the lock passes to the new file.
bool saveImage(const char* path, const ExecutableImage& image, Console& console,
               const FaultPlan& faults = kNoFaults, FileLock* lock = nullptr);

// The message of a save of `path` that failed: changed underneath, memory
// refused, or the write itself.
void printSaveFailure(const char* path, const FileReplacement& replacement, Console& console);

}  // namespace torvane
