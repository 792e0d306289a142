/*
 * Picks the 8-bit code page of a build and finds the byte that spells a character in it. A page is
 * ordered by byte, so its upper 128 characters are sorted by code at compile time and searched
 * from there; codes below 0x80 are their own byte.
 */
#include "statsfile/code_pages.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace torvane {

namespace {

struct CodeToByte {
  char32_t code;
  uint8_t byte;
};
using UpperHalfByCode = std::array<CodeToByte, 128>;

// The upper half of a code page sorted by character, for a binary search.
constexpr UpperHalfByCode upperHalfByCode(const GameCharsetInfo& info) {
  UpperHalfByCode sorted{};
  for (int i = 0; i < 128; ++i) {
    CodeToByte entry{info.upperHalf[i], static_cast<uint8_t>(0x80 + i)};
    // Insertion sort: greater codes move up one place. Equal codes stay in byte order, so the
    // search meets the lowest byte first.
    int at = i;
    for (; at > 0 && sorted[static_cast<size_t>(at - 1)].code > entry.code; --at)
      sorted[static_cast<size_t>(at)] = sorted[static_cast<size_t>(at - 1)];
    sorted[static_cast<size_t>(at)] = entry;
  }
  return sorted;
}

// codePageByte indexes the sorted tables by the enum's value, so they must stand in the enum's
// order.
static_assert(kGameCharsets[0].charset == GameCharset::Windows1252 &&
              kGameCharsets[1].charset == GameCharset::Windows1251);
constexpr UpperHalfByCode kUpperHalvesByCode[] = {
    upperHalfByCode(kGameCharsets[0]),
    upperHalfByCode(kGameCharsets[1]),
};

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

int codePageByte(GameCharset charset, char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  const UpperHalfByCode& table = kUpperHalvesByCode[static_cast<int>(charset)];
  auto found = std::lower_bound(table.begin(), table.end(), c,
                                [](const CodeToByte& entry, char32_t code) { return entry.code < code; });
  // lower_bound stops at the first code not below c, which may be another character or the end;
  // both give -1.
  return found != table.end() && found->code == c ? found->byte : -1;
}

}  // namespace torvane
