// The byte kernel: the few operations on runs of bytes that the decoders and
// the terminal spend their time in, each written once with vectors (sse2.h,
// on every x86-64 processor) and once plainly (scalar.h, everywhere else),
// chosen when the code is built. A test holds the two builds to each other;
// nothing outside this folder uses vector instructions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/bytes/scalar.h"
#include "sdk/bytes/sse2.h"

namespace sdk::bytes {

#if defined(__SSE2__)
namespace kernel = sse2;
#else
namespace kernel = scalar;
#endif

// Whether the n bytes at a and at b are the same (short names and markup).
using kernel::Same;

// The positions of each of the bytes C... in p[0, 64), as the bits of a word
// each, the first byte the lowest bit: Positions<'[', ']'>(p). With the bits
// of `fold` set in every byte first, one compare finds two bytes:
// Positions<'{', '}'>(p, 0x20) finds the brackets that open ('[', '{') and
// those that close (']', '}').
using kernel::Positions;

// How many bytes at the start of text are printable ASCII (0x20 to 0x7E).
using kernel::PrintableAsciiPrefix;

// How many bytes at the start of text may stand in XML character data read
// as it is: neither '<' nor below '\'' (blanks, controls, '"' and '&').
using kernel::XmlTextPrefix;

// Each bit becomes the parity of the bits at and below it: of the quotation
// marks of a block without escapes, the bytes from an opening mark up to the
// closing one.
[[gnu::always_inline]] inline std::uint64_t PrefixXor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Of brackets that open at the bits of `opens` and close at those of
// `closes` (the first byte the lowest bit), from `depth`: the depth after
// them, or -1 when it may fall below 0 on the way. The closing brackets of
// each eight bytes are counted before their opening ones, so a -1 may be
// wrong, a depth never is.
[[gnu::always_inline]] inline std::ptrdiff_t DepthAfter(std::uint64_t opens, std::uint64_t closes, std::size_t depth) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  // Byte i: the number of bits set in the bytes up to it. The bits of each byte
  // are counted where they are, without the instruction older processors lack
  // (which the compiler would otherwise call a library function for); the
  // multiplication then adds each byte's count to those above it.
  const auto counted = [](std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    return ((x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F) * kOnes;
  };
  // Byte i: the opens of the bytes before it, the closes of those up to it (at most 64 each).
  const std::uint64_t opened = counted(opens), closed = counted(closes);
  // From a depth below 64 the sums stay below 128: with the high bit of every byte set, the
  // subtraction clears it where fewer opened than closed, and borrows across none.
  const std::uint64_t from = (depth < 64 ? depth : 63) * kOnes;
  if (((((from + (opened << 8)) | kHigh) - closed) & kHigh) != kHigh) return -1;
  return static_cast<std::ptrdiff_t>(depth + (opened >> 56) - (closed >> 56));
}

}  // namespace sdk::bytes
