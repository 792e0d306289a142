// The one sink for everything the tool prints. The real tool writes through to
// standard output at once (progress must show before a slow step); tests
// capture the exact bytes instead.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace torvane {

class Console {
 public:
  // Captures output in memory; see captured().
  Console() = default;
  // Writes output to `out`, flushing after every message.
  explicit Console(std::FILE* out) : out_(out) {}

  void print(std::string_view text);
  // printf-style formatting of one message.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const std::string& captured() const { return captured_; }
  void clearCaptured() { captured_.clear(); }

 private:
  std::FILE* out_ = nullptr;
  std::string captured_;
};

// One message formatted as Console::printf prints it, for callers that keep
// the text (a report line, a conflict) instead of printing it at once.
std::string formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace torvane
