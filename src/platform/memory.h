// Buffers of a few megabytes that are filled at once, like the executable image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace torvane {

// A buffer of `size` bytes, or null when there is no memory for it. On Linux
// the kernel is asked to back it with huge pages where it can: filling fresh
// memory otherwise costs a page fault every 4 KiB, which is most of the cost
// of reading the executable.
std::unique_ptr<uint8_t[]> allocateLargeBuffer(size_t size);

}  // namespace torvane
