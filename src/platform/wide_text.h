// Paths travel through the tool as UTF-8; Windows names files in UTF-16.
// A Windows name may hold a surrogate without its partner, which UTF-8 cannot
// spell: such a unit travels as its own three-byte form (as WTF-8 does), so
// every name Windows can hold comes back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace torvane {

std::string utf8FromUtf16(std::u16string_view text);
// A byte that starts no valid sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

}  // namespace torvane
