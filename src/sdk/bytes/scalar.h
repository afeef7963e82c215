// The byte operations of the kernel, one byte (or one word) at a time: the
// build for processors without the vectors of sse2.h, and the reference the
// vector build is held to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace sdk::bytes::scalar {

// A word (or half a word) at a time, in line: names and markup are short, and
// a call to memcmp costs more than comparing them.
[[gnu::always_inline]] inline bool Same(const char* a, const char* b, std::size_t n) {
  const auto word = [](const char* at) {
    std::uint64_t w = 0;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  const auto half = [](const char* at) {
    std::uint32_t w = 0;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  if (n >= 8) {
    for (; n > 8; a += 8, b += 8, n -= 8) {
      if (word(a) != word(b)) return false;
    }
    // The last eight are read whole, overlapping those compared before them.
    return word(a + n - 8) == word(b + n - 8);
  }
  if (n >= 4) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The positions of each of the bytes C... in p[0, 64), as the bits of a word
// each (the first byte the lowest bit).
template <char... C>
[[gnu::always_inline]] inline std::array<std::uint64_t, sizeof...(C)> Positions(const char* p) {
  std::array<std::uint64_t, sizeof...(C)> found{};
  for (std::size_t at = 0; at < 64; ++at) {
    std::size_t i = 0;
    ((found[i++] |= std::uint64_t{p[at] == C} << at), ...);
  }
  return found;
}

// The positions of each of the bytes C... in p[0, 64) with the bit 0x20 set
// in every byte first: '{' finds both '[' and '{', '}' both ']' and '}'.
template <char... C>
[[gnu::always_inline]] inline std::array<std::uint64_t, sizeof...(C)> FoldedPositions(const char* p) {
  std::array<std::uint64_t, sizeof...(C)> found{};
  for (std::size_t at = 0; at < 64; ++at) {
    std::size_t i = 0;
    ((found[i++] |= std::uint64_t{static_cast<char>(p[at] | 0x20) == C} << at), ...);
  }
  return found;
}

// Eight bytes at a time while all eight are printable: with the high bit of
// every byte set, subtracting 0x20 from each clears it in those below 0x20 and
// borrows across none; with no high bit set, adding 1 to each sets it only in
// 0x7F and carries across none.
[[gnu::always_inline]] inline std::size_t PrintableAsciiPrefix(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  std::size_t i = 0;
  for (std::uint64_t w; i + 8 <= text.size(); i += 8) {
    std::memcpy(&w, text.data() + i, 8);
    if (((w | (w + kOnes) | ~((w | kHigh) - 0x20 * kOnes)) & kHigh) != 0) break;
  }
  while (i < text.size() && text[i] >= 0x20 && text[i] < 0x7F) ++i;
  return i;
}

[[gnu::always_inline]] inline std::size_t XmlTextPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] != '<' && static_cast<unsigned char>(text[i]) >= '\'') ++i;
  return i;
}

}  // namespace sdk::bytes::scalar
