// Loading whole executables with loadImage, from memory and through a file,
// checked against a direct reading of the catalogue: the build identified,
// the messages exactly those of loading, and the loaded image equal to the
// file. Every input allocates, fills and compares megabytes.
//
// Input: byte 0 picks a catalogue row (low four bits), the file's size (bits
// 4 and 5: the row's size, one byte short, one byte long, the next row's
// size) and whether it is read through a file (bit 6); the rest pokes bytes
// into the row's synthetic executable, in groups of three: where, where,
// value. Most pokes land around the signature.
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
  int sizeShape = data[0] / kVersionCount % 4;
  LoadFrom from = data[0] / (kVersionCount * 4) % 2 == 1 ? LoadFrom::File : LoadFrom::Memory;

  size_t length = static_cast<size_t>(kVersionCatalogue[row].fileSize);
  if (sizeShape == 1) length -= 1;
  if (sizeShape == 2) length += 1;  // the zero byte behind the executable
  if (sizeShape == 3) length = static_cast<size_t>(kVersionCatalogue[(row + 1) % kVersionCount].fileSize);
  FileView file = syntheticFile(row, length);
  static std::vector<Poke> undo;
  undo.clear();
  poke(file, data + 1, size - 1, undo);
  checkLoad(file, expectedRow(file), from);
  unpoke(file, undo);
  return 0;
}
