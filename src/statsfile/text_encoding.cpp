/*
 * Finds out how a text file is encoded and turns its text into the game's single-byte code page.
 * The scan can take the file in blocks: a byte order mark at the start decides, and without one
 * the bytes must hold to UTF-8 throughout. Decoding runs the same scan over the whole file, skips
 * the mark and converts character by character; what the code page lacks becomes a '?' and is
 * listed with its position in the decoded text. Text taken as already in the code page is passed
 * on byte for byte.
 */
#include "statsfile/text_encoding.h"

#include <algorithm>
#include <cstring>

#include "base/scan.h"
#include "base/utf8.h"
#include "statsfile/patch_messages.h"

namespace torvane {

namespace {

struct ByteOrderMark {
  TextEncoding encoding;
  uint8_t bytes[4];
  size_t size;
};
// A later mark that matches wins: UTF-32 LE's begins as UTF-16 LE's does.
constexpr ByteOrderMark kByteOrderMarks[] = {
    {TextEncoding::Utf8WithBom, {0xEF, 0xBB, 0xBF, 0}, 3},
    {TextEncoding::Utf16Le, {0xFF, 0xFE, 0, 0}, 2},
    {TextEncoding::Utf16Be, {0xFE, 0xFF, 0, 0}, 2},
    {TextEncoding::Utf32Le, {0xFF, 0xFE, 0, 0}, 4},
    {TextEncoding::Utf32Be, {0, 0, 0xFE, 0xFF}, 4},
};

constexpr char32_t kReplacement = 0xFFFD;

// Gives 0 for CodePage and Utf8, which have no entry in the table, so their text begins at the
// file's first byte.
size_t byteOrderMarkSize(TextEncoding encoding) {
  for (const ByteOrderMark& mark : kByteOrderMarks)
    if (mark.encoding == encoding) return mark.size;
  return 0;
}

std::string_view asText(ConstBytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The character in the code page, or a '?' and its place among the unmappable.
void appendInCodePage(DecodedText& decoded, GameCharset charset, char32_t c) {
  int byte = codePageByte(charset, c);
  // A surrogate is refused whatever codePageByte makes of it. The position is taken before the '?'
  // is added, so it is the index of the '?' itself: 2 after "ab".
  if (byte < 0 || isSurrogate(c)) {
    decoded.unmappable.push_back({decoded.text.size(), c});
    byte = '?';
  }
  decoded.text += static_cast<char>(byte);
}

// `bytes` begin at `fileOffset` of the file, after the byte order mark.
void decodeUtf8(std::string_view bytes, int64_t fileOffset, GameCharset charset,
                DecodedText& decoded) {
  ConstBytes all(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    size_t ascii = findNonAscii(all.subspan(at));
    decoded.text.append(bytes.substr(at, ascii));
    at += ascii;
    if (at == bytes.size()) break;
    char32_t c = 0;
    // On success `at` moves past the sequence; after a failure one byte is skipped and reading
    // resumes at the next. Bad bytes get here only from files with a byte order mark, as the scan
    // takes an unmarked file that holds one for CodePage.
    if (!nextUtf8(bytes, at, c)) {
      // Named by the byte and its place: U+FFFD would say nothing of either.
      decoded.unmappable.push_back({decoded.text.size(), kReplacement,
                                    static_cast<uint8_t>(bytes[at]),
                                    fileOffset + static_cast<int64_t>(at)});
      decoded.text += '?';
      ++at;
      continue;
    }
    appendInCodePage(decoded, charset, c);
  }
}

void decodeUtf16(std::string_view bytes, bool bigEndian, GameCharset charset,
                 DecodedText& decoded) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    // Built from single bytes, so the machine's own byte order plays no part: 00 41 big-endian and
    // 41 00 little-endian both give 0x0041.
    auto first = static_cast<uint8_t>(bytes[2 * i]);
    auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  for (size_t at = 0; at < units.size();) appendInCodePage(decoded, charset, nextUtf16(units, at));
  if (bytes.size() % 2 != 0) appendInCodePage(decoded, charset, kReplacement);  // half a unit
}

}  // namespace

const char* textEncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::CodePage: break;
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf8WithBom: return "UTF-8 with a byte order mark";
    case TextEncoding::Utf16Le: return "UTF-16 LE";
    case TextEncoding::Utf16Be: return "UTF-16 BE";
    case TextEncoding::Utf32Le: return "UTF-32 LE";
    case TextEncoding::Utf32Be: return "UTF-32 BE";
  }
  return "";
}

// Gathers the file's first bytes over several blocks if need be, since a mark may be split between
// them. The bytes are only copied: feed() goes on to check the same block as UTF-8.
void TextEncodingScan::feedHead(ConstBytes bytes) {
  size_t taken = std::min(bytes.size(), sizeof head_ - headSize_);
  if (taken > 0) std::memcpy(head_ + headSize_, bytes.data(), taken);
  headSize_ += taken;
  for (const ByteOrderMark& mark : kByteOrderMarks)
    if (headSize_ >= mark.size && std::memcmp(head_, mark.bytes, mark.size) == 0)
      bom_ = mark.encoding;
}

void TextEncodingScan::feed(ConstBytes bytes) {
  if (decided()) return;
  if (headSize_ < sizeof head_) {
    feedHead(bytes);
    if (decided()) return;
  }
  // Asked only after the head has had its bytes: a first block of just FF fails as UTF-8, yet an
  // FE in the next one must still complete a mark.
  if (notUtf8_) return;
  size_t at = 0;
  // A sequence the last block cut short, completed from this one.
  if (pendingSize_ > 0) {
    // If a block ends in C3 and the next begins with A9, the pair is checked here and the loop
    // below starts at 1. Very short blocks may need several calls to fill the sequence.
    auto length = static_cast<size_t>(utf8SequenceLength(pending_[0]));
    size_t taken = std::min(bytes.size(), length - pendingSize_);
    std::memcpy(pending_ + pendingSize_, bytes.data(), taken);
    pendingSize_ += taken;
    at = taken;
    if (pendingSize_ < length) return;
    size_t next = 0;
    char32_t c = 0;
    std::string_view sequence(reinterpret_cast<const char*>(pending_), pendingSize_);
    if (!nextUtf8(sequence, next, c) || isSurrogate(c)) {
      notUtf8_ = true;
      return;
    }
    pendingSize_ = 0;
  }
  std::string_view text = asText(bytes);
  while (at < bytes.size()) {
    at += findNonAscii(bytes.subspan(at));
    if (at == bytes.size()) break;
    beyondAscii_ = true;
    auto length = static_cast<size_t>(utf8SequenceLength(bytes[at]));
    // A sequence running past the block's end is held back, not judged. A length of 1 or less
    // cannot be waiting for more bytes and goes to nextUtf8.
    if (length > 1 && at + length > bytes.size()) {
      pendingSize_ = bytes.size() - at;
      std::memcpy(pending_, bytes.data() + at, pendingSize_);
      return;
    }
    char32_t c = 0;
    if (!nextUtf8(text, at, c) || isSurrogate(c)) {
      notUtf8_ = true;
      return;
    }
  }
}

// A mark outranks the UTF-8 check. Pure ASCII counts as CodePage and so needs no conversion; so
// does text whose last sequence is still incomplete, such as "caf" followed by a lone C3.
TextEncoding TextEncodingScan::encoding() const {
  if (bom_ != TextEncoding::CodePage) return bom_;
  bool utf8 = beyondAscii_ && !notUtf8_ && pendingSize_ == 0;
  return utf8 ? TextEncoding::Utf8 : TextEncoding::CodePage;
}

DecodedText decodeTextFile(std::string_view bytes, GameCharset charset) {
  DecodedText decoded;
  TextEncodingScan scan;
  scan.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  decoded.encoding = scan.encoding();
  std::string_view body = bytes.substr(byteOrderMarkSize(decoded.encoding));
  switch (decoded.encoding) {
    case TextEncoding::CodePage: decoded.text.assign(bytes); break;
    case TextEncoding::Utf8:
    case TextEncoding::Utf8WithBom:
      // Enough for the whole result: each character takes at least one byte of UTF-8 and gives
      // exactly one byte.
      decoded.text.reserve(body.size());
      decodeUtf8(body, static_cast<int64_t>(bytes.size() - body.size()), charset, decoded);
      break;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
      decoded.text.reserve(body.size() / 2);
      decodeUtf16(body, decoded.encoding == TextEncoding::Utf16Be, charset, decoded);
      break;
    // UTF-32 is recognised but not decoded: the text stays empty, and only `encoding` tells the
    // caller why.
    case TextEncoding::Utf32Le:
    case TextEncoding::Utf32Be: break;
  }
  return decoded;
}

// Silent where no text was converted: code page text is kept as it is, and UTF-32 yields none.
void noteTextEncoding(TextEncoding encoding, GameCharset charset, Console& console) {
  if (encoding == TextEncoding::CodePage || isUtf32(encoding)) return;
  console.printf(kPatchMessages.textConverted, textEncodingName(encoding),
                 gameCharsetInfo(charset).name);
}

}  // namespace torvane
