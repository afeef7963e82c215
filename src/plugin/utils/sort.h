// The eight orders in which vs-list sorts virtual servers. Each compares one
// field; a server that lacks the field sorts after those that have it, and the
// sort is stable, so such servers keep the order in which the API listed them.
#pragma once

#include <algorithm>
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

// Sorts the servers ascending by the given order.
template <class Order>
void SortVirtualGuests(std::vector<Virtual_Guest>& guests, Order order) {
  std::stable_sort(guests.begin(), guests.end(), order);
}

}  // namespace plugin::utils
