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

void Console::printf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof small) {
    print(std::string_view(small, static_cast<size_t>(length)));
    return;
  }
  // Paths can be long; format again into a buffer of the exact size.
  std::string large(static_cast<size_t>(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.pop_back();
  print(large);
}

}  // namespace torvane
