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
// each, the first byte the lowest bit: Positions<'[', ']'>(p).
using kernel::Positions;

// The same with the bit 0x20 set in every byte first, so that one compare
// finds two bytes: FoldedPositions<'{', '}'>(p) finds the brackets that open
// ('[', '{') and those that close (']', '}').
using kernel::FoldedPositions;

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

// The number of bits set, without the instruction older processors lack
// (which the compiler would otherwise call a library function for).
[[gnu::always_inline]] inline unsigned CountBits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<unsigned>((x * 0x0101010101010101) >> 56);
}

}  // namespace sdk::bytes
