// The conversion of text files to the game's code page, on arbitrary bytes:
// the scan gives the same answer whatever blocks the file comes in, a file in
// the code page comes back byte for byte, every character the code page lacks
// stands as a '?' where its place says, and text converted from UTF-8 goes
// back to the very bytes it came from.
//
// Input: byte 0 picks the code page (low bit) and where the scan's first
// block ends (the rest, as a share of the file); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fuzz_support.h"
#include "statsfile/code_pages.h"
#include "statsfile/text_encoding.h"

using namespace torvane;
using namespace torvane::fuzz;

namespace {

// The decoded text back in UTF-8, each '?' of a lacking character as that character.
std::string backToUtf8(const DecodedText& decoded, GameCharset charset) {
  std::string out;
  size_t next = 0;
  for (size_t at = 0; at < decoded.text.size(); ++at) {
    if (next < decoded.unmappable.size() && decoded.unmappable[next].at == at) {
      appendUtf8(out, decoded.unmappable[next++].character);
      continue;
    }
    auto byte = static_cast<uint8_t>(decoded.text[at]);
    appendUtf8(out, byte < 0x80 ? byte : gameCharsetInfo(charset).upperHalf[byte - 0x80]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const GameCharset charset = data[0] & 1 ? GameCharset::Windows1251 : GameCharset::Windows1252;
  const ConstBytes file(data + 1, size - 1);
  const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());

  TextEncodingScan whole;
  whole.feed(file);
  const size_t cut = file.size() * (data[0] >> 1) / 127;
  TextEncodingScan twoBlocks;
  twoBlocks.feed(file.first(cut));
  twoBlocks.feed(file.subspan(cut));
  if (twoBlocks.encoding() != whole.encoding()) fuzzFailure("the scan depends on its blocks");

  DecodedText decoded = decodeTextFile(bytes, charset);
  if (decoded.encoding != whole.encoding()) fuzzFailure("decoded as another encoding");
  size_t last = 0;
  for (size_t i = 0; i < decoded.unmappable.size(); ++i) {
    size_t at = decoded.unmappable[i].at;
    if (at >= decoded.text.size() || decoded.text[at] != '?' || (i > 0 && at <= last))
      fuzzFailure("a lacking character is not where its place says");
    last = at;
  }
  switch (decoded.encoding) {
    case TextEncoding::CodePage:
      if (decoded.text != bytes || !decoded.unmappable.empty())
        fuzzFailure("a file in the code page did not come back as it was");
      break;
    case TextEncoding::Utf8:
      if (backToUtf8(decoded, charset) != bytes) fuzzFailure("UTF-8 did not come back");
      break;
    case TextEncoding::Utf8WithBom:
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
      break;
    case TextEncoding::Utf32Le:
    case TextEncoding::Utf32Be:
      if (!decoded.text.empty()) fuzzFailure("UTF-32 was read, not told");
      break;
  }
  return 0;
}
