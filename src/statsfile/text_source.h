// The characters of a stats file, one at a time with one character of
// push-back, read from a file in large blocks or from text in memory. A CR
// directly before a LF is dropped, so CR LF and LF files read alike; nothing
// else is translated (a Ctrl-Z byte is an ordinary character). Memory use does
// not depend on the file's size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "platform/files.h"

namespace torvane {

class TextSource {
 public:
  static constexpr int kEnd = -1;  // the end of the text, or a read error
  static constexpr size_t kBlockSize = 64 * 1024;

  // How text held in memory ends: as a file does, or as a stream that
  // reports a read error there (a test seam for a failing disk).
  enum class MemoryEnd : uint8_t { EndOfFile, ReadError };

  explicit TextSource(ConstBytes text, MemoryEnd end = MemoryEnd::EndOfFile);
  // Reads the open file from its current position; the file stays open.
  explicit TextSource(InputFile& file);
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  // The next character (0 to 255), or kEnd, again and again, once the text ended.
  int get() {
    if (next_ < limit_) {
      uint8_t c = data_[next_++];
      if (c != '\r') return c;
      return afterCarriageReturn();
    }
    return getFromNextBlock();
  }

  // Puts back `c`, which the last get() returned; the next get() returns it again.
  void unget(int c) {
    if (c != kEnd) --next_;
  }

  // Whether the text ended in a read error rather than at its end.
  bool failed() const { return failed_; }

 private:
  int afterCarriageReturn();
  int getFromNextBlock();
  bool nextBlock();

  const uint8_t* data_ = nullptr;
  size_t next_ = 0;
  size_t limit_;
  InputFile* file_ = nullptr;
  bool endsInError_ = false;
  bool finished_ = false;
  bool failed_ = false;
  // Byte 0 keeps the last byte of the block before, so that a character
  // read just before a block boundary can still be put back.
  std::array<uint8_t, 1 + kBlockSize> block_;
};

}  // namespace torvane
