#include "base/scan.h"

#include <gtest/gtest.h>

#include <vector>

namespace torvane {
namespace {

// The answer one byte at a time.
template <size_t N>
size_t firstStopByByte(ConstBytes bytes, const std::array<uint8_t, N>& stops) {
  for (size_t at = 0; at < bytes.size(); ++at)
    for (uint8_t stop : stops)
      if (bytes[at] == stop) return at;
  return bytes.size();
}

// Every placement of a stop in runs either side of one and two chunks, every
// stop of the set (the zero byte and a byte with its top bit set among them),
// and runs that hold none.
TEST(FindAnyOf, FindsTheFirstStopWhereverItLies) {
  constexpr std::array<uint8_t, 4> kStops{'\t', '\0', 0xFF, '"'};
  for (size_t length = 0; length <= 40; ++length) {
    std::vector<uint8_t> run(length);
    for (size_t j = 0; j < length; ++j) run[j] = static_cast<uint8_t>('a' + j % 26);
    ASSERT_EQ(findAnyOf(ConstBytes(run), kStops), length) << "no stop, length " << length;
    for (size_t first = 0; first < length; ++first) {
      for (uint8_t stop : kStops) {
        std::vector<uint8_t> stopped = run;
        stopped[first] = stop;
        // A later stop must not win over the first.
        if (first + 3 < length) stopped[first + 3] = '\t';
        ASSERT_EQ(findAnyOf(ConstBytes(stopped), kStops), first)
            << "length " << length << ", stop " << int{stop} << " at " << first;
      }
    }
  }
}

TEST(FindAnyOf, AgreesWithTheByteByByteAnswerOnEveryByteValue) {
  constexpr std::array<uint8_t, 2> kStops{' ', 0x80};
  std::vector<uint8_t> bytes(256);
  for (size_t shift = 0; shift < 256; ++shift) {
    for (size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<uint8_t>((j + shift) % 256);
    for (size_t from = 0; from < 40; ++from) {
      ConstBytes rest = ConstBytes(bytes).subspan(from);
      ASSERT_EQ(findAnyOf(rest, kStops), firstStopByByte(rest, kStops)) << shift << " " << from;
    }
  }
}

TEST(FindNonAscii, FindsTheFirstByteAbove127WhereverItLies) {
  for (size_t length = 0; length <= 40; ++length) {
    std::vector<uint8_t> run(length);
    for (size_t j = 0; j < length; ++j) run[j] = static_cast<uint8_t>(j % 128);
    ASSERT_EQ(findNonAscii(ConstBytes(run)), length) << "all ASCII, length " << length;
    for (size_t first = 0; first < length; ++first) {
      for (uint8_t high : {uint8_t{0x80}, uint8_t{0xFF}}) {
        std::vector<uint8_t> marked = run;
        marked[first] = high;
        if (first + 1 < length) marked[length - 1] = 0xC3;  // a later one does not count
        EXPECT_EQ(findNonAscii(ConstBytes(marked)), first) << "length " << length;
      }
    }
  }
}

}  // namespace
}  // namespace torvane
