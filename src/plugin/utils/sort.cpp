#include "plugin/utils/sort.h"

namespace plugin::utils {

VirtualGuestOrder::VirtualGuestOrder(std::string_view column) : field_(Field::Hostname) {
  struct Sorted {
    std::string_view column;
    Field field;
  };
  constexpr Sorted kSorted[] = {{"id", Field::Id},
                                {"hostname", Field::Hostname},
                                {"domain", Field::Domain},
                                {"datacenter", Field::Datacenter},
                                {"cpu", Field::Cpu},
                                {"memory", Field::Memory},
                                {"primary_ip", Field::PrimaryIp},
                                {"backend_ip", Field::BackendIp}};
  for (const auto& sorted : kSorted) {
    if (sorted.column == column) field_ = sorted.field;
  }
}

void VirtualGuestOrder::Add(const Virtual_Guest& guest) {
  switch (field_) {
    case Field::Id:
      return add(guest.Id);
    case Field::Cpu:
      return add(guest.MaxCpu);
    case Field::Memory:
      return add(guest.MaxMemory);
    case Field::Hostname:
      return add(guest.Hostname);
    case Field::Domain:
      return add(guest.Domain);
    case Field::Datacenter:
      return add(guest.Datacenter ? guest.Datacenter->Name : std::nullopt);
    case Field::PrimaryIp:
      return add(guest.PrimaryIpAddress);
    case Field::BackendIp:
      return add(guest.PrimaryBackendIpAddress);
  }
}

void VirtualGuestOrder::add(const std::optional<std::int64_t>& number) {
  keys_.push_back({number.value_or(0), texts_.size(), number.has_value()});
}

void VirtualGuestOrder::add(const std::optional<std::string>& text) {
  if (text) texts_ += *text;
  keys_.push_back({0, texts_.size(), text.has_value()});
}

std::string_view VirtualGuestOrder::text(std::size_t k) const {
  const std::size_t start = k == 0 ? 0 : keys_[k - 1].textEnd;
  return std::string_view(texts_).substr(start, keys_[k].textEnd - start);
}

// Present keys compare by value (texts byte by byte); absent keys come last.
bool VirtualGuestOrder::Less(std::size_t a, std::size_t b) const {
  if (!keys_[a].present) return false;
  if (!keys_[b].present) return true;
  if (field_ == Field::Id || field_ == Field::Cpu || field_ == Field::Memory) {
    return keys_[a].number < keys_[b].number;
  }
  return text(a) < text(b);
}

}  // namespace plugin::utils
