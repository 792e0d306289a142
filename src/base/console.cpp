/*
 * Formats a message into a caller's stack buffer or string, then either hands the view to print,
 * which appends it to memory or writes and flushes it, or copies it into a returned string.
 */
#include "base/console.h"

#include <cstdarg>

namespace torvane {

void Console::print(std::string_view text) {
  if (out_ == nullptr) {
    captured_.append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

namespace {

// Formats into `small` when the text fits, else into `large` (paths can be
// long): the common short message costs no allocation.
std::string_view formatArguments(char (&small)[512], std::string& large, const char* format,
                                 va_list args) {
  va_list again;
  // The first vsnprintf consumes args, so a second pass needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  // The length excludes the terminating zero: 511 characters fit, 512 go to `large`.
  if (length < 0 || static_cast<size_t>(length) < sizeof small) {
    va_end(again);
    return length < 0 ? std::string_view() : std::string_view(small, static_cast<size_t>(length));
  }
  large.assign(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(large.data(), large.size(), format, again);
  va_end(again);
  // Drops the terminator's extra byte.
  large.pop_back();
  return large;
}

}  // namespace

void Console::printf(const char* format, ...) {
  char small[512];
  std::string large;
  va_list args;
  va_start(args, format);
  std::string_view text = formatArguments(small, large, format, args);
  va_end(args);
  if (!text.empty()) print(text);
}

std::string formatMessage(const char* format, ...) {
  char small[512];
  std::string large;
  va_list args;
  va_start(args, format);
  // Copied because the view points into this function's locals.
  std::string text(formatArguments(small, large, format, args));
  va_end(args);
  return text;
}

}  // namespace torvane
