// The byte operations of the kernel with the 128-bit vectors every x86-64
// processor has: sixteen bytes compared at once.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/bytes/scalar.h"

namespace sdk::bytes::sse2 {

// The bits of the sixteen bytes for which `found` holds all ones.
[[gnu::always_inline]] inline std::uint64_t bitsOf(__m128i found) {
  // The instruction leaves the bits above the sixteen clear: no narrowing is needed.
  return static_cast<unsigned>(_mm_movemask_epi8(found));
}
[[gnu::always_inline]] inline __m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

[[gnu::always_inline]] inline bool Same(const char* a, const char* b, std::size_t n) {
  if (n < 16) return scalar::Same(a, b, n);
  const auto same16 = [](const char* x, const char* y) {
    return bitsOf(_mm_cmpeq_epi8(load16(x), load16(y))) == 0xFFFF;
  };
  for (; n > 16; a += 16, b += 16, n -= 16) {
    if (!same16(a, b)) return false;
  }
  // The last sixteen are read whole, overlapping those compared before them.
  return same16(a + n - 16, b + n - 16);
}

template <char... C>
[[gnu::always_inline]] inline std::array<std::uint64_t, sizeof...(C)> Positions(const char* p, char fold = 0) {
  std::array<std::uint64_t, sizeof...(C)> found{};
#pragma GCC unroll 4
  for (std::size_t at = 0; at < 64; at += 16) {
    const __m128i bytes = _mm_or_si128(load16(p + at), _mm_set1_epi8(fold));
    std::size_t i = 0;
    ((found[i++] |= bitsOf(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(C))) << at), ...);
  }
  return found;
}

// Sixteen bytes at a time up to the first that fails `stops` (a mask of all
// ones in each byte that ends the prefix); the rest one at a time. `rest` is called directly
// (a lambda, not a pointer), so that the scalar kernel is inlined in every build, -Og included.
template <class Stops, class Scalar>
[[gnu::always_inline]] inline std::size_t prefix(std::string_view text, Stops stops, Scalar rest) {
  std::size_t i = 0;
  for (; i + 16 <= text.size(); i += 16) {
    const std::uint64_t stopped = bitsOf(stops(load16(text.data() + i)));
    if (stopped != 0) return i + static_cast<std::size_t>(std::countr_zero(stopped));
  }
  return i + rest(text.substr(i));
}

[[gnu::always_inline]] inline std::size_t PrintableAsciiPrefix(std::string_view text) {
  // Bytes from 0x80 on compare as negative, so "above 0x1F" leaves them out too.
  return prefix(
      text,
      [](__m128i b) {
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(b, _mm_set1_epi8(0x7F)));
        return _mm_xor_si128(printable, _mm_set1_epi8(-1));
      },
      [](std::string_view rest) { return scalar::PrintableAsciiPrefix(rest); });
}

[[gnu::always_inline]] inline std::size_t XmlTextPrefix(std::string_view text) {
  return prefix(
      text,
      [](__m128i b) {
        // b <= '&' (unsigned) exactly when the smaller of b and '&' is b.
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8('&')), b);
        return _mm_or_si128(low, _mm_cmpeq_epi8(b, _mm_set1_epi8('<')));
      },
      [](std::string_view rest) { return scalar::XmlTextPrefix(rest); });
}

}  // namespace sdk::bytes::sse2
#endif
