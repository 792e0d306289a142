// Shared pieces of the fuzz targets: synthetic run states made once per build
// and copied per input, the image ranges a patch may change, and the failure
// report that stops the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "run_state.h"

namespace torvane::fuzz {

// Which synthetic content a run state holds: the round-trip safe default, or
// strings without terminators and strings holding tabs, quotes and line ends.
enum class Content : uint8_t { Plain, EdgeCases };
inline constexpr int kContentCount = 2;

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
