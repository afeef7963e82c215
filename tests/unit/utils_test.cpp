#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/utils/identifiers.h"
#include "plugin/utils/lists.h"
#include "plugin/utils/sort.h"
#include "plugin/utils/user_data.h"

namespace plugin::utils {
namespace {

using api::datatypes::Virtual_Guest;

TEST(ResolveVirtualGuestIdTest, AcceptsSignedDecimalsOnly) {
  struct Case {
    std::string text;
    std::int64_t id;
  };
  for (const auto& [text, id] :
       std::vector<Case>{{"12345", 12345}, {"+7", 7}, {"-3", -3}, {"007", 7}, {"9223372036854775807", INT64_MAX}}) {
    const auto result = ResolveVirtualGuestId(text);
    ASSERT_TRUE(result) << text;
    EXPECT_EQ(*result, id) << text;
  }
}

TEST(ResolveVirtualGuestIdTest, NamesTheRejectedTextAndTheReason) {
  struct Case {
    std::string text;
    std::string error;
  };
  for (const auto& [text, error] : std::vector<Case>{
           {"12a", R"(parsing "12a": invalid syntax)"},
           {"", R"(parsing "": invalid syntax)"},
           {" 1", R"(parsing " 1": invalid syntax)"},
           {"0x10", R"(parsing "0x10": invalid syntax)"},
           {"+-5", R"(parsing "+-5": invalid syntax)"},
           {"-", R"(parsing "-": invalid syntax)"},
           {"9223372036854775808", R"(parsing "9223372036854775808": value out of range)"},
           {"-99999999999999999999", R"(parsing "-99999999999999999999": value out of range)"},
           {"\x01\xff", R"(parsing "\x01\xff": invalid syntax)"},
       }) {
    const auto result = ResolveVirtualGuestId(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().Text(), error);
  }
}

TEST(ListsTest, RenderAndMerge) {
  EXPECT_EQ(StringSliceToString({}), "");
  EXPECT_EQ(StringSliceToString({"dev", "web"}), "dev,web");
  EXPECT_EQ(StringSliceToString({"x y"}), "x,y");
  EXPECT_EQ(StringSliceToString({"[a", "b]"}), "a,b");
  EXPECT_EQ(IntSliceToString({1, 22, 333}), "1,22,333");
  EXPECT_EQ(IntSliceToString({}), "");
  EXPECT_EQ(MergeSlice({"id", "hostname"}, {"tags", "id", "guid", "tags"}),
            (std::vector<std::string>{"id", "hostname", "tags", "guid"}));
  EXPECT_EQ(SliceInSlice({"guid", "bogus", "tags"}, {"guid", "tags"}), std::make_pair(false, 1));
  EXPECT_EQ(SliceInSlice({"guid"}, {"guid", "tags"}), std::make_pair(true, -1));
  EXPECT_EQ(StringInSlice("b", {"a", "b"}), 1);
  EXPECT_EQ(StringInSlice("B", {"a", "b"}), -1);
}

TEST(ListsTest, TagRefsSkipReferencesWithoutNames) {
  std::vector<api::datatypes::Tag_Reference> refs(3);
  refs[0].Tag.emplace().Name = "web";
  refs[1].Tag.emplace();
  refs[2].Tag.emplace().Name = "prod";
  EXPECT_EQ(TagRefsToString(refs), "web,prod");
}

Virtual_Guest Guest(std::int64_t id, std::optional<std::string> ip) {
  Virtual_Guest guest;
  guest.Id = id;
  guest.PrimaryIpAddress = std::move(ip);
  return guest;
}

std::vector<std::int64_t> Ids(const std::vector<Virtual_Guest>& guests) {
  std::vector<std::int64_t> ids;
  for (const auto& guest : guests) ids.push_back(*guest.Id);
  return ids;
}

TEST(SortTest, TextsSortByteWiseAndMissingKeysLastInListedOrder) {
  std::vector<Virtual_Guest> guests = {Guest(1, std::nullopt), Guest(2, "10.0.0.9"), Guest(3, std::nullopt),
                                       Guest(4, "10.0.0.10")};
  SortVirtualGuests(guests, VirtualGuestByPrimaryIp{});
  EXPECT_EQ(Ids(guests), (std::vector<std::int64_t>{4, 2, 1, 3}));
}

TEST(SortTest, NumbersSortNumericallyAndUpperCaseFirst) {
  std::vector<Virtual_Guest> guests(3);
  guests[0].Id = 1;
  guests[0].MaxCpu = 16;
  guests[1].Id = 2;
  guests[1].MaxCpu = 2;
  guests[2].Id = 3;
  SortVirtualGuests(guests, VirtualGuestByCPU{});
  EXPECT_EQ(Ids(guests), (std::vector<std::int64_t>{2, 1, 3}));
  guests[2].Datacenter.emplace().Name = "Dal10";
  guests[0].Datacenter.emplace().Name = "dal10";
  SortVirtualGuests(guests, VirtualGuestByDatacenter{});
  EXPECT_EQ(Ids(guests), (std::vector<std::int64_t>{3, 2, 1}));
}

// Records move by cycles of the permutation: every record arrives whole, and equal keys
// keep the listed order.
TEST(SortTest, RecordsTravelWholeThroughLongCycles) {
  std::vector<Virtual_Guest> guests(60);
  for (std::int64_t i = 0; i < 60; ++i) {
    auto& guest = guests[static_cast<std::size_t>(i)];
    guest.Id = i;
    guest.MaxMemory = (i * 37) % 20;  // three servers per value
    guest.Hostname = "host" + std::to_string(i);
  }
  SortVirtualGuests(guests, VirtualGuestByMemory{});
  for (std::size_t k = 0; k < guests.size(); ++k) {
    EXPECT_EQ(*guests[k].Hostname, "host" + std::to_string(*guests[k].Id));
    EXPECT_EQ(*guests[k].MaxMemory, (*guests[k].Id * 37) % 20);
    if (k > 0) {
      const bool ordered = *guests[k - 1].MaxMemory < *guests[k].MaxMemory ||
                           (*guests[k - 1].MaxMemory == *guests[k].MaxMemory && *guests[k - 1].Id < *guests[k].Id);
      EXPECT_TRUE(ordered) << k;
    }
  }
}

TEST(ReadUserFileTest, ReadsOnlyRegularFilesUpToTheLimit) {
  // -F /dev/zero once ended in bad_alloc and a pipe blocked forever.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nb-user-file-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, std::size_t size) {
    std::ofstream(dir / name, std::ios::binary) << std::string(size, 'u');
    return (dir / name).string();
  };
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const auto small = ReadUserFile(write("small", 5));
  ASSERT_TRUE(small);
  EXPECT_EQ(*small, "uuuuu");
  const auto full = ReadUserFile(write("full", kMaxUserFileBytes));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->size(), kMaxUserFileBytes);
  const auto empty = ReadUserFile(write("empty", 0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");

  const std::string large = write("large", kMaxUserFileBytes + 1);
  const std::string missing = (dir / "missing").string();
  const std::pair<std::string, std::string> refused[] = {
      {large, "read " + large + ": larger than 1048576 bytes (1 MiB), the most a file may hold here"},
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {fifo, "read " + fifo + ": not a regular file"},
      {dir.string(), "read " + dir.string() + ": not a regular file"},
      {missing, "open " + missing + ": No such file or directory"},
  };
  for (const auto& [path, message] : refused) {
    const auto result = ReadUserFile(path);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().Text(), message);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plugin::utils
