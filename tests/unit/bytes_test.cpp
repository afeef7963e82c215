// The byte kernel: the vector build gives what the plain build gives, on texts
// that put every byte value at every position of a vector and across its ends.
#include "sdk/bytes/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace scalar = sdk::bytes::scalar;
namespace kernel = sdk::bytes::kernel;

// Texts of every length up to 80, each a run of one byte value with another
// value put at one position: every byte value meets every lane and the ends.
template <class Check>
void ForEachText(Check check) {
  for (std::size_t size = 0; size <= 80; ++size) {
    for (int fill : {'a', ' ', '~'}) {
      for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t at = 0; at < size; at += (size < 20 ? 1 : 7)) {
          std::string text(size, static_cast<char>(fill));
          text[at] = static_cast<char>(byte);
          check(text);
        }
      }
    }
  }
}

TEST(Bytes, PrefixesAreTheScalarOnes) {
  struct Case {
    const char* name;
    std::size_t (*plain)(std::string_view);
    std::size_t (*built)(std::string_view);
  };
  const Case cases[] = {
      {"PrintableAsciiPrefix", &scalar::PrintableAsciiPrefix, &kernel::PrintableAsciiPrefix},
      {"XmlTextPrefix", &scalar::XmlTextPrefix, &kernel::XmlTextPrefix},
  };
  for (const auto& c : cases) {
    ForEachText([&](const std::string& text) { ASSERT_EQ(c.built(text), c.plain(text)) << c.name << " " << text; });
  }
  // The plain build reads words; a byte at a time is the reference.
  ForEachText([](const std::string& text) {
    const auto printable = std::find_if(text.begin(), text.end(), [](char c) { return c < 0x20 || c >= 0x7F; });
    ASSERT_EQ(scalar::PrintableAsciiPrefix(text), static_cast<std::size_t>(printable - text.begin())) << text;
  });
  // What each prefix stops at.
  EXPECT_EQ(sdk::bytes::PrintableAsciiPrefix("web01\x1b[2K"), 5u);
  EXPECT_EQ(sdk::bytes::PrintableAsciiPrefix("caf\xc3\xa9"), 3u);
  EXPECT_EQ(sdk::bytes::PrintableAsciiPrefix("abc\x7f"), 3u);
  EXPECT_EQ(sdk::bytes::PrintableAsciiPrefix("abcd\xff~~~~"), 4u);
  EXPECT_EQ(sdk::bytes::XmlTextPrefix("web01.example.com</string>"), 17u);
  EXPECT_EQ(sdk::bytes::XmlTextPrefix("a&amp;b"), 1u);
  EXPECT_EQ(sdk::bytes::XmlTextPrefix("two words"), 3u);
  EXPECT_EQ(sdk::bytes::XmlTextPrefix("caf\xc3\xa9<"), 5u);
}

TEST(Bytes, SameAndPositionsAreTheScalarOnes) {
  ForEachText([](const std::string& text) {
    const std::string other(text.size(), 'a');
    ASSERT_EQ(kernel::Same(text.data(), other.data(), text.size()),
              scalar::Same(text.data(), other.data(), text.size()))
        << text;
    ASSERT_EQ(scalar::Same(text.data(), other.data(), text.size()), text == other) << text;
    if (text.size() < 64) return;
    constexpr auto built = &kernel::Positions<'"', '\\', ',', 'a', '\0', '\xff'>;
    constexpr auto plain = &scalar::Positions<'"', '\\', ',', 'a', '\0', '\xff'>;
    ASSERT_EQ(built(text.data(), 0), plain(text.data(), 0)) << text;
    constexpr auto builtFolded = &kernel::Positions<'{', '}', 'a'>;
    constexpr auto plainFolded = &scalar::Positions<'{', '}', 'a'>;
    ASSERT_EQ(builtFolded(text.data(), 0x20), plainFolded(text.data(), 0x20)) << text;
  });
  // Folding finds the two brackets of each kind and nothing else.
  std::string all(256, ' ');
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>(i);
  for (std::size_t block = 0; block < all.size(); block += 64) {
    const auto [opens, closes] = sdk::bytes::Positions<'{', '}'>(all.data() + block, 0x20);
    const auto [squareOpen, curlyOpen, squareClose, curlyClose] =
        scalar::Positions<'[', '{', ']', '}'>(all.data() + block);
    EXPECT_EQ(opens, squareOpen | curlyOpen) << block;
    EXPECT_EQ(closes, squareClose | curlyClose) << block;
  }
  EXPECT_EQ(sdk::bytes::Positions<','>(std::string(64, 'x').replace(0, 1, ",").c_str())[0], 1u);
  EXPECT_EQ(sdk::bytes::Positions<','>((std::string(63, 'x') + ",").c_str())[0], std::uint64_t{1} << 63);
}

// DepthAfter against a walk one bracket at a time: the depth it gives is the
// walk's, and it gives one whenever no eight bytes take the depth below 0 with
// their closing brackets counted first (so always when the walk stays at 0 or
// above with a margin); it never gives one when the walk falls below 0.
TEST(Bytes, DepthAfterIsTheWalksDepth) {
  std::mt19937_64 random(7);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {{0, 0},
                                                                {1, 0},
                                                                {0, 1},
                                                                {0b01, 0b10},
                                                                {0b10, 0b01},
                                                                {~std::uint64_t{0}, 0},
                                                                {0, ~std::uint64_t{0}},
                                                                {0x5555555555555555, 0xAAAAAAAAAAAAAAAA},
                                                                {0xAAAAAAAAAAAAAAAA, 0x5555555555555555}};
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t marks = random() & random(), opens = random() & marks;
    cases.emplace_back(opens, marks & ~opens);
  }
  for (const auto& [opens, closes] : cases) {
    for (const std::size_t depth : {0, 1, 2, 5, 31, 63, 64, 65, 1000}) {
      std::ptrdiff_t walked = static_cast<std::ptrdiff_t>(depth), lowest = walked, lowestByBytes = walked;
      for (int byte = 0; byte < 8; ++byte) {
        const auto bits = [&](std::uint64_t x) { return std::popcount((x >> (8 * byte)) & 0xFF); };
        lowestByBytes = std::min(lowestByBytes, walked - bits(closes));
        for (int bit = 8 * byte; bit < 8 * byte + 8; ++bit) {
          walked += static_cast<std::ptrdiff_t>((opens >> bit) & 1) - static_cast<std::ptrdiff_t>((closes >> bit) & 1);
          lowest = std::min(lowest, walked);
        }
      }
      const std::ptrdiff_t after = sdk::bytes::DepthAfter(opens, closes, depth);
      if (after >= 0) {
        EXPECT_EQ(after, walked) << opens << " " << closes << " " << depth;
      }
      if (lowest < 0) {
        EXPECT_EQ(after, -1) << opens << " " << closes << " " << depth;
      }
      // From a depth of 64 or more it counts from 63: only 64 closing brackets make that a -1.
      const auto counted = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(depth), 63);
      if (lowestByBytes - static_cast<std::ptrdiff_t>(depth) + counted >= 0) {
        EXPECT_EQ(after, walked) << opens << " " << closes << " " << depth;
      }
    }
  }
}

TEST(Bytes, PrefixXorMarksWhatLiesBetweenPairs) {
  const struct {
    std::uint64_t marks, between;
  } cases[] = {
      {0, 0},
      {0b1, ~std::uint64_t{0}},
      {0b1001, 0b0111},
      {0b100100, 0b011100},
      {(std::uint64_t{1} << 63) | 1, ~std::uint64_t{0} >> 1},
  };
  for (const auto& c : cases) EXPECT_EQ(sdk::bytes::PrefixXor(c.marks), c.between) << c.marks;
}

}  // namespace
