/*
 * Cuts test files out of one long-lived buffer per build, works out from the catalogue which build
 * such a file is, and aborts through fuzzFailure when identification or loading disagrees. A view
 * points straight into the shared buffer, so pokes have to be undone with the same list before the
 * buffer serves another input. The expected row has to be derived after poking, because a poke can
 * break or restore the signature. Messages are compared as exact text as well as results.
 */
#include "executable_files.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "image/executable_image.h"
#include "support/synthetic_game.h"

namespace torvane::fuzz {

std::vector<uint8_t>& syntheticExecutable(int version) {
  static std::array<std::vector<uint8_t>, kVersionCount> executables;
  std::vector<uint8_t>& executable = executables[static_cast<size_t>(version)];
  if (executable.empty()) {
    executable = testing::makeSyntheticExecutable(version);
    // Growing may move the bytes, so it happens before a view points into them; resizing the
    // returned vector later would leave views dangling.
    executable.resize(kLargestFileSize + 1);
  }
  return executable;
}

// The catalogue read straight from its definition, as the oracle.
std::optional<int> expectedRow(FileView file) {
  for (int row = 0; row < kVersionCount; ++row) {
    const VersionRecord& record = kVersionCatalogue[row];
    if (static_cast<size_t>(record.fileSize) != file.size) continue;
    bool same = true;
    for (int word = 0; word < kSignatureWords; ++word) {
      for (int byte = 0; byte < 4; ++byte) {
        // Words are compared high byte first: 0x11223344 stands for the file bytes 11 22 33 44.
        uint8_t wanted = static_cast<uint8_t>(record.signature[word] >> (24 - 8 * byte));
        same = same && file.data[kSignatureOffset + 4 * word + byte] == wanted;
      }
    }
    if (same) return row;
  }
  return std::nullopt;
}

void poke(FileView file, const uint8_t* pokes, size_t count, std::vector<Poke>& undo) {
  // One or two bytes left over at the end are ignored.
  for (size_t i = 0; i + 3 <= count; i += 3) {
    uint8_t where = pokes[i];
    size_t offset = 0;
    if (where < 0xC0) {
      offset = 112 + where % 48;  // bytes 112 to 159, the signature in the middle
    } else {
      // Fourteen bits scaled to the file's length: where 0xE0 and then 0x00 give 0x2000 of 0x4000,
      // the middle of the file.
      size_t spread = static_cast<size_t>((where & 0x3F) << 8 | pokes[i + 1]);
      offset = spread * file.size / 0x4000;
    }
    // A short file may end before the signature, and an empty one has no byte to poke.
    if (offset >= file.size) continue;
    undo.push_back({offset, file.data[offset]});
    file.data[offset] = pokes[i + 2];
  }
}

void unpoke(FileView file, const std::vector<Poke>& undo) {
  // Backwards, because an offset may be poked twice: 5 made 7 and then 9 is noted as 5, 7, and
  // only undoing the 7 first ends at 5.
  for (size_t i = undo.size(); i-- > 0;) file.data[undo[i].offset] = undo[i].before;
}

namespace {

std::string detectedMessage(int row) {

  return std::string(kVersionCatalogue[row].label) + " version of executable detected\n";
}

}  // namespace

FileView syntheticFile(int row, size_t size) { return {syntheticExecutable(row).data(), size}; }

void checkIdentify(FileView file, std::optional<int> expected, Identify how) {
  Console console;
  ConstBytes bytes(file.data, file.size);
  std::optional<int> found =
      how == Identify::WholeFile
          ? identifyVersion(bytes, console)
          : identifyVersion(static_cast<int64_t>(file.size), signatureBytes(bytes), console);
  if (found != expected)
    fuzzFailure("identified row %d, expected %d (length %zu)", found.value_or(-1),
                expected.value_or(-1), file.size);
  // An unknown file must print nothing here, whereas loading it prints a message.
  std::string message = expected ? detectedMessage(*expected) : "";
  if (console.captured() != message)
    fuzzFailure("identification printed \"%s\"", console.captured().c_str());
}

void checkLoad(FileView file, std::optional<int> expected, LoadFrom from) {
  Console console;
  ExecutableImage image;
  int version = -1;
  LoadOutcome outcome = LoadOutcome::Failed;
  if (from == LoadFrom::File) {
    static testing::TempFolder folder;
    std::string path = (folder.path() / "game.exe").string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool written = out != nullptr &&
                   (file.size == 0 || std::fwrite(file.data, 1, file.size, out) == file.size);
    // fclose comes before the look at `written`, so the file is closed even after a short write,
    // and a failed flush counts too.
    if (out == nullptr || std::fclose(out) != 0 || !written)
      fuzzFailure("cannot write %s", path.c_str());
    outcome = loadImage(path.c_str(), image, version, console);
  } else {
    outcome = loadImage(ConstBytes(file.data, file.size), image, version, console);
  }
  if (!expected) {
    if (outcome != LoadOutcome::Failed) fuzzFailure("unknown file of %zu bytes loaded", file.size);
    if (console.captured() != "Unrecognized version of executable.\n")
      fuzzFailure("unknown file printed \"%s\"", console.captured().c_str());
    return;
  }
  if (outcome != LoadOutcome::Loaded || version != *expected)
    fuzzFailure("row %d file not loaded as such (row %d)", *expected, version);
  if (console.captured() != detectedMessage(*expected) + "\nReading binary data...")
    fuzzFailure("load printed \"%s\"", console.captured().c_str());
  // The size is compared first, which keeps memcmp within both buffers.
  if (image.size != file.size || std::memcmp(image.data.get(), file.data, file.size) != 0)
    fuzzFailure("loaded image differs from the file");
}

}  // namespace torvane::fuzz
