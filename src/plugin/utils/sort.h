// The eight orders in which vs-list sorts virtual servers. Each compares one
// field; a server that lacks the field sorts after those that have it, and the
// sort is stable, so such servers keep the order in which the API listed them.
#pragma once

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "api/datatypes/records.h"

namespace plugin::utils {

using api::datatypes::Virtual_Guest;

struct VirtualGuestById {
  bool operator()(const Virtual_Guest& a, const Virtual_Guest& b) const;
};
struct VirtualGuestByHostname {
  bool operator()(const Virtual_Guest& a, const Virtual_Guest& b) const;
};
struct VirtualGuestByDomain {
  bool operator()(const Virtual_Guest& a, const Virtual_Guest& b) const;
};
struct VirtualGuestByDatacenter {
  bool operator()(const Virtual_Guest& a, const Virtual_Guest& b) const;
};
struct VirtualGuestByCPU {
  bool operator()(const Virtual_Guest& a, const Virtual_Guest& b) const;
};
struct VirtualGuestByMemory {
  bool operator()(const Virtual_Guest& a, const Virtual_Guest& b) const;
};
struct VirtualGuestByPrimaryIp {
  bool operator()(const Virtual_Guest& a, const Virtual_Guest& b) const;
};
struct VirtualGuestByBackendIp {
  bool operator()(const Virtual_Guest& a, const Virtual_Guest& b) const;
};

// Sorts the servers ascending by the given order. A record is large (every
// field of the API type is there), so the sort orders indexes and then moves
// each record once, cycle by cycle, into its place.
template <class Order>
void SortVirtualGuests(std::vector<Virtual_Guest>& guests, Order order) {
  std::vector<std::size_t> from(guests.size());  // from[k]: the record that belongs at k
  std::iota(from.begin(), from.end(), std::size_t{0});
  std::stable_sort(from.begin(), from.end(), [&](std::size_t a, std::size_t b) { return order(guests[a], guests[b]); });
  for (std::size_t start = 0; start < from.size(); ++start) {
    if (from[start] == start) continue;
    Virtual_Guest held = std::move(guests[start]);
    std::size_t k = start;
    while (from[k] != start) {
      const std::size_t next = from[k];
      guests[k] = std::move(guests[next]);
      from[k] = k;
      k = next;
    }
    guests[k] = std::move(held);
    from[k] = k;
  }
}

}  // namespace plugin::utils
