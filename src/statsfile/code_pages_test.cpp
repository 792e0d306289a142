// The two code pages: every byte's character encodes back to that byte, and
// the code points around the upper half's start are told right.
#include "statsfile/code_pages.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

TEST(CodePages, EveryByteRoundTripsAndTheUpperHalfsEdgesAreTold) {
  struct Case {
    char32_t code;
    int windows1252;  // the byte, or -1 when the code page lacks it
    int windows1251;
  };
  const Case cases[] = {
      {0x007F, 0x7F, 0x7F},
      {0x0080, -1, -1},    // C1 controls are not the bytes 0x80 to 0x9F
      {0x0081, 0x81, -1},  // but for the undefined bytes, which stand for themselves
      {0x0098, -1, 0x98},
      {0x009F, -1, -1},
      {0x00A0, 0xA0, 0xA0},
      {0x00FF, 0xFF, -1},
      {0x20AC, 0x80, 0x88},
      {0x0100, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code));
    EXPECT_EQ(codePageByte(GameCharset::Windows1252, c.code), c.windows1252);
    EXPECT_EQ(codePageByte(GameCharset::Windows1251, c.code), c.windows1251);
  }
  for (const GameCharsetInfo& info : kGameCharsets)
    for (int byte = 0x80; byte <= 0xFF; ++byte)
      EXPECT_EQ(codePageByte(info.charset, info.upperHalf[byte - 0x80]), byte) << info.name;
}

}  // namespace
}  // namespace torvane
