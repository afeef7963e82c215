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

// A text read from its front keeps its room while it holds what it usually
// does; once it grew far beyond that and little is left, the room goes back,
// and what is left is kept.
TEST(Memory, TextRoomGoesBackAfterALongText) {
  constexpr std::size_t kUsual = 1024;
  struct Case {
    std::size_t size, dropped;
    bool letGo;
  };
  for (const Case c : {Case{kUsual, kUsual - 10, false}, Case{10 * kUsual, 9 * kUsual, false},
                       Case{10 * kUsual, 10 * kUsual - 10, true}}) {
    TextRoom room(kUsual);
    std::string text(c.size, 'a');
    text.back() = 'z';
    const std::size_t before = text.capacity();
    room.DropFront(text, c.dropped);
    EXPECT_EQ(text, std::string(c.size - c.dropped - 1, 'a') + "z") << c.size << " " << c.dropped;
    EXPECT_EQ(text.capacity() < before, c.letGo) << c.size << " " << c.dropped;
  }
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
