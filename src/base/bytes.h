// Little-endian access to byte buffers. Every access is bounds-checked: a read
// outside the buffer yields 0 and a write outside it is dropped, so no offset,
// however wrong, can reach memory beyond the buffer. Callers validate offsets
// first; the checks here are the last line of defence.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace torvane {

using Bytes = std::span<uint8_t>;
using ConstBytes = std::span<const uint8_t>;

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
constexpr bool rangeInside(size_t size, int64_t offset, int64_t length) {
  return offset >= 0 && length >= 0 && static_cast<uint64_t>(offset) <= size &&
         static_cast<uint64_t>(length) <= size - static_cast<uint64_t>(offset);
}

inline uint8_t loadU8(ConstBytes bytes, int64_t offset) {
  if (!rangeInside(bytes.size(), offset, 1)) {
    assert(!"byte read outside its buffer");
    return 0;
  }
  return bytes[static_cast<size_t>(offset)];
}

inline uint16_t loadU16(ConstBytes bytes, int64_t offset) {
  if (!rangeInside(bytes.size(), offset, 2)) {
    assert(!"16-bit read outside its buffer");
    return 0;
  }
  auto at = static_cast<size_t>(offset);
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline uint32_t loadU32(ConstBytes bytes, int64_t offset) {
  return loadU16(bytes, offset) | static_cast<uint32_t>(loadU16(bytes, offset + 2)) << 16;
}

inline void storeU8(Bytes bytes, int64_t offset, uint8_t value) {
  if (!rangeInside(bytes.size(), offset, 1)) {
    assert(!"byte write outside its buffer");
    return;
  }
  bytes[static_cast<size_t>(offset)] = value;
}

inline void storeU16(Bytes bytes, int64_t offset, uint16_t value) {
  if (!rangeInside(bytes.size(), offset, 2)) {
    assert(!"16-bit write outside its buffer");
    return;
  }
  auto at = static_cast<size_t>(offset);
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void storeU32(Bytes bytes, int64_t offset, uint32_t value) {
  if (!rangeInside(bytes.size(), offset, 4)) {
    assert(!"32-bit write outside its buffer");
    return;
  }
  storeU16(bytes, offset, static_cast<uint16_t>(value));
  storeU16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

// Stores the characters of `text`, then a zero byte, written all or nothing.
inline void storeString(Bytes bytes, int64_t offset, std::string_view text) {
  if (!rangeInside(bytes.size(), offset, static_cast<int64_t>(text.size()) + 1)) {
    assert(!"string write outside its buffer");
    return;
  }
  auto at = static_cast<size_t>(offset);
  if (!text.empty()) std::memcpy(bytes.data() + at, text.data(), text.size());
  bytes[at + text.size()] = 0;
}

}  // namespace torvane
