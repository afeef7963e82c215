#include "plugin/utils/sort.h"

#include <optional>
#include <string>

namespace plugin::utils {
namespace {

// Present keys compare by value (texts byte by byte); absent keys come last.
template <class T>
bool PresentFirst(const std::optional<T>& a, const std::optional<T>& b) {
  if (!a) return false;
  if (!b) return true;
  return *a < *b;
}

std::optional<std::string> DatacenterName(const Virtual_Guest& guest) {
  if (!guest.Datacenter) return std::nullopt;
  return guest.Datacenter->Name;
}

}  // namespace

bool VirtualGuestById::operator()(const Virtual_Guest& a, const Virtual_Guest& b) const {
  return PresentFirst(a.Id, b.Id);
}
bool VirtualGuestByHostname::operator()(const Virtual_Guest& a, const Virtual_Guest& b) const {
  return PresentFirst(a.Hostname, b.Hostname);
}
bool VirtualGuestByDomain::operator()(const Virtual_Guest& a, const Virtual_Guest& b) const {
  return PresentFirst(a.Domain, b.Domain);
}
bool VirtualGuestByDatacenter::operator()(const Virtual_Guest& a, const Virtual_Guest& b) const {
  return PresentFirst(DatacenterName(a), DatacenterName(b));
}
bool VirtualGuestByCPU::operator()(const Virtual_Guest& a, const Virtual_Guest& b) const {
  return PresentFirst(a.MaxCpu, b.MaxCpu);
}
bool VirtualGuestByMemory::operator()(const Virtual_Guest& a, const Virtual_Guest& b) const {
  return PresentFirst(a.MaxMemory, b.MaxMemory);
}
bool VirtualGuestByPrimaryIp::operator()(const Virtual_Guest& a, const Virtual_Guest& b) const {
  return PresentFirst(a.PrimaryIpAddress, b.PrimaryIpAddress);
}
bool VirtualGuestByBackendIp::operator()(const Virtual_Guest& a, const Virtual_Guest& b) const {
  return PresentFirst(a.PrimaryBackendIpAddress, b.PrimaryBackendIpAddress);
}

}  // namespace plugin::utils
