// Text of the game's strings as the page shows and takes it: the game stores
// one byte per character in the Windows code page of its language, while the
// page speaks UTF-8. Every byte has a character, so a string shown and typed
// back unchanged keeps its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "statsfile/code_pages.h"

namespace torvane {

// The bytes as UTF-8.
std::string decodeGameText(GameCharset charset, std::string_view bytes);

// The UTF-8 text as bytes of the code page. On failure `missing` holds the
// first character the code page lacks, or `loneSurrogate` the first surrogate
// that stands alone (the three-byte form that text from UTF-16 gives it);
// both are empty when the text is no UTF-8.
struct EncodedGameText {
  bool encoded = false;
  std::string bytes;
  std::string missing;
  char32_t loneSurrogate = 0;
};
EncodedGameText encodeGameText(GameCharset charset, std::string_view utf8);

}  // namespace torvane
