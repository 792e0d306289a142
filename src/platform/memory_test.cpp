#include "platform/memory.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(GrowingBuffer, KeepsEveryByteAppendedAcrossItsGrowth) {
  GrowingBuffer buffer;
  ASSERT_TRUE(buffer.reserve(3));
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    std::string piece(static_cast<size_t>(i % 17), static_cast<char>('a' + i % 26));
    ASSERT_TRUE(buffer.append(piece));
    expected += piece;
  }
  EXPECT_EQ(std::string(buffer.bytes().begin(), buffer.bytes().end()), expected);
  EXPECT_EQ(buffer.unobtainable(), 0u);
}

// Out of memory, the buffer refuses the text and tells the size it asked for.
TEST(GrowingBuffer, ARefusedAllocationTellsItsSizeAndStopsTheGrowth) {
  GrowingBuffer refusing = GrowingBuffer::refusingMemory();
  EXPECT_FALSE(refusing.reserve(524288));
  EXPECT_EQ(refusing.unobtainable(), 524288u);
  EXPECT_FALSE(refusing.append("x"));
  EXPECT_TRUE(refusing.bytes().empty());
}

}  // namespace
}  // namespace torvane
