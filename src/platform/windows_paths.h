// The Windows side of paths: the tool holds them as UTF-8, the system's wide
// (W) calls take UTF-16.
#pragma once
#ifdef _WIN32

#include <string>

namespace torvane {

// The path to hand to a wide call: as typed, or, where the whole path is
// longer than the system's 260-character limit, its full form behind \\?\,
// to which the limit does not apply.
std::wstring systemPath(const char* path);

// A UTF-16 text, such as an argument of the command line, as UTF-8.
std::string utf8FromWide(const wchar_t* text);

}  // namespace torvane

#endif
