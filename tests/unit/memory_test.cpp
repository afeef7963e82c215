#include "sdk/memory/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace sdk::memory {
namespace {

// Small buffers and large ones, on both sides of the size where buffers
// become huge-page ones, hold what is written to every byte; large ones
// start on a huge page.
TEST(Memory, BuffersOfEverySizeHoldTheirBytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kLarge - 1, kLarge, kHugePage, 3 * kHugePage + 5}) {
    const auto buffer = NewBuffer<unsigned char>(size);
    ASSERT_NE(buffer, nullptr) << size;
    for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<unsigned char>(i * 7);
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(buffer[i], static_cast<unsigned char>(i * 7)) << size;
    if (size >= kLarge) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.get()) % kHugePage, 0u) << size;
    }
  }
}

TEST(Memory, AVectorGrowingIntoHugePagesKeepsItsValues) {
  Vector<std::uint64_t> values;
  for (std::uint64_t i = 0; i < 3 * kLarge / sizeof(std::uint64_t); ++i) values.push_back(i * i);
  for (std::uint64_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], i * i);
}

// A text assigned into a string, short or of megabytes, over a string that
// held less or more, is the text; advising room that holds no whole huge page
// changes nothing.
TEST(Memory, AssignedTextsAreTheText) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  for (const std::size_t before : {std::size_t{0}, std::size_t{100}, 5 * kHugePage}) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{10}, kLarge, 3 * kHugePage + 7}) {
      std::string out(before, 'o');
      std::string text(size, 't');
      if (size > 0) text[size - 1] = 'e';
      Assign(out, text);
      EXPECT_TRUE(out == text) << before << " " << size;
    }
  }
  char small[16] = {};
  AdviseHuge(small, sizeof small);
  EXPECT_EQ(small[0], 0);
}

// A size that cannot be had, or whose bytes overflow, is refused, never
// wrapped round to a small buffer.
TEST(Memory, SizesBeyondTheAddressSpaceAreRefused) {
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
  EXPECT_THROW(Allocate(kMost), std::bad_alloc);
  EXPECT_THROW(Allocate(kMost - 100), std::bad_alloc);
  EXPECT_THROW(NewBuffer<std::uint64_t>(kMost / 4), std::bad_alloc);
  EXPECT_THROW(NewBuffer<std::uint64_t>(kMost / 8 + 1), std::bad_alloc);
}

}  // namespace
}  // namespace sdk::memory
