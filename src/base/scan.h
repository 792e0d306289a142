// Scanning a run of bytes for the first of a few byte values, sixteen bytes at
// a time where the processor has SSE2 (every x86-64 one), one at a time
// elsewhere. The readers of text spend most of their time here.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvane {

// The position of the first byte of `bytes` that equals one of `stops`, or
// bytes.size() when there is none.
template <size_t N>
inline size_t findAnyOf(ConstBytes bytes, const std::array<uint8_t, N>& stops) {
  static_assert(N > 0);
  size_t at = 0;
#if defined(__SSE2__)
  __m128i wanted[N];
  for (size_t i = 0; i < N; ++i) wanted[i] = _mm_set1_epi8(static_cast<char>(stops[i]));
  constexpr size_t kChunk = sizeof(__m128i);
  for (; bytes.size() - at >= kChunk; at += kChunk) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.subspan(at).data()));
    __m128i hits = _mm_cmpeq_epi8(chunk, wanted[0]);
    for (size_t i = 1; i < N; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, wanted[i]));
    if (int mask = _mm_movemask_epi8(hits))
      return at + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)));
  }
#endif
  // The last bytes, fewer than a chunk (or all of them without SSE2).
  for (; at < bytes.size(); ++at)
    for (uint8_t stop : stops)
      if (bytes[at] == stop) return at;
  return bytes.size();
}

// The position of the first byte above 127, or bytes.size() when all are ASCII.
inline size_t findNonAscii(ConstBytes bytes) {
  size_t at = 0;
#if defined(__SSE2__)
  constexpr size_t kChunk = sizeof(__m128i);
  for (; bytes.size() - at >= kChunk; at += kChunk) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.subspan(at).data()));
    if (int mask = _mm_movemask_epi8(chunk))
      return at + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)));
  }
#endif
  for (; at < bytes.size(); ++at)
    if (bytes[at] >= 0x80) return at;
  return bytes.size();
}

}  // namespace torvane
