#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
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

// The ids of the servers in the order the column sorts them.
std::vector<std::int64_t> SortedIds(const std::vector<Virtual_Guest>& guests, std::string_view column) {
  VirtualGuestOrder order(column);
  for (const auto& guest : guests) order.Add(guest);
  std::vector<std::int64_t> ids;
  for (std::size_t k : order.Sorted()) ids.push_back(*guests[k].Id);
  return ids;
}

TEST(SortTest, TextsSortByteWiseAndMissingKeysLastInListedOrder) {
  std::vector<Virtual_Guest> guests = {Guest(1, std::nullopt), Guest(2, "10.0.0.9"), Guest(3, std::nullopt),
                                       Guest(4, "10.0.0.10")};
  EXPECT_EQ(SortedIds(guests, "primary_ip"), (std::vector<std::int64_t>{4, 2, 1, 3}));
}

TEST(SortTest, NumbersSortNumericallyAndUpperCaseFirst) {
  std::vector<Virtual_Guest> guests(3);
  guests[0].Id = 1;
  guests[0].MaxCpu = 16;
  guests[1].Id = 2;
  guests[1].MaxCpu = 2;
  guests[2].Id = 3;
  EXPECT_EQ(SortedIds(guests, "cpu"), (std::vector<std::int64_t>{2, 1, 3}));
  guests[2].Datacenter.emplace().Name = "Dal10";
  guests[0].Datacenter.emplace().Name = "dal10";
  EXPECT_EQ(SortedIds(guests, "datacenter"), (std::vector<std::int64_t>{3, 1, 2}));
}

// Keys that agree in their first eight bytes, or differ only in sign, still
// sort by their whole value.
TEST(SortTest, LongTextsAndNegativeNumbersSortByTheirWholeValue) {
  std::vector<Virtual_Guest> guests(5);
  const std::string hosts[] = {"node00491", "node0049", "node00490", "node00491", "node0049\xff"};
  const std::int64_t memories[] = {-1, 3, INT64_MIN, 0, -1};
  for (std::size_t i = 0; i < 5; ++i) {
    guests[i].Id = static_cast<std::int64_t>(i);
    guests[i].Hostname = hosts[i];
    guests[i].MaxMemory = memories[i];
  }
  EXPECT_EQ(SortedIds(guests, "hostname"), (std::vector<std::int64_t>{1, 2, 0, 3, 4}));
  EXPECT_EQ(SortedIds(guests, "memory"), (std::vector<std::int64_t>{2, 0, 4, 3, 1}));
}

// Each column sorts by its own field; equal keys keep the listed order; an
// unknown column sorts by hostname.
TEST(SortTest, EachColumnSortsByItsFieldStably) {
  std::vector<Virtual_Guest> guests(4);
  for (std::int64_t i = 0; i < 4; ++i) {
    auto& guest = guests[static_cast<std::size_t>(i)];
    guest.Id = 10 - i;
    guest.MaxMemory = i % 2;
    guest.Hostname = "h" + std::to_string(3 - i);
    guest.Domain = i == 1 ? "a.com" : "b.com";
    guest.PrimaryBackendIpAddress = "10.0.0." + std::to_string(i % 2);
  }
  EXPECT_EQ(SortedIds(guests, "id"), (std::vector<std::int64_t>{7, 8, 9, 10}));
  EXPECT_EQ(SortedIds(guests, "memory"), (std::vector<std::int64_t>{10, 8, 9, 7}));
  EXPECT_EQ(SortedIds(guests, "hostname"), (std::vector<std::int64_t>{7, 8, 9, 10}));
  EXPECT_EQ(SortedIds(guests, ""), (std::vector<std::int64_t>{7, 8, 9, 10}));
  EXPECT_EQ(SortedIds(guests, "domain"), (std::vector<std::int64_t>{9, 10, 8, 7}));
  EXPECT_EQ(SortedIds(guests, "backend_ip"), (std::vector<std::int64_t>{10, 8, 9, 7}));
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
