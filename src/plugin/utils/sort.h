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
#include <vector>

#include "api/datatypes/records.h"
#include "sdk/memory/memory.h"

namespace plugin::utils {

using api::datatypes::Virtual_Guest;

class VirtualGuestOrder {
 public:
  // By the field of a vs-list column: id, hostname, domain, datacenter, cpu,
  // memory, primary_ip or backend_ip; any other sorts by hostname.
  explicit VirtualGuestOrder(std::string_view column);

  // Takes the key of the next server.
  void Add(const Virtual_Guest& guest);
  // The positions of the servers added (0 for the first), in sorted order.
  sdk::memory::Vector<std::size_t> Sorted() const;

 private:
  enum class Field { Id, Hostname, Domain, Datacenter, Cpu, Memory, PrimaryIp, BackendIp };
  void add(const std::optional<std::int64_t>& number);
  void add(const std::optional<std::string>& text);

  Field field_;
  // Every server's key, in the order added: a number's rank (below), or where
  // its text ends in texts_; and whether the server has the field at all.
  sdk::memory::Vector<std::uint64_t> keys_;
  std::vector<bool> present_;
  std::string texts_;
};

}  // namespace plugin::utils
