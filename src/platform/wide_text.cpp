#include "platform/wide_text.h"

namespace torvane {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf8(std::string& out, char32_t code) {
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

void appendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
    return;
  }
  code -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 | code >> 10));
  out.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
}

// The length of the sequence that starts with `lead` and the lowest code it
// may spell (a longer form of a smaller code is refused); 0 for no lead.
struct SequenceStart {
  unsigned char lowest, highest;  // the range of the lead byte
  int length;
  char32_t smallestCode;
};
constexpr SequenceStart kSequenceStarts[] = {
    {0x00, 0x7F, 1, 0x0},
    {0xC2, 0xDF, 2, 0x80},
    {0xE0, 0xEF, 3, 0x800},
    {0xF0, 0xF4, 4, 0x10000},
};

}  // namespace

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, unit);
  }
  return out;
}

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const SequenceStart* start = nullptr;
    for (const SequenceStart& candidate : kSequenceStarts)
      if (lead >= candidate.lowest && lead <= candidate.highest) start = &candidate;
    char32_t code = 0;
    int length = start != nullptr ? start->length : 0;
    if (length > 0 && i + static_cast<size_t>(length) <= text.size()) {
      code = length == 1 ? lead : lead & (0x3F >> (length - 1));
      for (int k = 1; k < length && length > 0; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((next & 0xC0) != 0x80) length = 0;
        code = code << 6 | (next & 0x3F);
      }
    } else {
      length = 0;
    }
    if (length == 0 || code < start->smallestCode || code > 0x10FFFF) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    appendUtf16(out, code);
    i += static_cast<size_t>(length);
  }
  return out;
}

}  // namespace torvane
