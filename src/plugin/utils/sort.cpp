#include "plugin/utils/sort.h"

#include <algorithm>
#include <numeric>

namespace plugin::utils {

VirtualGuestOrder::VirtualGuestOrder(std::string_view column) {
  const auto columns = VirtualGuestColumns();
  const VirtualGuestColumn* sorted = FindColumn(columns, column);
  key_ = (sorted != nullptr && sorted->sortKey.Sorts() ? sorted : FindColumn(columns, "hostname"))->sortKey;
}

void VirtualGuestOrder::Add(Virtual_Guest& guest) {
  if (key_.number != nullptr) return add(key_.number(guest));
  // The column reads its field from a server it may not change; this server is the caller's
  // to change (Add takes it so), and a long text is moved out of it.
  add(const_cast<std::optional<std::string>*>(key_.text(guest)));
}

// A number's rank is the number with its sign bit flipped, which compares
// as an unsigned number as the number does.
void VirtualGuestOrder::add(const std::optional<std::int64_t>* number) {
  const bool present = number != nullptr && number->has_value();
  present_.push_back(present);
  keys_.push_back(present ? static_cast<std::uint64_t>(**number) ^ (std::uint64_t{1} << 63) : 0);
}

void VirtualGuestOrder::add(std::optional<std::string>* text) {
  // Texts longer than this are moved, each into a string of its own.
  constexpr std::size_t kLongText = std::size_t{64} << 10;
  const bool present = text != nullptr && text->has_value();
  present_.push_back(present);
  if (present && (*text)->size() > kLongText) {
    longTexts_.push_back({keys_.size(), std::move(**text)});
    keys_.push_back(kLong | texts_.size());
    return;
  }
  if (present) texts_ += **text;
  keys_.push_back(texts_.size());
}

std::string_view VirtualGuestOrder::text(std::size_t i) const {
  if ((keys_[i] & kLong) != 0) {
    return std::lower_bound(longTexts_.begin(), longTexts_.end(), i,
                            [](const auto& key, std::size_t at) { return key.first < at; })
        ->second;
  }
  const std::size_t start = i == 0 ? 0 : keys_[i - 1] & ~kLong;
  return std::string_view(texts_).substr(start, keys_[i] - start);
}

// Present keys compare by value (numbers as numbers, texts byte by byte) and
// come first, equal keys in the order added; absent keys come last, in the
// order added.
sdk::memory::Vector<std::size_t> VirtualGuestOrder::Sorted() const {
  sdk::memory::Vector<std::size_t> positions(keys_.size());
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  // The servers with the field first, each part in the order added; then the first part sorted.
  const auto absent =
      std::stable_partition(positions.begin(), positions.end(), [&](std::size_t i) { return present_[i]; });
  const auto sortBy = [&](auto less) { std::stable_sort(positions.begin(), absent, less); };
  if (key_.number != nullptr) {
    sortBy([&](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
  } else {
    sortBy([&](std::size_t a, std::size_t b) { return text(a) < text(b); });
  }
  return positions;
}

}  // namespace plugin::utils
