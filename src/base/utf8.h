// UTF-8, the text of the page and of paths inside the tool, and UTF-16, the
// text of Windows and of JavaScript.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {

inline void appendUtf8(std::string& out, char32_t code) {
  auto byte = [&](char32_t value) { out.push_back(static_cast<char>(value)); };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | code >> 6);
    byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    byte(0xE0 | code >> 12);
    byte(0x80 | (code >> 6 & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | code >> 18);
    byte(0x80 | (code >> 12 & 0x3F));
    byte(0x80 | (code >> 6 & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

inline bool isSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// The length of the sequence that `lead` begins, or 0 for a byte that begins none.
inline int utf8SequenceLength(uint8_t lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                              : (lead >> 3) == 0x1E ? 4 : 0;
}

// One sequence at `at`, advancing past it; false, with `at` unchanged, for a
// broken sequence, an overlong form or a code beyond U+10FFFF. The three-byte
// forms of surrogates are taken: whether they may stand is the caller's rule.
inline bool nextUtf8(std::string_view text, size_t& at, char32_t& code) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  int length = utf8SequenceLength(lead);
  if (length == 0 || at + static_cast<size_t>(length) > text.size()) return false;
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    uint8_t next = byte(at + static_cast<size_t>(i));
    if ((next & 0xC0) != 0x80) return false;
    value = value << 6 | (next & 0x3F);
  }
  constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLowest[length] || value > 0x10FFFF) return false;
  at += static_cast<size_t>(length);
  code = value;
  return true;
}

// One character at `at`, advancing past it: a surrogate pair gives the
// character it stands for, a surrogate without its partner itself.
inline char32_t nextUtf16(std::u16string_view text, size_t& at) {
  char32_t unit = text[at++];
  if (unit >= 0xD800 && unit <= 0xDBFF && at < text.size() && text[at] >= 0xDC00 &&
      text[at] <= 0xDFFF)
    return 0x10000 + ((unit - 0xD800) << 10) + (text[at++] - 0xDC00);
  return unit;
}

}  // namespace torvane
