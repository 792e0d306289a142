/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, putting U+FFFD where UTF-8 does
 * not decode.
 */
#include "platform/wide_text.h"

#include "base/utf8.h"

namespace torvane {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
    return;
  }
  // The 20 bits left split into two surrogates: 0x1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
  code -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 | code >> 10));
  out.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
}

}  // namespace

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) appendUtf8(out, nextUtf16(text, i));
  return out;
}

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t code = 0;
    if (nextUtf8(text, i, code)) {
      appendUtf16(out, code);
    } else {
      out.push_back(kReplacement);
      // Without this step, malformed input could hold the loop in place forever.
      ++i;
    }
  }
  return out;
}

}  // namespace torvane
