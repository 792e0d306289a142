// Text files as people save them. The tool writes its text files in the
// game's code page, and a file in it is read as it stands; a spreadsheet's
// "Unicode text", a PowerShell redirection or an editor that saves UTF-8 gives
// a file in another encoding, which is converted to the code page first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/console.h"
#include "statsfile/code_pages.h"

namespace torvane {

enum class TextEncoding : uint8_t {
  CodePage,     // no byte order mark, and not UTF-8 with a character beyond ASCII
  Utf8,         // valid UTF-8 throughout, with a character beyond ASCII
  Utf8WithBom,  // EF BB BF first
  Utf16Le,      // FF FE first
  Utf16Be,      // FE FF first
  Utf32Le,      // FF FE 00 00 first: told, not read
  Utf32Be,      // 00 00 FE FF first: told, not read
};

constexpr bool isUtf32(TextEncoding encoding) {
  return encoding == TextEncoding::Utf32Le || encoding == TextEncoding::Utf32Be;
}

// "UTF-8", "UTF-8 with a byte order mark", "UTF-16 LE", "UTF-16 BE",
// "UTF-32 LE", "UTF-32 BE"; "" for the code page.
const char* textEncodingName(TextEncoding encoding);

// Tells a text's encoding from its bytes fed in order, a block at a time, so
// that a file need not be held whole to learn that it is in the code page.
class TextEncodingScan {
 public:
  void feed(ConstBytes bytes);
  // No more bytes can change the answer.
  // FF FE may still become UTF-32's mark, until its next two bytes are seen.
  bool decided() const {
    if (headSize_ < sizeof head_ && (bom_ == TextEncoding::Utf16Le || bom_ == TextEncoding::CodePage))
      return false;
    return bom_ != TextEncoding::CodePage || notUtf8_;
  }
  // The answer, once every byte was fed (or it was decided).
  TextEncoding encoding() const;

 private:
  void feedHead(ConstBytes bytes);

  uint8_t head_[4] = {};  // the first bytes, for the byte order mark
  size_t headSize_ = 0;
  TextEncoding bom_ = TextEncoding::CodePage;
  uint8_t pending_[4] = {};  // a UTF-8 sequence that the last block cut short
  size_t pendingSize_ = 0;
  bool beyondAscii_ = false;
  bool notUtf8_ = false;
};

// A character of the file that the code page lacks, or a byte that is not
// UTF-8 (U+FFFD, with the byte and where it lies). The text holds a '?' in
// its place.
struct UnmappableCharacter {
  size_t at;  // of the '?', in the decoded text
  char32_t character;
  int32_t invalidByte = -1;  // 0 to 255 for a byte that is not UTF-8
  int64_t fileOffset = 0;    // of that byte, from the file's first byte
};

struct DecodedText {
  std::string text;  // in the game's code page, byte order mark dropped
  TextEncoding encoding = TextEncoding::CodePage;
  std::vector<UnmappableCharacter> unmappable;  // in the order of the text
};

// The file's text in the game's code page: the bytes as they are for a file in
// the code page, converted for one in another encoding; no text for UTF-32,
// which is told and not read.
DecodedText decodeTextFile(std::string_view bytes, GameCharset charset);

// The note that tells which encoding was read; nothing for the code page.
void noteTextEncoding(TextEncoding encoding, GameCharset charset, Console& console);

}  // namespace torvane
