// Buffers of a few megabytes that are filled at once, like the executable image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace torvane {

// A buffer of `size` bytes, or null when there is no memory for it. On Linux
// the kernel is asked to back it with huge pages where it can: filling fresh
// memory otherwise costs a page fault every 4 KiB, which is most of the cost
// of reading the executable.
std::unique_ptr<uint8_t[]> allocateLargeBuffer(size_t size);

// Bytes appended at the end, in a buffer that grows without ever failing the
// process: when a larger buffer cannot be had, the content stops growing and
// unobtainable() tells the size that was asked for.
class GrowingBuffer {
 public:
  // A buffer that refuses every allocation, as when memory has run out.
  static GrowingBuffer refusingMemory() {
    GrowingBuffer buffer;
    buffer.refused_ = true;
    return buffer;
  }

  // Makes room for `size` bytes in all; false when it cannot be had.
  bool reserve(size_t size);
  // False (and nothing appended) when there is no room for `text`.
  bool append(std::string_view text);

  std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }
  size_t unobtainable() const { return unobtainable_; }  // 0 while nothing was refused

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t unobtainable_ = 0;
  bool refused_ = false;
};

}  // namespace torvane
