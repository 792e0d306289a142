#include "platform/memory.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

// The last resort for the small allocations of a fixed size that strings and
// the like make on the way (a path, a row of text). The tool is built without
// exceptions, so a failing one would abort the process; instead it reports as
// the checked allocations do and ends the run with status 1. Nothing has been
// written by then: the large buffers are all checked, and the save allocates
// nothing else. There is no Console at hand here, so the message goes to
// standard output directly, where the Console writes too.
namespace {

[[noreturn]] void endForWantOfMemory(std::size_t size) {
  const auto shown = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
  std::printf("Unable to allocate %d bytes.\n", shown);
  std::fflush(stdout);
  std::exit(1);
}

void* allocateOrNull(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void* allocateOrEnd(std::size_t size) {
  void* memory = allocateOrNull(size);
  if (memory == nullptr) endForWantOfMemory(size);
  return memory;
}

}  // namespace

// The nothrow forms are replaced too: the library's own call the throwing
// form and would end the run instead of returning null. Every form frees
// with free, as it allocates with malloc. None is inlined, so that tools that
// watch allocations (valgrind) see each new and its delete as a pair.
[[gnu::noinline]] void* operator new(std::size_t size) { return allocateOrEnd(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return allocateOrEnd(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
