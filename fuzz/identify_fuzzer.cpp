// Identification and loading of arbitrary executables, checked against a
// direct reading of the catalogue: a file is a build exactly when its length
// is the build's size and its 16 bytes at offset 128 are the build's
// signature, the first such row winning.
//
// Input: byte 0 picks a catalogue row (low four bits) and a file shape (high
// four bits); the rest pokes bytes into the row's synthetic executable, in
// groups of three: where, where, value. Most pokes land around the signature.
//
//   shape 0-9    the row's exact size, identified through an in-memory stream
//   shape 10     one byte short          shape 11   one byte long
//   shape 12     the size of the next row, content cut or zero-filled
//   shape 13-14  no executable: the rest of the input is the whole file, loaded
//   shape 15     the row's exact size, loaded from a file with loadImage
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image/executable_image.h"
#include "support/synthetic_game.h"

using namespace torvane;
using namespace torvane::fuzz;

namespace {

inline constexpr size_t kLargestFileSize = 4213811;

// The row's synthetic executable, followed by zeros up to one byte past the
// largest catalogue size, so that every shape is a prefix of one buffer.
std::vector<uint8_t>& syntheticExecutable(int version) {
  static std::array<std::vector<uint8_t>, kVersionCount> executables;
  std::vector<uint8_t>& executable = executables[static_cast<size_t>(version)];
  if (executable.empty()) {
    executable = testing::makeSyntheticExecutable(version);
    executable.resize(kLargestFileSize + 1);
  }
  return executable;
}

// The file under test: the first `size` bytes of `data`.
struct FileView {
  uint8_t* data;
  size_t size;
};

// The catalogue read straight from its definition, as the oracle.
std::optional<int> expectedRow(FileView file) {
  for (int row = 0; row < kVersionCount; ++row) {
    const VersionRecord& record = kVersionCatalogue[row];
    if (static_cast<size_t>(record.fileSize) != file.size) continue;
    bool same = true;
    for (int word = 0; word < kSignatureWords; ++word) {
      for (int byte = 0; byte < 4; ++byte) {
        uint8_t wanted = static_cast<uint8_t>(record.signature[word] >> (24 - 8 * byte));
        same = same && file.data[kSignatureOffset + 4 * word + byte] == wanted;
      }
    }
    if (same) return row;
  }
  return std::nullopt;
}

struct Poke {
  size_t offset;
  uint8_t before;
};

// Pokes the file in place and notes what it changed, in order, to undo it.
void poke(FileView file, const uint8_t* pokes, size_t count, std::vector<Poke>& undo) {
  for (size_t i = 0; i + 3 <= count; i += 3) {
    uint8_t where = pokes[i];
    size_t offset = 0;
    if (where < 0xC0) {
      offset = 112 + where % 48;  // bytes 112 to 159, the signature in the middle
    } else {
      size_t spread = static_cast<size_t>((where & 0x3F) << 8 | pokes[i + 1]);
      offset = spread * file.size / 0x4000;
    }
    if (offset >= file.size) continue;
    undo.push_back({offset, file.data[offset]});
    file.data[offset] = pokes[i + 2];
  }
}

void unpoke(FileView file, const std::vector<Poke>& undo) {
  for (size_t i = undo.size(); i-- > 0;) file.data[undo[i].offset] = undo[i].before;
}

std::string detectedMessage(int row) {
  return std::string(kVersionCatalogue[row].label) + " version of executable detected\n";
}

void checkIdentifyInMemory(FileView file, std::optional<int> expected) {
  Console console;
  std::optional<int> found = identifyVersion(ConstBytes(file.data, file.size), console);
  if (found != expected)
    fuzzFailure("identified row %d, expected %d (length %zu)", found.value_or(-1),
                expected.value_or(-1), file.size);
  std::string message = expected ? detectedMessage(*expected) : "";
  if (console.captured() != message)
    fuzzFailure("identification printed \"%s\"", console.captured().c_str());
}

void checkLoadFromFile(FileView file, std::optional<int> expected) {
  static testing::TempFolder folder;
  std::string path = (folder.path() / "game.exe").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  bool written = out != nullptr &&
                 (file.size == 0 || std::fwrite(file.data, 1, file.size, out) == file.size);
  if (out == nullptr || std::fclose(out) != 0 || !written)
    fuzzFailure("cannot write %s", path.c_str());

  Console console;
  ExecutableImage image;
  int version = -1;
  LoadOutcome outcome = loadImage(path.c_str(), image, version, console);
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
  if (image.size != file.size || std::memcmp(image.data.get(), file.data, file.size) != 0)
    fuzzFailure("loaded image differs from the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int row = data[0] % kVersionCount;
  int shape = data[0] / kVersionCount;
  const uint8_t* rest = data + 1;
  size_t restSize = size - 1;

  if (shape == 13 || shape == 14) {
    std::vector<uint8_t> file(rest, rest + restSize);
    FileView view{file.data(), file.size()};
    checkLoadFromFile(view, expectedRow(view));
    return 0;
  }

  std::vector<uint8_t>& buffer = syntheticExecutable(row);
  size_t length = static_cast<size_t>(kVersionCatalogue[row].fileSize);
  if (shape == 10) length -= 1;
  if (shape == 11) length += 1;  // the zero byte behind the executable
  if (shape == 12) length = static_cast<size_t>(kVersionCatalogue[(row + 1) % kVersionCount].fileSize);
  FileView file{buffer.data(), length};
  // A shorter size hides the executable's tail; a longer one shows zeros.
  static std::vector<Poke> undo;
  undo.clear();
  poke(file, rest, restSize, undo);

  std::optional<int> expected = expectedRow(file);
  if (shape == 15)
    checkLoadFromFile(file, expected);
  else
    checkIdentifyInMemory(file, expected);
  unpoke(file, undo);
  return 0;
}
