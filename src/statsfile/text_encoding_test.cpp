/*
 * Runs the decoder and the block scan over short hand-written byte strings. A table drives
 * decodeTextFile and compares the encoding found, the converted text and the places of the '?'
 * marks. The scan takes its texts whole, in two blocks and byte by byte, with the whole feed as
 * the reference, which puts to work what it carries from one block to the next. The last tests
 * look at how early a scan settles and at what the note prints.
 */
#include "statsfile/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace torvane {
namespace {

using namespace std::string_view_literals;

struct DecodeCase {
  const char* what;
  // Written with the sv suffix, which counts the zero bytes of UTF-16; a plain C string would end
  // at the first.
  std::string_view bytes;
  GameCharset charset;
  TextEncoding encoding;
  std::string_view text;
  // Places count bytes of the decoded text, not of the file: in "the same in the other code page"
  // C3 A9 starts at byte 4, but its '?' is at 3, because D0 96 shrank to one byte.
  std::vector<UnmappableCharacter> unmappable;
};

// The two pages differ in what they lack: U+0416 is C6 in windows-1251 and has no byte in
// windows-1252, while U+00E9 is E9 in windows-1252 and has none in windows-1251.
constexpr GameCharset kWestern = GameCharset::Windows1252;
constexpr GameCharset kCyrillic = GameCharset::Windows1251;

TEST(DecodeTextFile, ConvertsWhatIsNotInTheCodePageAndLeavesWhatIs) {
  // A literal is split where a hex digit follows an escape, which would otherwise swallow it. The
  // surrogate pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a lone D800 is
  // reported under its own value, while broken bytes become U+FFFD.
  const DecodeCase kCases[] = {
      {"ASCII", "Offset\tA\r\nSound 1\tx"sv, kWestern, TextEncoding::CodePage,
       "Offset\tA\r\nSound 1\tx"sv, {}},
      {"code page bytes that are no UTF-8", "Caf\xE9 \x80"sv, kWestern, TextEncoding::CodePage,
       "Caf\xE9 \x80"sv, {}},
      {"Cyrillic in windows-1251", "\xCF\xE0\xF2\xF0\xEE\xED"sv, kCyrillic,
       TextEncoding::CodePage, "\xCF\xE0\xF2\xF0\xEE\xED"sv, {}},
      {"UTF-8 without a mark", "Caf\xC3\xA9 \xE2\x82\xAC"sv, kWestern, TextEncoding::Utf8,
       "Caf\xE9 \x80"sv, {}},
      {"UTF-8 Cyrillic", "\xD0\x9F\xD0\xB0\xD1\x82\xD1\x80\xD0\xBE\xD0\xBD"sv, kCyrillic,
       TextEncoding::Utf8, "\xCF\xE0\xF2\xF0\xEE\xED"sv, {}},
      {"UTF-8 with a mark, ASCII only", "\xEF\xBB\xBFOffset\r\n"sv, kWestern,
       TextEncoding::Utf8WithBom, "Offset\r\n"sv, {}},
      {"UTF-16 LE", "\xFF\xFE" "A\0\xAC\x20\r\0\n\0"sv, kWestern, TextEncoding::Utf16Le,
       "A\x80\r\n"sv, {}},
      {"UTF-16 BE", "\xFE\xFF" "\0A\x04\x1F"sv, kCyrillic, TextEncoding::Utf16Be, "A\xCF"sv, {}},
      {"a character the code page lacks", "a\xD0\x96" "b\xC3\xA9"sv, kWestern, TextEncoding::Utf8,
       "a?b\xE9"sv, {{1, 0x416}}},
      {"the same in the other code page", "a\xD0\x96" "b\xC3\xA9"sv, kCyrillic, TextEncoding::Utf8,
       "a\xC6" "b?"sv, {{3, 0xE9}}},
      {"beyond the basic plane", "\xEF\xBB\xBF" "x\xF0\x9F\x98\x80"sv, kWestern,
       TextEncoding::Utf8WithBom, "x?"sv, {{1, 0x1F600}}},
      {"a surrogate pair in UTF-16", "\xFF\xFE=\xD8\x00\xDE"sv, kWestern, TextEncoding::Utf16Le,
       "?"sv, {{0, 0x1F600}}},
      {"a lone surrogate in UTF-16", "\xFF\xFE" "a\0\x00\xD8" "b\0"sv, kWestern,
       TextEncoding::Utf16Le, "a?b"sv, {{1, 0xD800}}},
      {"half a unit at the end", "\xFF\xFE" "a\0b"sv, kWestern, TextEncoding::Utf16Le, "a?"sv,
       {{1, 0xFFFD}}},
      {"a broken sequence behind a mark", "\xEF\xBB\xBF" "a\xE9z"sv, kWestern,
       TextEncoding::Utf8WithBom, "a?z"sv, {{1, 0xFFFD}}},
      // Without a mark, only valid UTF-8 throughout is taken for UTF-8.
      {"a surrogate's three bytes", "\xC3\xA9\xED\xA0\x80"sv, kWestern, TextEncoding::CodePage,
       "\xC3\xA9\xED\xA0\x80"sv, {}},
      {"an overlong form", "\xC3\xA9\xC0\x80"sv, kWestern, TextEncoding::CodePage,
       "\xC3\xA9\xC0\x80"sv, {}},
      {"a sequence cut short at the end", "\xC3\xA9 \xE2\x82"sv, kWestern, TextEncoding::CodePage,
       "\xC3\xA9 \xE2\x82"sv, {}},
      {"empty", ""sv, kWestern, TextEncoding::CodePage, ""sv, {}},
  };
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    DecodedText decoded = decodeTextFile(c.bytes, c.charset);
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.text, c.text);
    // The loop below indexes both lists, so a difference in length has to end the test here.
    ASSERT_EQ(decoded.unmappable.size(), c.unmappable.size());
    for (size_t i = 0; i < c.unmappable.size(); ++i) {
      EXPECT_EQ(decoded.unmappable[i].at, c.unmappable[i].at);
      EXPECT_EQ(decoded.unmappable[i].character, c.unmappable[i].character);
    }
  }
}

// A file is scanned in blocks: wherever a block ends, even inside a byte
// order mark or a sequence, the answer is the one for the whole text.
TEST(TextEncodingScan, GivesTheSameAnswerWhereverTheBlocksEnd) {
  const std::string_view kTexts[] = {
      "\xEF\xBB\xBF" "abc"sv, "\xFF\xFE" "a\0"sv, "\xFE\xFF\0a"sv,
      "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"sv, "ab\xC3\xA9\xE2\x82"sv,
      "ab\xE9 plain"sv, "plain ASCII"sv, "\xC3\xA9\xED\xA0\x80"sv,
  };
  for (std::string_view text : kTexts) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    auto bytes = [&](size_t from, size_t to) {
      return ConstBytes(reinterpret_cast<const uint8_t*>(text.data()) + from, to - from);
    };
    TextEncodingScan whole;
    whole.feed(bytes(0, text.size()));
    // Both ends are included, so each block is empty once. In the fourth text the cuts at 8, 9 and
    // 10 leave one, two and three bytes of F0 9F 98 80 waiting for the next feed.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      TextEncodingScan twoBlocks;
      twoBlocks.feed(bytes(0, cut));
      twoBlocks.feed(bytes(cut, text.size()));
      EXPECT_EQ(twoBlocks.encoding(), whole.encoding()) << "cut at " << cut;
    }
    TextEncodingScan byteByByte;
    for (size_t at = 0; at < text.size(); ++at) byteByByte.feed(bytes(at, at + 1));
    EXPECT_EQ(byteByByte.encoding(), whole.encoding());
  }
}

// E9 opens a three-byte sequence and the tab after it breaks it; a block that ended at E9 would
// leave the question open.
TEST(TextEncodingScan, IsDecidedAsSoonAsTheFileCannotBeUtf8) {
  TextEncodingScan scan;
  std::string_view start = "Offset\tCaf\xE9\tmore"sv;
  scan.feed({reinterpret_cast<const uint8_t*>(start.data()), start.size()});
  EXPECT_TRUE(scan.decided());
  EXPECT_EQ(scan.encoding(), TextEncoding::CodePage);
  TextEncodingScan ascii;
  ascii.feed({reinterpret_cast<const uint8_t*>("Offset"), 6});
  EXPECT_FALSE(ascii.decided());  // a later block may hold UTF-8
}

TEST(DecodeTextFile, NotesTheEncodingItRead) {
  Console console;
  noteTextEncoding(TextEncoding::CodePage, kWestern, console);
  EXPECT_EQ(console.captured(), "");
  // The code page left the console empty, so the captured text is this note alone.
  noteTextEncoding(TextEncoding::Utf16Le, kCyrillic, console);
  EXPECT_EQ(console.captured(),
            "\nThe text file is in UTF-16 LE: converting it to the game's code page, "
            "windows-1251...");
}

}  // namespace
}  // namespace torvane
