// SPDX-License-Identifier: MIT
// Finding bytes in the door's short stretches of text (a line, the gap
// between two brackets) sixteen bytes at a time, in the code itself: for
// stretches of a few dozen bytes a call of memchr, and one for each of two
// bytes sought, costs more than the search.
#ifndef DOOR_BYTE_SCAN_H_
#define DOOR_BYTE_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace door {

namespace byte_scan {

// Sixteen bytes compared at once (the compiler's vectors: SSE2 on x86-64,
// NEON on arm64, plain words elsewhere).
using Block = uint8_t __attribute__((vector_size(16)));

inline Block Load(const char* at) {
  Block block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

}  // namespace byte_scan

// The first byte from `from` to `end` that is `a` or `b`; end when none is.
inline const char* FindEither(const char* from, const char* end, char a,
                              char b) {
  using byte_scan::Block;
  const Block as = Block{} + static_cast<uint8_t>(a);
  const Block bs = Block{} + static_cast<uint8_t>(b);
  for (; end - from >= 16; from += 16) {
    const Block block = byte_scan::Load(from);
    const auto matches = (block == as) | (block == bs);
#if defined(__SSE2__)
    // One bit a byte, the first byte's lowest.
    const auto bits = static_cast<uint32_t>(
        _mm_movemask_epi8(reinterpret_cast<__m128i>(matches)));
    if (bits != 0) return from + std::countr_zero(bits);
#else
    // Which of the sixteen it is, the loop below finds.
    uint64_t halves[2];
    std::memcpy(halves, &matches, sizeof halves);
    if ((halves[0] | halves[1]) != 0) break;
#endif
  }
  for (; from < end; ++from) {
    if (*from == a || *from == b) return from;
  }
  return end;
}

// The first `ch` from `from` to `end`; end when there is none.
inline const char* Find(const char* from, const char* end, char ch) {
  return FindEither(from, end, ch, ch);
}

// Calls visit(at) for each `ch` from `from` to `end`, in order, for as long
// as it returns true.
template <typename Visit>
void ForEachOf(const char* from, const char* end, char ch, Visit&& visit) {
#if defined(__SSE2__)
  // The whole stretch once, sixteen bytes at a time.
  using byte_scan::Block;
  const Block chs = Block{} + static_cast<uint8_t>(ch);
  for (; end - from >= 16; from += 16) {
    auto bits = static_cast<uint32_t>(_mm_movemask_epi8(
        reinterpret_cast<__m128i>(byte_scan::Load(from) == chs)));
    for (; bits != 0; bits &= bits - 1) {
      if (!visit(from + std::countr_zero(bits))) return;
    }
  }
#endif
  for (from = Find(from, end, ch); from != end;
       from = Find(from + 1, end, ch)) {
    if (!visit(from)) return;
  }
}

}  // namespace door

#endif  // DOOR_BYTE_SCAN_H_
