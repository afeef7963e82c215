#include "plugin/utils/sort.h"

#include <algorithm>
#include <numeric>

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

// A number's rank is the number with its sign bit flipped, which compares
// as an unsigned number as the number does.
void VirtualGuestOrder::add(const std::optional<std::int64_t>& number) {
  if (number) {
    keys_.push_back(static_cast<std::uint64_t>(*number) ^ (std::uint64_t{1} << 63));
  } else {
    absent_.push_back(count_);
  }
  ++count_;
}

void VirtualGuestOrder::add(const std::optional<std::string>& text) {
  if (text) {
    texts_ += *text;
    keys_.push_back(texts_.size());
  } else {
    absent_.push_back(count_);
  }
  ++count_;
}

// Present keys compare by value (numbers as numbers, texts byte by byte) and
// come first, equal keys in the order added; absent keys come last, in the
// order added.
sdk::memory::Vector<std::size_t> VirtualGuestOrder::Sorted() const {
  // The present keys by their place among them (in the order added).
  sdk::memory::Vector<std::size_t> places(keys_.size());
  std::iota(places.begin(), places.end(), std::size_t{0});
  if (field_ == Field::Id || field_ == Field::Cpu || field_ == Field::Memory) {
    std::stable_sort(places.begin(), places.end(), [&](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
  } else {
    // keys_[i] is where the i-th text ends in texts_.
    const auto text = [&](std::size_t i) {
      const std::size_t start = i == 0 ? 0 : keys_[i - 1];
      return std::string_view(texts_).substr(start, keys_[i] - start);
    };
    std::stable_sort(places.begin(), places.end(), [&](std::size_t a, std::size_t b) { return text(a) < text(b); });
  }
  // A key's place among the present keys and the absent keys before it give
  // its position: absent_[j] - j present keys come before the j-th absent one.
  const auto position = [&](std::size_t place) {
    std::size_t before = 0;
    for (std::size_t high = absent_.size(); before < high;) {
      const std::size_t middle = before + (high - before) / 2;
      if (absent_[middle] - middle <= place) {
        before = middle + 1;
      } else {
        high = middle;
      }
    }
    return place + before;
  };
  sdk::memory::Vector<std::size_t> positions;
  positions.reserve(count_);
  for (const std::size_t place : places) positions.push_back(position(place));
  positions.insert(positions.end(), absent_.begin(), absent_.end());
  return positions;
}

}  // namespace plugin::utils
