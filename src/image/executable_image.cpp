#include "image/executable_image.h"

#include "image/version_catalogue.h"
#include "platform/memory.h"

namespace torvane {

namespace {

uint32_t bigEndianWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

bool signatureMatches(InputFile& file, const VersionRecord& record) {
  // A mismatch gives the row up at once; its later words are not read.
  for (int word = 0; word < kSignatureWords; ++word) {
    uint8_t bytes[4];
    if (readAt(file, kSignatureOffset + 4 * word, bytes, 4) != 4) return false;
    if (bigEndianWord(bytes) != record.signature[word]) return false;
  }
  return true;
}

}  // namespace

std::optional<int> identifyVersion(InputFile& file, int64_t length, Console& console) {
  for (int row = 0; row < kVersionCount; ++row) {
    const VersionRecord& record = kVersionCatalogue[row];
    if (record.fileSize != length) continue;
    if (!signatureMatches(file, record)) continue;
    console.printf("%s version of executable detected\n", record.label);
    return row;
  }
  return std::nullopt;
}

LoadOutcome loadImage(const char* path, ExecutableImage& image, int& version, Console& console,
                      const FaultPlan& faults) {
  InputFile file;
  if (!openInput(path, file, faults)) {
    console.printf("Can't open %s!\n", pathForDisplay(path).c_str());
    return LoadOutcome::CannotOpen;
  }
  // A length that cannot be measured (a folder, say) matches no row.
  int64_t length = inputLength(file).value_or(-1);
  std::optional<int> row = identifyVersion(file, length, console);
  if (!row) {
    console.print("Unrecognized version of executable.\n");
    closeInput(file);
    return LoadOutcome::Failed;
  }
  // Catalogue sizes are a few megabytes, so the length fits the message's %d.
  int size = static_cast<int>(length);
  image.data = faults.unallocated == RunBuffer::Image
                   ? nullptr
                   : allocateLargeBuffer(static_cast<size_t>(size));
  if (!image.data) {
    console.printf("Unable to allocate %d bytes.\n", size);
    closeInput(file);
    return LoadOutcome::Failed;
  }
  image.size = static_cast<size_t>(size);
  console.print("\nReading binary data...");
  size_t got = readAt(file, 0, image.data.get(), image.size);
  closeInput(file);
  if (got != image.size) {
    console.printf("Error while reading executable (Read %d of %d bytes).\n", static_cast<int>(got),
                   size);
    return LoadOutcome::Failed;
  }
  version = *row;
  return LoadOutcome::Loaded;
}

bool saveImage(const char* path, const ExecutableImage& image, Console& console,
               const FaultPlan& faults) {
  FileReplacement replacement;
  if (!prepareReplacement(path, replacement, faults)) {
    console.printf("Error writing %s!\n", pathForDisplay(path).c_str());
    return false;
  }
  console.print("\nSaving binary data...");
  if (!commitReplacement(replacement, image.bytes())) {
    // The image is a few megabytes: the size fits the message's %d.
    if (replacement.unallocated > 0)
      console.printf("Unable to allocate %d bytes.\n", static_cast<int>(replacement.unallocated));
    else
      console.printf("Error writing %s!\n", pathForDisplay(path).c_str());
    return false;
  }
  return true;
}

}  // namespace torvane
