#include "platform/memory.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

// Sizes around the huge page, where the advice starts, and the executable's.
TEST(LargeBuffer, EveryByteOfTheSizeAskedForIsWritableAndKeepsItsValue) {
  for (size_t size : {size_t{1}, size_t{2 * 1024 * 1024 - 1}, size_t{2 * 1024 * 1024},
                      size_t{4213811}}) {
    std::unique_ptr<uint8_t[]> buffer = allocateLargeBuffer(size);
    ASSERT_NE(buffer, nullptr) << size;
    for (size_t at = 0; at < size; ++at) buffer[at] = static_cast<uint8_t>(at * 7);
    size_t wrong = 0;
    for (size_t at = 0; at < size; ++at) wrong += buffer[at] != static_cast<uint8_t>(at * 7);
    EXPECT_EQ(wrong, 0u) << size;
  }
}

}  // namespace
}  // namespace torvane
