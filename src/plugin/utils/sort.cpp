#include "plugin/utils/sort.h"

namespace plugin::utils {
namespace {

// Present keys compare by value (texts byte by byte); absent keys come last.
template <class T>
bool PresentFirst(const std::optional<T>& a, const std::optional<T>& b) {
  if (!a) return false;
  if (!b) return true;
  return *a < *b;
}

}  // namespace

VirtualGuestOrder::VirtualGuestOrder(std::string_view column) {
  if (column == "id") {
    field_ = Field::Id;
  } else if (column == "domain") {
    field_ = Field::Domain;
  } else if (column == "datacenter") {
    field_ = Field::Datacenter;
  } else if (column == "cpu") {
    field_ = Field::Cpu;
  } else if (column == "memory") {
    field_ = Field::Memory;
  } else if (column == "primary_ip") {
    field_ = Field::PrimaryIp;
  } else if (column == "backend_ip") {
    field_ = Field::BackendIp;
  } else {
    field_ = Field::Hostname;
  }
}

void VirtualGuestOrder::Add(const Virtual_Guest& guest) {
  switch (field_) {
    case Field::Id:
      return numbers_.push_back(guest.Id);
    case Field::Cpu:
      return numbers_.push_back(guest.MaxCpu);
    case Field::Memory:
      return numbers_.push_back(guest.MaxMemory);
    case Field::Hostname:
      return texts_.push_back(guest.Hostname);
    case Field::Domain:
      return texts_.push_back(guest.Domain);
    case Field::Datacenter:
      return texts_.push_back(guest.Datacenter ? guest.Datacenter->Name : std::nullopt);
    case Field::PrimaryIp:
      return texts_.push_back(guest.PrimaryIpAddress);
    case Field::BackendIp:
      return texts_.push_back(guest.PrimaryBackendIpAddress);
  }
}

bool VirtualGuestOrder::Less(std::size_t a, std::size_t b) const {
  if (field_ == Field::Id || field_ == Field::Cpu || field_ == Field::Memory) {
    return PresentFirst(numbers_[a], numbers_[b]);
  }
  return PresentFirst(texts_[a], texts_[b]);
}

}  // namespace plugin::utils
