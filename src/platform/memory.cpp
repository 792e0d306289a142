#include "platform/memory.h"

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

}  // namespace torvane
