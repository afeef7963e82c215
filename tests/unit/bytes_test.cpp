// The byte kernel: the vector build gives what the plain build gives, on texts
// that put every byte value at every position of a vector and across its ends.
#include "sdk/bytes/bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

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
  // What each prefix stops at.
  EXPECT_EQ(sdk::bytes::PrintableAsciiPrefix("web01\x1b[2K"), 5u);
  EXPECT_EQ(sdk::bytes::PrintableAsciiPrefix("caf\xc3\xa9"), 3u);
  EXPECT_EQ(sdk::bytes::PrintableAsciiPrefix("abc\x7f"), 3u);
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
    ASSERT_EQ(built(text.data()), plain(text.data())) << text;
    constexpr auto builtFolded = &kernel::FoldedPositions<'{', '}', 'a'>;
    constexpr auto plainFolded = &scalar::FoldedPositions<'{', '}', 'a'>;
    ASSERT_EQ(builtFolded(text.data()), plainFolded(text.data())) << text;
  });
  // Folding finds the two brackets of each kind and nothing else.
  std::string all(256, ' ');
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>(i);
  for (std::size_t block = 0; block < all.size(); block += 64) {
    const auto [opens, closes] = sdk::bytes::FoldedPositions<'{', '}'>(all.data() + block);
    const auto [squareOpen, curlyOpen, squareClose, curlyClose] =
        scalar::Positions<'[', '{', ']', '}'>(all.data() + block);
    EXPECT_EQ(opens, squareOpen | curlyOpen) << block;
    EXPECT_EQ(closes, squareClose | curlyClose) << block;
  }
  EXPECT_EQ(sdk::bytes::Positions<','>(std::string(64, 'x').replace(0, 1, ",").c_str())[0], 1u);
  EXPECT_EQ(sdk::bytes::Positions<','>((std::string(63, 'x') + ",").c_str())[0], std::uint64_t{1} << 63);
}

TEST(Bytes, CountBitsCountsEveryBit) {
  for (const std::uint64_t x : {std::uint64_t{0}, std::uint64_t{1}, ~std::uint64_t{0},
                                std::uint64_t{0x8000000000000001}, std::uint64_t{0x0123456789abcdef}}) {
    EXPECT_EQ(sdk::bytes::CountBits(x), static_cast<unsigned>(std::popcount(x))) << x;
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
