#include "plugin/utils/sort.h"

#include <algorithm>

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

// A key's rank sorts as the key does: a number with its sign bit flipped, so
// that it compares unsigned; the first eight bytes of a text, which decide
// most comparisons without reading the texts.
void VirtualGuestOrder::add(const std::optional<std::int64_t>& number) {
  const auto rank = static_cast<std::uint64_t>(number.value_or(0)) ^ (std::uint64_t{1} << 63);
  keys_.push_back({rank, texts_.size(), number.has_value()});
}

void VirtualGuestOrder::add(const std::optional<std::string>& text) {
  std::uint64_t rank = 0;
  if (text) {
    for (std::size_t i = 0; i < 8; ++i)
      rank = rank << 8 | (i < text->size() ? static_cast<unsigned char>((*text)[i]) : 0u);
    texts_ += *text;
  }
  keys_.push_back({rank, texts_.size(), text.has_value()});
}

std::string_view VirtualGuestOrder::text(std::size_t k) const {
  const std::size_t start = k == 0 ? 0 : keys_[k - 1].textEnd;
  return std::string_view(texts_).substr(start, keys_[k].textEnd - start);
}

// Present keys compare by value (texts byte by byte) and come first, equal
// keys in the order added; absent keys come last, in the order added.
std::vector<std::size_t> VirtualGuestOrder::Sorted() const {
  struct Entry {
    std::uint64_t rank;
    std::size_t k;
  };
  std::vector<Entry> present;
  present.reserve(keys_.size());
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    if (keys_[k].present) present.push_back({keys_[k].rank, k});
  }
  const bool texts = !(field_ == Field::Id || field_ == Field::Cpu || field_ == Field::Memory);
  std::sort(present.begin(), present.end(), [&](const Entry& a, const Entry& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (texts) {
      if (const int order = text(a.k).compare(text(b.k)); order != 0) return order < 0;
    }
    return a.k < b.k;
  });
  std::vector<std::size_t> positions;
  positions.reserve(keys_.size());
  for (const auto& entry : present) positions.push_back(entry.k);
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    if (!keys_[k].present) positions.push_back(k);
  }
  return positions;
}

}  // namespace plugin::utils
