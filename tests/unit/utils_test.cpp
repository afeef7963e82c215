/*
 * Tests the helpers behind the server commands: parsing ids, joining and comparing lists, filling
 * table cells, ordering servers by a column and reading a user data file. The sort tests feed keys
 * one at a time to a VirtualGuestOrder and compare the positions it returns, first with orders
 * written out by hand and then with those of std::stable_sort on generated keys. Error texts are
 * compared whole, so a change of wording shows up here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "api/datatypes/json/decode.h"
#include "plugin/i18n/i18n.h"
#include "plugin/utils/columns.h"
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
  // A sign and leading zeros are allowed: "007" is 7, not an octal number. The last text is the
  // largest value that fits in 64 bits.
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
  // There are two reasons: text that is no number, and a number that does not fit.
  // 9223372036854775808 is one more than INT64_MAX. In the last case the raw string holds
  // backslashes, so the bytes 0x01 and 0xff must appear in the message as escapes.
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
  // A space inside an element is turned into a comma as well, so one element can come out looking
  // like two.
  EXPECT_EQ(StringSliceToString({"x y"}), "x,y");
  // A bracket that opens the first element or closes the last is dropped from the joined text.
  EXPECT_EQ(StringSliceToString({"[a", "b]"}), "a,b");
  EXPECT_EQ(IntSliceToString({1, 22, 333}), "1,22,333");
  EXPECT_EQ(IntSliceToString({}), "");
  // The first list keeps its order, then what is new in the second follows in its order. "id" is
  // already there and the second "tags" repeats the first, so only "tags" and "guid" are added.
  EXPECT_EQ(MergeSlice({"id", "hostname"}, {"tags", "id", "guid", "tags"}),
            (std::vector<std::string>{"id", "hostname", "tags", "guid"}));
  // The number is the position of the first element that is missing from the second list, here
  // "bogus" at 1; it is -1 when nothing is missing.
  EXPECT_EQ(SliceInSlice({"guid", "bogus", "tags"}, {"guid", "tags"}), std::make_pair(false, 1));
  EXPECT_EQ(SliceInSlice({"guid"}, {"guid", "tags"}), std::make_pair(true, -1));
  EXPECT_EQ(StringInSlice("b", {"a", "b"}), 1);
  // The comparison minds case, and -1 stands for not found.
  EXPECT_EQ(StringInSlice("B", {"a", "b"}), -1);
}

TEST(ListsTest, TagRefsSkipReferencesWithoutNames) {
  // The middle reference has a tag without a name. It must leave no gap, so the result is
  // "web,prod" and not "web,,prod".
  std::vector<api::datatypes::Tag_Reference> refs(3);
  refs[0].Tag.emplace().Name = "web";
  refs[1].Tag.emplace();
  refs[2].Tag.emplace().Name = "prod";
  EXPECT_EQ(TagRefsToString(refs), "web,prod");
}

// vs-list's column table: each cell the field of its column, an empty cell where the server
// lacks the field at any step of its path, whatever the cell before wrote in its scratch.
TEST(ColumnsTest, EachCellIsItsFieldOrEmpty) {
  i18n::Install(i18n::Translator());
  Virtual_Guest full;
  ASSERT_TRUE(api::datatypes::json::Unmarshal(
      R"({"id":-12,"hostname":"web1","domain":"example.com","maxCpu":4,"maxMemory":8192,
          "primaryIpAddress":"10.0.0.9","primaryBackendIpAddress":"10.1.0.3","datacenter":{"name":"dal10"},
          "activeTransaction":{"transactionStatus":{"name":"RELOAD_OS"}},"globalIdentifier":"g-1",
          "powerState":{"name":"Running"},"billingItem":{"orderItem":{"order":{"userRecord":{"username":"dana"}}}},
          "tagReferences":[{"tag":{"name":"web"}},{"tag":{"name":"prod"}}]})",
      full));
  Virtual_Guest partial;
  // These records exist but are empty, so each path breaks off at a later step than in a default
  // server: the datacenter has no name, the transaction no status, the order item no order.
  partial.Datacenter.emplace();
  partial.ActiveTransaction.emplace();
  partial.BillingItem.emplace().OrderItem.emplace();
  // Listed in the order of VirtualGuestColumns, as the loop pairs the two by position. A new
  // column needs its text at the same place here and a field in the JSON above.
  const std::vector<std::string> shown = {"-12",      "web1",     "example.com", "4",         "8192",
                                          "10.0.0.9", "10.1.0.3", "dal10",       "RELOAD_OS", "g-1",
                                          "Running",  "dana",     "web,prod"};
  const auto columns = VirtualGuestColumns();
  // Must stop the test on a mismatch, since the loop indexes the expected texts by the number of
  // columns.
  ASSERT_EQ(columns.size(), shown.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // One scratch serves three cells in a row, the full server first. If a cell returned what its
    // predecessor left there, the two empty cells would show the full server's text.
    CellScratch scratch;
    EXPECT_EQ(Cell(columns[i], full, scratch), shown[i]) << columns[i].key;
    EXPECT_EQ(Cell(columns[i], partial, scratch), "") << columns[i].key;
    EXPECT_EQ(Cell(columns[i], Virtual_Guest{}, scratch), "") << columns[i].key;
  }
  EXPECT_EQ(FindColumn(columns, "tags")->shown, Shown::Optional);
  EXPECT_EQ(FindColumn(columns, "action")->shown, Shown::Standard);
  // A key that no column has gives a null pointer; the two lines above may dereference theirs
  // because "tags" and "action" exist.
  EXPECT_EQ(FindColumn(columns, "name"), nullptr);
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
  // Add gets a copy, so the caller's servers stay unchanged for the id lookup below and for the
  // next sort.
  for (auto guest : guests) order.Add(guest);
  std::vector<std::int64_t> ids;
  // Sorted() gives positions in the order the servers were added, which are also positions in
  // guests. Every server passed in must have an id, as it is dereferenced here.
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
  // As numbers 2 comes before 16, where a text comparison would put "16" first. The third server
  // has no CPU count and goes last.
  EXPECT_EQ(SortedIds(guests, "cpu"), (std::vector<std::int64_t>{2, 1, 3}));
  guests[2].Datacenter.emplace().Name = "Dal10";
  guests[0].Datacenter.emplace().Name = "dal10";
  // 'D' is a smaller byte than 'd', so "Dal10" leads; now it is the second server that lacks the
  // field and goes last.
  EXPECT_EQ(SortedIds(guests, "datacenter"), (std::vector<std::int64_t>{3, 1, 2}));
}

// Keys that agree in their first eight bytes, or differ only in sign, still
// sort by their whole value.
TEST(SortTest, LongTextsAndNegativeNumbersSortByTheirWholeValue) {
  std::vector<Virtual_Guest> guests(5);
  // All five share the eight bytes "node0049", so only what follows decides. The shortest comes
  // first, the two equal names keep their order as 0 and 3, and the byte 0xff comes last, which
  // holds only if bytes compare as unsigned.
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
  // From i = 0 to 3 the ids are 10, 9, 8, 7, the memory sizes 0, 1, 0, 1 and the hostnames h3, h2,
  // h1, h0. Only the second server is in a.com.
  for (std::int64_t i = 0; i < 4; ++i) {
    auto& guest = guests[static_cast<std::size_t>(i)];
    guest.Id = 10 - i;
    guest.MaxMemory = i % 2;
    guest.Hostname = "h" + std::to_string(3 - i);
    guest.Domain = i == 1 ? "a.com" : "b.com";
    guest.PrimaryBackendIpAddress = "10.0.0." + std::to_string(i % 2);
  }
  EXPECT_EQ(SortedIds(guests, "id"), (std::vector<std::int64_t>{7, 8, 9, 10}));
  // The ties show stability: 10 and 8 both have size 0, 9 and 7 both have size 1, and each pair
  // stays in the order it was added.
  EXPECT_EQ(SortedIds(guests, "memory"), (std::vector<std::int64_t>{10, 8, 9, 7}));
  EXPECT_EQ(SortedIds(guests, "hostname"), (std::vector<std::int64_t>{7, 8, 9, 10}));
  EXPECT_EQ(SortedIds(guests, ""), (std::vector<std::int64_t>{7, 8, 9, 10}));
  EXPECT_EQ(SortedIds(guests, "domain"), (std::vector<std::int64_t>{9, 10, 8, 7}));
  EXPECT_EQ(SortedIds(guests, "backend_ip"), (std::vector<std::int64_t>{10, 8, 9, 7}));
}

// The positions, in sorted order, of servers whose field (sorted as column)
// is each of the keys in turn.
template <class T>
std::vector<std::size_t> SortedPositions(std::string_view column, std::optional<T> Virtual_Guest::*field,
                                         const std::vector<std::optional<T>>& keys) {
  VirtualGuestOrder order(column);
  for (const auto& key : keys) {
    Virtual_Guest guest;
    // The field is named by a pointer to member, so one body serves text and number columns. It
    // must be the field the column sorts by, or every key would count as absent.
    guest.*field = key;
    order.Add(guest);
  }
  // Held in a local so that begin and end below come from the same result.
  const auto sorted = order.Sorted();
  return {sorted.begin(), sorted.end()};
}

// The key type picks the overload: texts are sorted as hostnames, and the one below sorts numbers
// as memory sizes.
std::vector<std::size_t> SortedPositions(const std::vector<std::optional<std::string>>& hostnames) {
  return SortedPositions("hostname", &Virtual_Guest::Hostname, hostnames);
}

std::vector<std::size_t> SortedPositions(const std::vector<std::optional<std::int64_t>>& memories) {
  return SortedPositions("memory", &Virtual_Guest::MaxMemory, memories);
}

// Texts sort byte by byte: texts that agree in long runs, that begin others
// or end with zero bytes, and bytes above 0x7f.
TEST(SortTest, TextsSortByteWiseWhereverTheyDiffer) {
  using std::nullopt;
  using namespace std::string_literals;
  const struct {
    // Literals with zero bytes carry the s suffix, because a std::string made from a plain
    // character pointer ends at the first zero byte.
    std::vector<std::optional<std::string>> texts;
    // Positions in texts. In the first case the empty text at 4 leads, then the shorter "abcdefg"
    // at 1, the equal texts at 0 and 5 in listed order, the one with an added zero byte at 3, and
    // last the one ending in 'i' at 2.
    std::vector<std::size_t> sorted;
  } cases[] = {
      {{"abcdefgh", "abcdefg", "abcdefghi", "abcdefgh\0"s, "", "abcdefgh"}, {4, 1, 0, 5, 3, 2}},
      {{"a", "a\0"s, "a\0\0"s, "a\0b"s, "a", "\0"s, ""}, {6, 5, 0, 4, 1, 2, 3}},
      {{"abcdefgh12345678", "abcdefgh1234567", "abcdefgh12345678\0"s, "abcdefgh12345677x"}, {1, 3, 0, 2}},
      {{"node-cluster-00-0001-b", "node-cluster-00-0001-a", "node-cluster-00-0001", "node-cluster-00-0001-a"},
       {2, 1, 3, 0}},
      {{std::string(40, 'x') + "b", std::string(40, 'x'), std::string(39, 'x'), std::string(40, 'x') + "a",
        std::string(41, 'x')},
       {2, 1, 3, 0, 4}},
      {{"\xff",
        "\x80"
        "abc",
        "z", "\xc3\xa9", "Z"},
       {4, 2, 1, 3, 0}},
      {{nullopt, "b", nullopt, "a", nullopt}, {3, 1, 0, 2, 4}},
      // Texts longer than 64 KiB are kept apart from the others.
      {{std::string(70000, 'b'), "b", std::string(70000, 'a'), nullopt, "c", std::string(70000, 'b') + "a"},
       {2, 1, 0, 5, 4, 3}},
      {{nullopt, nullopt}, {0, 1}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SortedPositions(c.texts), c.sorted) << ::testing::PrintToString(c.texts);
}

TEST(SortTest, NumbersSortAsSignedNumbersWithAbsentOnesLast) {
  const std::vector<std::optional<std::int64_t>> numbers = {INT64_MAX,
                                                            INT64_MIN,
                                                            -1,
                                                            0,
                                                            1,
                                                            256,
                                                            -256,
                                                            std::int64_t{1} << 40,
                                                            std::nullopt,
                                                            0,
                                                            INT64_MIN + 1,
                                                            -(std::int64_t{1} << 40)};
  // Read through the list: INT64_MIN, the value after it, minus 2 to the 40th, -256, -1, the two
  // zeros in listed order (3, then 9), 1, 256, 2 to the 40th, INT64_MAX, and the absent one at 8.
  EXPECT_EQ(SortedPositions(numbers), (std::vector<std::size_t>{1, 10, 11, 6, 2, 3, 9, 4, 5, 7, 0, 8}));
}

// Many keys, sorted as a stable comparison sort sorts them: in runs of ties
// at every depth, with absent keys among them.
TEST(SortTest, ManyKeysSortAsAStableComparisonSortDoes) {
  // The start value is fixed, so each run sorts the same keys and a failure can be repeated.
  std::uint64_t state = 42;
  const auto next = [&] {
    // Unsigned arithmetic wraps modulo 2 to the 64th by definition, so the sequence does not
    // depend on the platform. Only the upper 31 bits are used below.
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 33;
  };
  // A few short pieces make many equal texts and shared beginnings. The zero byte needs the
  // counted constructor, as a literal would give an empty string.
  const std::string pieces[] = {"", "a", "b", std::string(1, '\0'), "\xff", "node0", "0123456789abcdef"};
  std::vector<std::optional<std::string>> texts;
  std::vector<std::optional<std::int64_t>> numbers;
  for (int i = 0; i < 5000; ++i) {
    if (next() % 11 == 0) {
      texts.emplace_back();
    } else {
      // About half the texts share a beginning of 20 bytes, so their order is decided far behind
      // the first few bytes.
      std::string text = next() % 2 ? "host-0000-0000-0000-" : "";
      for (auto n = next() % 5; n > 0; --n) text += pieces[next() % std::size(pieces)];
      texts.emplace_back(text);
    }
    // Up to 1000 times the largest magnitude, which stays within the range.
    const std::int64_t magnitudes[] = {1, 2, std::int64_t{1} << 30, INT64_MAX / 1000};
    // The cast comes before the subtraction: in unsigned arithmetic a draw below 1000 would wrap
    // to a huge number. The result lies between -1000 and 999.
    const auto number = static_cast<std::int64_t>(next() % 2000) - 1000;
    numbers.emplace_back(next() % 13 == 0 ? std::nullopt : std::optional(number * magnitudes[next() % 4]));
  }
  // The reference order: positions 0, 1, 2 and so on, sorted stably by the keys they point to.
  // std::string compares its characters as unsigned bytes, which is the order the tests above ask
  // for.
  const auto expected = [](const auto& keys) {
    std::vector<std::size_t> positions(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) positions[k] = k;
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
      // True only when a is present and b absent. Two absent keys are equal, which
      // std::stable_sort needs for a consistent order and which keeps them as listed.
      if (!keys[a] || !keys[b]) return keys[a].has_value() && !keys[b].has_value();
      return *keys[a] < *keys[b];
    });
    return positions;
  };
  EXPECT_EQ(SortedPositions(texts), expected(texts));
  EXPECT_EQ(SortedPositions(numbers), expected(numbers));

  // Keys that differ only in the high bit of one byte.
  texts.clear();
  numbers.clear();
  // 0x01 and 0x81 differ only in their top bit, and so do 5 and INT64_MIN + 5. Every third key, 22
  // of the 64, is the smaller one and must come first, in listed order.
  for (int i = 0; i < 64; ++i) {
    texts.emplace_back(i % 3 ? "k\x81" : "k\x01");
    numbers.emplace_back(i % 3 ? 5 : INT64_MIN + 5);
  }
  EXPECT_EQ(SortedPositions(texts), expected(texts));
  EXPECT_EQ(SortedPositions(numbers), expected(numbers));
}

TEST(ReadUserFileTest, ReadsOnlyRegularFilesUpToTheLimit) {
  // -F /dev/zero once ended in bad_alloc and a pipe blocked forever.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nb-user-file-" + std::to_string(::getpid()));
  // The process id in the folder's name keeps test runs that overlap from writing into each
  // other's files.
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, std::size_t size) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is returned and read.
    std::ofstream(dir / name, std::ios::binary) << std::string(size, 'u');
    return (dir / name).string();
  };
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const auto small = ReadUserFile(write("small", 5));
  ASSERT_TRUE(small);
  EXPECT_EQ(*small, "uuuuu");
  // A file of exactly the limit is still read; the one with a single byte more, written further
  // down, is refused.
  const auto full = ReadUserFile(write("full", kMaxUserFileBytes));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->size(), kMaxUserFileBytes);
  // An empty file is a success with an empty text, not an error.
  const auto empty = ReadUserFile(write("empty", 0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");

  const std::string large = write("large", kMaxUserFileBytes + 1);
  const std::string missing = (dir / "missing").string();
  // The messages tell where reading stopped: "open" for a path that does not exist, "read" for one
  // that exists but is too large, a folder or not a regular file.
  const std::pair<std::string, std::string> refused[] = {
      {large, "read " + large + ": larger than 1048576 bytes (1 MiB), the most a file may hold here"},
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {fifo, "read " + fifo + ": not a regular file"},
      {dir.string(), "read " + dir.string() + ": a folder, not a file"},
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
