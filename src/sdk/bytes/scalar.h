// The byte operations of the kernel, one byte (or one word) at a time: the
// build for processors without the vectors of sse2.h, and the reference the
// vector build is held to.
#pragma once

#include <array>
#include <bit>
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
// each (the first byte the lowest bit), with the bits of `fold` set in every
// byte first.
template <char... C>
[[gnu::always_inline]] inline std::array<std::uint64_t, sizeof...(C)> Positions(const char* p, char fold = 0) {
  std::array<std::uint64_t, sizeof...(C)> found{};
  for (std::size_t at = 0; at < 64; ++at) {
    std::size_t i = 0;
    ((found[i++] |= std::uint64_t{static_cast<char>(p[at] | fold) == C} << at), ...);
  }
  return found;
}

// The high bit of each byte of the word at `at` that is not printable ASCII,
// right up to the first such byte: with the high bit of every byte set,
// subtracting 0x20 from each clears it in those below 0x20 and borrows across
// none; adding 1 to each sets it in 0x7F, and carries only out of 0xFF, which
// is not printable itself.
template <class Word>
[[gnu::always_inline]] inline Word notPrintable(const char* at) {
  constexpr Word kOnes = static_cast<Word>(0x0101010101010101), kHigh = static_cast<Word>(0x8080808080808080);
  Word w;
  std::memcpy(&w, at, sizeof w);
  return (w | (w + kOnes) | ~((w | kHigh) - 0x20 * kOnes)) & kHigh;
}

// The position in its word of the byte of the lowest address with the high bit set.
template <class Word>
[[gnu::always_inline]] inline std::size_t firstHigh(Word high) {
  const int bit = std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high);
  return static_cast<std::size_t>(bit) / 8;
}

// A word at a time; the last word is read whole, overlapping the bytes read
// before it, so that a short text takes one or two words.
[[gnu::always_inline]] inline std::size_t PrintableAsciiPrefix(std::string_view text) {
  const auto words = [&]<class Word>(Word) {
    const std::size_t last = text.size() - sizeof(Word);
    for (std::size_t i = 0;; i += sizeof(Word)) {
      const std::size_t at = i < last ? i : last;
      if (const Word high = notPrintable<Word>(text.data() + at)) return at + firstHigh(high);
      if (at == last) return text.size();
    }
  };
  if (text.size() >= 8) return words(std::uint64_t{});
  if (text.size() >= 4) return words(std::uint32_t{});
  std::size_t i = 0;
  while (i < text.size() && text[i] >= 0x20 && text[i] < 0x7F) ++i;
  return i;
}

[[gnu::always_inline]] inline std::size_t XmlTextPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] != '<' && static_cast<unsigned char>(text[i]) >= '\'') ++i;
  return i;
}

}  // namespace sdk::bytes::scalar
