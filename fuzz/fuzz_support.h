// Shared pieces of the fuzz targets: synthetic run states made once per build
// and copied per input, the image ranges a patch may change, and the failure
// report that stops the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run_state.h"

namespace torvane::fuzz {

// Which synthetic content a run state holds: the round-trip safe default;
// strings without terminators and strings holding tabs, quotes and line ends;
// strings without terminators only (a stats file carries those).
enum class Content : uint8_t { Plain, EdgeCases, Unterminated };
inline constexpr int kContentCount = 3;

// The synthetic run state of build `version`, made on first use and kept for
// the life of the process (libFuzzer calls a target millions of times).
const RunState& pristineRunState(int version, Content content = Content::Plain);

// A range of image bytes that a patch may change. With lowBytesOnly only the
// even bytes from `start` on may change: the text is 16-bit characters whose
// high bytes the tool never writes.
struct ImageRange {
  size_t start;
  size_t end;
  bool lowBytesOnly;
};

// The class record tables, the chained tables, the ammunition name rows and
// the Sound and Burst strings of a build.
std::vector<ImageRange> patchableImageRanges(int version);
// The gaps between them, up to the end of the file: the bytes no patch may touch.
std::vector<ImageRange> untouchableImageRanges(int version);

// The synthetic state with its names, descriptions and Sound strings emptied
// but for a few items and slots (the edge cases among them): a stats file of
// long random text in every row costs far more to write and read and reaches
// no more code. Made on first use.
inline constexpr int32_t kKeptItems[] = {0, 1, 7, 9, 349, 350};
inline constexpr int32_t kKeptSounds[] = {0, 1, 5, 6, 289, 290};
const RunState& compactRunState(int version, Content content);

// Whether the byte at `offset` lies in a Sound, Burst or ammunition name slot
// behind the end of its string in both images: a later row for the same place
// may leave there what an earlier, longer string wrote, which no value shows.
bool behindStringEnds(int version, ConstBytes a, ConstBytes b, size_t offset);
// The first byte of [from, to) where two images of a build differ, but for
// such bytes; npos when there is none.
size_t firstShownDifference(int version, ConstBytes a, ConstBytes b, size_t from = 0,
                            size_t to = std::string::npos);

// The first byte where an executable edited in memory differs in what it holds
// from `patched`, the patch of its own stats file: but for bytes behind string
// ends, the weapon attachment table's pairs count as a set (each patch's
// rebuild decides their order anew), and a string that fills its slot without
// a terminator in `edited` may end one character early in `patched` (patch
// writes at most the room less one, then the terminator). npos when none.
size_t firstDifferenceHeld(int version, ConstBytes edited, ConstBytes patched);

// A hash of the patchable ranges of an image.
uint64_t patchableHash(int version, ConstBytes image);

// A working copy of a pristine state, with buffers of the same sizes.
struct WorkingState {
  RunState state;
  // Bytes outside the patchable ranges that a write can reach: with write
  // protection, those that share a page with a patchable range; without, all.
  std::vector<ImageRange> unguarded;
  char* protectedStart = nullptr;  // the first write-protected page, if any
  size_t protectedLength = 0;      // from there to the end of the last one

  WorkingState() = default;
  WorkingState(const WorkingState&) = delete;
  WorkingState& operator=(const WorkingState&) = delete;
  ~WorkingState();

  void copyFrom(const RunState& pristine);
  // Copies [offset, offset + length) of the image back from `pristine`.
  void restoreImage(const RunState& pristine, size_t offset, size_t length);
  // Makes every whole page of the image outside the patchable ranges read-only,
  // so that a write there faults at once, with the writer on the stack: far
  // cheaper than comparing megabytes after every input.
  void guardOutside(int version);
  // The first byte outside the patchable ranges that differs from `pristine`,
  // or npos: only the unguarded ones need comparing.
  size_t firstChangeOutside(const RunState& pristine) const;
};

// Prints the finding to standard error and aborts, so libFuzzer keeps the input.
[[noreturn]] void fuzzFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline std::string_view asText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace torvane::fuzz
