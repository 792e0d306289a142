/*
 * Converts game strings between code page bytes and UTF-8 through the tables of the charset;
 * encoding stops at the first character it cannot place.
 */
#include "editing/game_text.h"

#include <string_view>

#include "base/utf8.h"

namespace torvane {

std::string decodeGameText(GameCharset charset, std::string_view bytes) {
  const GameCharsetInfo& info = gameCharsetInfo(charset);
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    auto byte = static_cast<uint8_t>(b);
    // Byte 0xE9 takes entry 0x69 of the upper half.
    appendUtf8(out, byte < 0x80 ? byte : info.upperHalf[byte - 0x80]);
  }
  return out;
}

EncodedGameText encodeGameText(GameCharset charset, std::string_view utf8) {
  EncodedGameText result;
  result.bytes.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    size_t start = at;
    char32_t c = 0;
    if (!nextUtf8(utf8, at, c) || isSurrogate(c)) {
      if (isSurrogate(c)) result.loneSurrogate = c;
      // Drops what was already converted, so a failure carries no partial string.
      result.bytes.clear();
      return result;
    }
    int byte = codePageByte(charset, c);
    if (byte < 0) {
      result.bytes.clear();
      // nextUtf8 has moved `at` past the character.
      result.missing = std::string(utf8.substr(start, at - start));
      return result;
    }
    result.bytes += static_cast<char>(byte);
  }
  result.encoded = true;
  return result;
}

}  // namespace torvane
