// The characters of a stats file, one at a time with one character of
// push-back, read from a file in large blocks or from text in memory. A CR
// directly before a LF is dropped, so CR LF and LF files read alike; nothing
// else is translated (a Ctrl-Z byte is an ordinary character). Memory use does
// not depend on the file's size, and the reading is bounded: a line or a file
// past its limit ends the text as a read error does, with the limit told.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/scan.h"
#include "platform/files.h"
#include "statsfile/text_encoding.h"

namespace torvane {

// How long a line and how large a text file may be. The lines of a stats file
// are a few hundred bytes; the limits are far above what any edit makes, so
// that only endless or runaway input (a device, a never-ending pipe) meets them.
struct TextLimits {
  size_t lineBytes = size_t{64} << 20;  // 64 MiB between two line feeds
  size_t fileBytes = size_t{256} << 20;  // 256 MiB in all
};
inline constexpr TextLimits kTextLimits{};

enum class TextLimit : uint8_t { None, LineTooLong, FileTooLarge };

// The bytes of a text fed block by block, against the limits: the length of
// the line being read and the whole size so far.
class TextBound {
 public:
  explicit TextBound(const TextLimits& limits = kTextLimits) : limits_(limits) {}
  // How many of `bytes` lie within the limits (all of them until one is passed).
  size_t feed(ConstBytes bytes);
  TextLimit passed() const { return passed_; }
  const TextLimits& limits() const { return limits_; }
  // Where the last line fed begins: bytes fed before its first byte.
  size_t lastLineStart() const { return total_ - line_; }

 private:
  TextLimits limits_;
  size_t line_ = 0;  // bytes since the last line feed
  size_t total_ = 0;
  TextLimit passed_ = TextLimit::None;
};

// A text read whole from an open file, up to its end, a read error or a limit.
struct BoundedText {
  std::string bytes;
  bool failed = false;  // a read error ended it
  TextLimit limit = TextLimit::None;
};
// Appends the rest of the file to `text`, which holds its first bytes
// already. Past a limit it stops with the block that passed it.
void readBoundedText(InputFile& file, BoundedText& text, const TextLimits& limits = kTextLimits);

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
                      Lookahead lookahead = Lookahead::Block,
                      const TextLimits& limits = kTextLimits);
  // Text converted from another encoding, with the places of the characters
  // the code page lacks (a '?' stands in each).
  explicit TextSource(const DecodedText& decoded, MemoryEnd end = MemoryEnd::EndOfFile,
                      const TextLimits& limits = kTextLimits);
  // Reads the open file from its current position; the file stays open.
  explicit TextSource(InputFile& file, Lookahead lookahead = Lookahead::Block,
                      const TextLimits& limits = kTextLimits);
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
  // Which limit ended the text, if one did (the text then counts as failed).
  TextLimit limitPassed() const { return bound_.passed(); }
  const TextLimits& limits() const { return bound_.limits(); }
  // The text's last byte, as it stands (a CR not dropped), once get() met
  // its end; kEnd for an empty text.
  int lastByte() const { return limit_ > base_ ? limit_[-1] : kEnd; }
  // Whether get() met the end of the text.
  bool ended() const { return finished_; }
  // Where the text's last line begins, once it was read to its end.
  size_t lastLineStart() const { return bound_.lastLineStart(); }

  // How far the text was read, in bytes from its first one (CRs counted);
  // in memory, the first character the code page lacked that stood from
  // `start` up to there (null when none did).
  size_t position() const { return blockPosition_ + static_cast<size_t>(next_ - blockBase_); }
  const UnmappableCharacter* unmappableSince(size_t start) const;

 private:
  int afterCarriageReturn();
  int getFromNextBlock();
  bool nextBlock();

  const uint8_t* next_ = nullptr;
  const uint8_t* limit_ = nullptr;
  const uint8_t* start_ = nullptr;  // of text in memory
  const uint8_t* base_ = nullptr;   // where the bytes read so far begin
  const uint8_t* blockBase_ = nullptr;  // the current block's first byte
  size_t blockPosition_ = 0;            // and its place in the text
  TextBound bound_;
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
