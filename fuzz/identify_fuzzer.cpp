// Identification of arbitrary executables, checked against a direct reading
// of the catalogue: a file is a build exactly when its length is the build's
// size and its 16 bytes at offset 128 are the build's signature, the first
// such row winning. Whole executables are loaded by the load target: a load
// costs a thousand identifications.
//
// Input: byte 0 picks a catalogue row (low four bits) and a file shape (high
// four bits); the rest pokes bytes into the row's synthetic executable, in
// groups of three: where, where, value. Most pokes land around the signature.
//
//   shape 0-9    the row's exact size, identified in memory
//   shape 10     one byte short          shape 11   one byte long
//   shape 12     the size of the next row, content cut or zero-filled
//   shape 13     no executable: the rest of the input is the whole file,
//                loaded with loadImage from memory
//   shape 14     the same, loaded from a file
//   shape 15     the row's exact size, identified as a file is: from its
//                length and the signature bytes a read of its start gives
#include <cstddef>
#include <cstdint>
#include <vector>

#include "executable_files.h"
#include "image/version_catalogue.h"

using namespace torvane;
using namespace torvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int row = data[0] % kVersionCount;
  int shape = data[0] / kVersionCount;
  const uint8_t* rest = data + 1;
  size_t restSize = size - 1;

  if (shape == 13 || shape == 14) {
    std::vector<uint8_t> file(rest, rest + restSize);
    FileView view{file.data(), file.size()};
    checkLoad(view, expectedRow(view), shape == 13 ? LoadFrom::Memory : LoadFrom::File);
    return 0;
  }

  size_t length = static_cast<size_t>(kVersionCatalogue[row].fileSize);
  if (shape == 10) length -= 1;
  if (shape == 11) length += 1;  // the zero byte behind the executable
  if (shape == 12) length = static_cast<size_t>(kVersionCatalogue[(row + 1) % kVersionCount].fileSize);
  // A shorter size hides the executable's tail; a longer one shows zeros.
  FileView file = syntheticFile(row, length);
  static std::vector<Poke> undo;
  undo.clear();
  poke(file, rest, restSize, undo);
  checkIdentify(file, expectedRow(file), shape == 15 ? Identify::AsFileIs : Identify::WholeFile);
  unpoke(file, undo);
  return 0;
}
