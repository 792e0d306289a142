// The characters of a stats file, one at a time with one character of
// push-back, read from a file in large blocks or from text in memory. A CR
// directly before a LF is dropped, so CR LF and LF files read alike; nothing
// else is translated (a Ctrl-Z byte is an ordinary character). Memory use does
// not depend on the file's size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bytes.h"
#include "base/scan.h"
#include "platform/files.h"
#include "statsfile/text_encoding.h"

namespace torvane {

// A set of byte values, for scanning runs of characters.
struct CharacterSet {
  std::array<bool, 256> holds{};
  constexpr explicit CharacterSet(std::string_view members) {
    for (char c : members) holds[static_cast<uint8_t>(c)] = true;
  }
  constexpr bool has(uint8_t c) const { return holds[c]; }
};

class TextSource {
 public:
  static constexpr int kEnd = -1;  // the end of the text, or a read error
  static constexpr size_t kBlockSize = 64 * 1024;

  // How text held in memory ends: as a file does, or as a stream that
  // reports a read error there (a test seam for a failing disk).
  enum class MemoryEnd : uint8_t { EndOfFile, ReadError };

  // Whether readers may look at the block ahead() to take whole rows and
  // columns at once. Off, ahead() is always empty and every reader takes the
  // careful way, character by character: the reference the quick ways are
  // checked against.
  enum class Lookahead : uint8_t { Block, Off };

  explicit TextSource(ConstBytes text, MemoryEnd end = MemoryEnd::EndOfFile,
                      Lookahead lookahead = Lookahead::Block);
  // Text converted from another encoding, with the places of the characters
  // the code page lacks (a '?' stands in each).
  explicit TextSource(const DecodedText& decoded, MemoryEnd end = MemoryEnd::EndOfFile);
  // Reads the open file from its current position; the file stays open.
  explicit TextSource(InputFile& file, Lookahead lookahead = Lookahead::Block);
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  // The next character (0 to 255), or kEnd, again and again, once the text ended.
  int get() {
    if (next_ < limit_) {
      uint8_t c = *next_++;
      if (c != '\r') return c;
      return afterCarriageReturn();
    }
    return getFromNextBlock();
  }

  // Puts back `c`, which the last get() returned; the next get() returns it again.
  void unget(int c) {
    if (c != kEnd) --next_;
  }

  // Takes the characters up to the first one of `stops`, a CR or the end of
  // the block, whichever comes first; get() reads on from there. The run
  // stays valid until the next get(). Nothing is put back after it.
  template <size_t N>
  std::string_view takeRun(const std::array<uint8_t, N>& stops) {
    std::array<uint8_t, N + 1> stopsAndCarriageReturn;
    for (size_t i = 0; i < N; ++i) stopsAndCarriageReturn[i] = stops[i];
    stopsAndCarriageReturn[N] = '\r';
    const uint8_t* start = next_;
    size_t length = findAnyOf({next_, limit_}, stopsAndCarriageReturn);
    next_ += length;
    return {reinterpret_cast<const char*>(start), length};
  }

  // The unread characters of the current block, CRs not yet dropped, for a
  // reader that looks ahead and then skip()s what it used (at most all of
  // them). A read that needs what lies beyond takes the careful way.
  ConstBytes ahead() const {
    if (lookahead_ == Lookahead::Off) return {};
    return {next_, limit_};
  }
  void skip(size_t count) { next_ += count; }

  // Whether the text ended in a read error rather than at its end.
  bool failed() const { return failed_; }

  // Text in memory: how far it was read, and the first character the code
  // page lacked that stood from `start` up to there (null when none did).
  size_t position() const { return start_ == nullptr ? 0 : static_cast<size_t>(next_ - start_); }
  const UnmappableCharacter* unmappableSince(size_t start) const;

 private:
  int afterCarriageReturn();
  int getFromNextBlock();
  bool nextBlock();

  const uint8_t* next_ = nullptr;
  const uint8_t* limit_ = nullptr;
  const uint8_t* start_ = nullptr;  // of text in memory
  std::span<const UnmappableCharacter> unmappable_;
  InputFile* file_ = nullptr;
  Lookahead lookahead_ = Lookahead::Block;
  bool endsInError_ = false;
  bool finished_ = false;
  bool failed_ = false;
  // Byte 0 keeps the last byte of the block before, so that a character
  // read just before a block boundary can still be put back.
  std::array<uint8_t, 1 + kBlockSize> block_;
};

}  // namespace torvane
