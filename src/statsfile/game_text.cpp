/*
 * Converts text between UTF-8 and the single-byte charset that a version's label selects. Both
 * directions work from one table: a byte below 0x80 is its own code point, and upperHalf gives the
 * code point of each byte from 0x80 on. Decoding looks a byte up directly, while encoding searches
 * the table backwards and gives up the whole text at the first character it cannot turn into a
 * byte.
 */
#include "statsfile/game_text.h"

#include <string_view>

namespace torvane {

namespace {

// Writes at most three bytes, so c must not exceed 0xFFFF. For example, 0x416 becomes 0xD0 0x96.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One UTF-8 sequence at `at`, advancing it; nothing for a broken sequence,
// an overlong form or a surrogate.
bool nextCodePoint(std::string_view text, size_t& at, char32_t& c) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                                        : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + static_cast<size_t>(length) > text.size()) return false;
  // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    uint8_t next = byte(at + static_cast<size_t>(i));
    if ((next & 0xC0) != 0x80) return false;
    value = value << 6 | (next & 0x3F);
  }
  // Indexed by length: 0xC1 0x81 gives 0x41, below 0x80, and is refused.
  constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLowest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return false;
  at += static_cast<size_t>(length);
  c = value;
  return true;
}

}  // namespace

GameCharset gameCharsetOf(const VersionRecord& version) {
  std::string_view label = version.label;
  return label.ends_with("Russian") ? GameCharset::Windows1251 : GameCharset::Windows1252;
}

const GameCharsetInfo& gameCharsetInfo(GameCharset charset) {
  for (const GameCharsetInfo& info : kGameCharsets)
    if (info.charset == charset) return info;
  return kGameCharsets[0];
}

std::string decodeGameText(GameCharset charset, std::string_view bytes) {
  const GameCharsetInfo& info = gameCharsetInfo(charset);
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    auto byte = static_cast<uint8_t>(b);
    appendUtf8(out, byte < 0x80 ? byte : info.upperHalf[byte - 0x80]);
  }
  return out;
}

EncodedGameText encodeGameText(GameCharset charset, std::string_view utf8) {
  const GameCharsetInfo& info = gameCharsetInfo(charset);
  EncodedGameText result;
  result.bytes.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    size_t start = at;
    char32_t c = 0;
    if (!nextCodePoint(utf8, at, c)) {
      // Here missing is not set, which tells broken UTF-8 from a character the charset lacks.
      result.bytes.clear();
      return result;
    }
    int byte = c < 0x80 ? static_cast<int>(c) : -1;
    for (int i = 0; byte < 0 && i < 128; ++i)
      if (info.upperHalf[i] == c) byte = 0x80 + i;
    if (byte < 0) {
      result.bytes.clear();
      // nextCodePoint has moved `at` past the character, so this is its whole UTF-8 sequence.
      result.missing = std::string(utf8.substr(start, at - start));
      return result;
    }
    result.bytes += static_cast<char>(byte);
  }
  result.encoded = true;
  return result;
}

}  // namespace torvane
