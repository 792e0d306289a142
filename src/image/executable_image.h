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

enum class LoadOutcome {
  Loaded,
  CannotOpen,  // "Can't open" was printed; the driver shows the usage text
  Failed,
};

// Opens, identifies and reads the executable. On Loaded, `version` holds the
// catalogue row of the build.
LoadOutcome loadImage(const char* path, ExecutableImage& image, int& version, Console& console,
                      const FaultPlan& faults = kNoFaults);

// The first catalogue row whose size and signature match the open file, which
// is `length` bytes long. Reads at most 16 bytes per row tried.
std::optional<int> identifyVersion(InputFile& file, int64_t length, Console& console);

// Writes the whole image over the executable, safely: the old file stays as it
// was unless the new content reached the disk whole.
bool saveImage(const char* path, const ExecutableImage& image, Console& console,
               const FaultPlan& faults = kNoFaults);

}  // namespace torvane
