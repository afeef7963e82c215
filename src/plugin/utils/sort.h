// The eight orders in which vs-list sorts virtual servers. Each compares one
// field; a server that lacks the field sorts after those that have it, and the
// sort is stable, so such servers keep the order in which the API listed them.
// Only each server's key is kept, taken as the server arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/datatypes/records.h"
#include "plugin/utils/columns.h"
#include "sdk/memory/memory.h"

namespace plugin::utils {

using api::datatypes::Virtual_Guest;

class VirtualGuestOrder {
 public:
  // By the field of the vs-list column of that key (VirtualGuestColumns); a
  // column that does not sort, or an unknown key, sorts by hostname.
  explicit VirtualGuestOrder(std::string_view column);

  // Takes the key of the next server. A long text is moved out of the server
  // rather than copied (a text of megabytes is held once), so the caller is
  // done with the server's other uses first.
  void Add(Virtual_Guest& guest);
  // The positions of the servers added (0 for the first), in sorted order.
  sdk::memory::Vector<std::size_t> Sorted() const;

 private:
  void add(const std::optional<std::int64_t>* number);
  void add(std::optional<std::string>* text);

  // The text key of the i-th server.
  std::string_view text(std::size_t i) const;

  SortKey key_;
  // Every server's key, in the order added: a number's rank (below), or where
  // its text ends in texts_ (marked kLong when the text is a long one, kept in
  // longTexts_ with the server's place); and whether the server has the field.
  static constexpr std::uint64_t kLong = std::uint64_t{1} << 63;
  sdk::memory::Vector<std::uint64_t> keys_;
  std::vector<bool> present_;
  std::basic_string<char, std::char_traits<char>, sdk::memory::Allocator<char>> texts_;
  std::vector<std::pair<std::size_t, std::string>> longTexts_;
};

}  // namespace plugin::utils
