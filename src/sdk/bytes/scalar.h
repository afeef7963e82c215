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

// 64 bytes of text, read once and asked for the positions of several bytes.
struct Block {
  std::array<char, 64> bytes;
};

[[gnu::always_inline]] inline Block Load(const char* p) {
  Block block;
  std::memcpy(block.bytes.data(), p, 64);
  return block;
}

[[gnu::always_inline]] inline std::uint64_t Positions(const Block& block, char c) {
  std::uint64_t found = 0;
  for (std::size_t i = 0; i < 64; ++i) found |= std::uint64_t{block.bytes[i] == c} << i;
  return found;
}

[[gnu::always_inline]] inline std::size_t PrintableAsciiPrefix(std::string_view text) {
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
