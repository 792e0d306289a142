#include "image/executable_image.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/version_catalogue.h"
#include "platform/memory.h"

namespace torvane {

namespace {

// Reads word number `word`, counted from 0: word 1 is bytes 4 to 7, and the bytes 50 45 00 00 give
// 0x50450000. There is no bounds check here, so the caller must have made sure of 4 * (word + 1)
// bytes.
uint32_t bigEndianWord(ConstBytes bytes, int word) {
  auto at = static_cast<size_t>(4 * word);
  // Each byte is widened before its shift: a plain byte of 0x80 or more would be promoted to int
  // and shifted by 24 into the sign bit.
  return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
         static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

bool signatureMatches(ConstBytes signature, const VersionRecord& record) {
  // Turning a short signature away here is what keeps the word reads below in range.
  if (signature.size() < 4 * kSignatureWords) return false;
  for (int word = 0; word < kSignatureWords; ++word)
    if (bigEndianWord(signature, word) != record.signature[word]) return false;
  return true;
}

// The image's buffer for an identified build of `size` bytes; prints the
// failure when there is no memory for it.
bool allocateImage(ExecutableImage& image, int size, Console& console, const FaultPlan& faults) {
  // A planned fault gives the same null buffer as a real shortage, so both take the failure path
  // below.
  image.data = faults.unallocated == RunBuffer::Image
                   ? nullptr
                   : allocateLargeBuffer(static_cast<size_t>(size));
  if (!image.data) {
    console.printf("Unable to allocate %d bytes.\n", size);
    return false;
  }
  image.size = static_cast<size_t>(size);
  return true;
}

}  // namespace

void copyImage(const ExecutableImage& from, ExecutableImage& to) {
  if (to.size != from.size) {
    to.data.reset(new uint8_t[from.size]);  // filled below: no need to zero it first
    to.size = from.size;
  }
  // An empty image may have a null buffer, which memcpy must not be given even for zero bytes.
  if (from.size != 0) std::memcpy(to.data.get(), from.data.get(), from.size);
}

std::optional<int> identifyVersion(int64_t length, ConstBytes signature, Console& console) {
  for (int row = 0; row < kVersionCount; ++row) {
    const VersionRecord& record = kVersionCatalogue[row];
    // Length alone does not settle the build, since some rows share a size; the signature decides
    // between them, and the first row to match both wins.
    if (record.fileSize != length || !signatureMatches(signature, record)) continue;
    console.printf(kVersionDetected, record.label);
    return row;
  }
  return std::nullopt;
}

ConstBytes signatureBytes(ConstBytes fileStart) {
  // Besides giving a short file no signature, this keeps the offset below within the span.
  if (fileStart.size() <= static_cast<size_t>(kSignatureOffset)) return {};
  ConstBytes signature = fileStart.subspan(kSignatureOffset);
  // May be shorter than a full signature: with the offset at 128, a file of 140 bytes yields 12
  // bytes, which signatureMatches refuses.
  return signature.first(std::min<size_t>(signature.size(), 4 * kSignatureWords));
}

std::optional<int> identifyVersion(ConstBytes executable, Console& console) {
  return identifyVersion(static_cast<int64_t>(executable.size()), signatureBytes(executable),
                         console);
}

LoadOutcome loadImage(ConstBytes executable, ExecutableImage& image, int& version,
                      Console& console, const FaultPlan& faults) {
  std::optional<int> row = identifyVersion(executable, console);
  if (!row) {
    console.print("Unrecognized version of executable.\n");
    return LoadOutcome::Failed;
  }
  // The length equals a catalogue row's size by now, so the cast to int loses nothing.
  if (!allocateImage(image, static_cast<int>(executable.size()), console, faults))
    return LoadOutcome::Failed;
  console.print("\nReading binary data...");
  std::copy(executable.begin(), executable.end(), image.data.get());
  version = *row;
  return LoadOutcome::Loaded;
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
  uint8_t signature[4 * kSignatureWords];
  // The buffer starts out uninitialised, so only the bytes counted in `signatureRead` are passed
  // on. A read that falls short therefore ends as an unrecognized file, not as a read error.
  size_t signatureRead = length < 0 ? 0 : readAt(file, kSignatureOffset, signature, sizeof signature);
  std::optional<int> row = identifyVersion(length, {signature, signatureRead}, console);
  if (!row) {
    console.print("Unrecognized version of executable.\n");
    // Each return after the open closes the file first; a new early return has to do the same.
    closeInput(file);
    return LoadOutcome::Failed;
  }
  // Catalogue sizes are a few megabytes, so the length fits the message's %d.
  int size = static_cast<int>(length);
  if (!allocateImage(image, size, console, faults)) {
    closeInput(file);
    return LoadOutcome::Failed;
  }
  console.print("\nReading binary data...");
  // Starts again at offset 0, because the image needs the whole file and the earlier read took
  // only the signature.
  size_t got = readAt(file, 0, image.data.get(), image.size);
  closeInput(file);
  // The file can have shrunk since it was measured. The image keeps its buffer and size on this
  // path, so a caller must go by the outcome, not by whether the image holds data.
  if (got != image.size) {
    console.printf("Error while reading executable (Read %d of %d bytes).\n", static_cast<int>(got),
                   size);
    return LoadOutcome::Failed;
  }
  version = *row;
  return LoadOutcome::Loaded;
}

bool saveImage(const char* path, const ExecutableImage& image, Console& console,
               const FaultPlan& faults, FileLock* lock) {
  FileReplacement replacement;
  if (!prepareReplacement(path, replacement, faults)) {
    console.printf("Error writing %s!\n", pathForDisplay(path).c_str());
    return false;
  }
  replacement.lock = lock;
  console.print("\nSaving binary data...");
  if (!commitReplacement(replacement, image.bytes())) {
    printSaveFailure(path, replacement, console);
    return false;
  }
  return true;
}

void printSaveFailure(const char* path, const FileReplacement& replacement, Console& console) {
  // The files saved are a few megabytes: the size fits the message's %d.
  if (replacement.changedUnderneath)
    console.printf("\n%s was changed by another program while Torvane was patching it; "
                   "nothing was saved. Run again.\n",
                   pathForDisplay(path).c_str());
  else if (replacement.unallocated > 0)
    console.printf("Unable to allocate %d bytes.\n", static_cast<int>(replacement.unallocated));
  else
    console.printf("Error writing %s!\n", pathForDisplay(path).c_str());
}

}  // namespace torvane
