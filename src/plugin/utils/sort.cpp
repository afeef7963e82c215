#include "plugin/utils/sort.h"

#include <algorithm>
#include <utility>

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

// Present keys compare by value (texts byte by byte) and come first, equal
// keys in the order added; absent keys come last, in the order added.
std::vector<std::size_t> VirtualGuestOrder::Sorted() const {
  std::vector<std::size_t> positions;
  positions.reserve(keys_.size());
  if (field_ == Field::Id || field_ == Field::Cpu || field_ == Field::Memory) {
    std::vector<std::pair<std::int64_t, std::size_t>> present;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      if (keys_[k].present) present.emplace_back(keys_[k].number, k);
    }
    std::sort(present.begin(), present.end());
    for (const auto& [number, k] : present) positions.push_back(k);
  } else {
    // The first eight bytes of a text, as a number that sorts as they do,
    // decide most comparisons without reading the texts.
    struct Text {
      std::uint64_t head = 0;
      std::string_view text;
      std::size_t k;
    };
    std::vector<Text> present;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      if (!keys_[k].present) continue;
      Text t{.text = text(k), .k = k};
      for (std::size_t i = 0; i < 8; ++i)
        t.head = t.head << 8 | (i < t.text.size() ? static_cast<unsigned char>(t.text[i]) : 0u);
      present.push_back(t);
    }
    std::sort(present.begin(), present.end(), [](const Text& a, const Text& b) {
      if (a.head != b.head) return a.head < b.head;
      if (const int order = a.text.compare(b.text); order != 0) return order < 0;
      return a.k < b.k;
    });
    for (const auto& t : present) positions.push_back(t.k);
  }
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    if (!keys_[k].present) positions.push_back(k);
  }
  return positions;
}

}  // namespace plugin::utils
