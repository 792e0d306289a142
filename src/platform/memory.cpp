#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace torvane {

std::unique_ptr<uint8_t[]> allocateLargeBuffer(size_t size) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
#ifdef __linux__
  // Only a buffer of a huge page or more can use one. The advice covers its
  // whole pages and is only a hint: a refusal changes nothing but the speed.
  constexpr size_t kHugePage = 2 * 1024 * 1024;
  if (buffer && size >= kHugePage) {
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto start = reinterpret_cast<uintptr_t>(buffer.get()) & ~(page - 1);
    auto end = reinterpret_cast<uintptr_t>(buffer.get()) + size;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
#endif
  return buffer;
}

bool GrowingBuffer::reserve(size_t size) {
  if (unobtainable_ != 0) return false;
  if (size <= capacity_) return true;
  std::unique_ptr<uint8_t[]> larger = refused_ ? nullptr : allocateLargeBuffer(size);
  if (!larger) {
    unobtainable_ = size;
    return false;
  }
  if (size_ > 0) std::memcpy(larger.get(), data_.get(), size_);
  data_ = std::move(larger);
  capacity_ = size;
  return true;
}

bool GrowingBuffer::append(std::string_view text) {
  if (text.size() > capacity_ - size_) {
    // Doubling keeps the copies few; the sum cannot overflow for any text
    // that fits in memory.
    size_t wanted = std::max(size_ + text.size(), 2 * capacity_);
    if (!reserve(wanted)) return false;
  }
  if (!text.empty()) std::memcpy(data_.get() + size_, text.data(), text.size());
  size_ += text.size();
  return true;
}

}  // namespace torvane
