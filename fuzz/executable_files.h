// The executables of the identification and loading targets: synthetic
// builds poked in place, the catalogue read straight from its definition as
// the oracle, and the checks of identifying and loading them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace torvane::fuzz {

inline constexpr size_t kLargestFileSize = 4213811;

// The row's synthetic executable, followed by zeros up to one byte past the
// largest catalogue size, so that every size of a file is a prefix of one
// buffer. Made on first use.
std::vector<uint8_t>& syntheticExecutable(int version);

// The file under test: the first `size` bytes of `data`.
struct FileView {
  uint8_t* data;
  size_t size;
};

// The row a file is, by the catalogue: its size and its signature at offset 128.
std::optional<int> expectedRow(FileView file);

struct Poke {
  size_t offset;
  uint8_t before;
};

// Pokes the file in place in groups of three bytes (where, where, value) and
// notes what it changed, in order, to undo it. Most pokes land around the
// signature.
void poke(FileView file, const uint8_t* pokes, size_t count, std::vector<Poke>& undo);
void unpoke(FileView file, const std::vector<Poke>& undo);

// The file of `size` bytes for catalogue row `row`: its synthetic executable
// cut or zero-filled to that size.
FileView syntheticFile(int row, size_t size);

// Identification of a file held in memory, and, with `asFileIs`, from its
// length and the bytes a file read gives of its signature.
enum class Identify : uint8_t { WholeFile, AsFileIs };
void checkIdentify(FileView file, std::optional<int> expected, Identify how);

// loadImage from memory or through a file: agrees with the catalogue, prints
// exactly its messages, and a loaded image equals the file.
enum class LoadFrom : uint8_t { Memory, File };
void checkLoad(FileView file, std::optional<int> expected, LoadFrom from);

}  // namespace torvane::fuzz
