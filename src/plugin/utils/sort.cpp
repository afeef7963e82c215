#include "plugin/utils/sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

namespace plugin::utils {
namespace {

// A key, or the part of it being compared, as an unsigned number that sorts
// as the key does, and a small number that sorts after it.
struct Entry {
  std::uint64_t rank;
  // The key's place among the keys present (in the order added), in the low
  // bits; above them, the tail (at most 9) that breaks ties of rank.
  std::uint64_t tailAndPlace;
};

constexpr int kTailShift = 60;
constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << kTailShift) - 1;

std::uint64_t Tail(const Entry& entry) { return entry.tailAndPlace >> kTailShift; }
std::size_t Place(const Entry& entry) { return entry.tailAndPlace & kPlaceMask; }

bool Less(const Entry& a, const Entry& b) { return a.rank != b.rank ? a.rank < b.rank : Tail(a) < Tail(b); }

// Below this many entries an insertion sort is cheaper than counting bytes.
constexpr std::size_t kFewEntries = 32;

// Sorts entries by rank, then tail, equal entries keeping their order: a radix
// sort a byte at a time from the least significant on (the tail first),
// skipping the bytes in which all entries agree. spare is as long as entries.
void StableSort(std::span<Entry> entries, std::span<Entry> spare) {
  if (entries.size() < kFewEntries) {
    for (std::size_t i = 1; i < entries.size(); ++i) {
      const Entry entry = entries[i];
      std::size_t j = i;
      for (; j > 0 && Less(entry, entries[j - 1]); --j) entries[j] = entries[j - 1];
      entries[j] = entry;
    }
    return;
  }
  // The bits in which some entries differ.
  std::uint64_t rankAnd = ~std::uint64_t{0}, rankOr = 0, tailAnd = ~std::uint64_t{0}, tailOr = 0;
  for (const Entry& entry : entries) {
    rankAnd &= entry.rank;
    rankOr |= entry.rank;
    tailAnd &= Tail(entry);
    tailOr |= Tail(entry);
  }
  const std::uint64_t rankDiffers = rankAnd ^ rankOr;
  const auto byTail = [](const Entry& entry) { return static_cast<std::size_t>(Tail(entry)); };
  Entry* from = entries.data();
  Entry* to = spare.data();
  const auto pass = [&](const auto& digit) {
    std::array<std::size_t, 256> starts{};
    for (const Entry* entry = from; entry != from + entries.size(); ++entry) ++starts[digit(*entry)];
    std::size_t start = 0;
    for (auto& count : starts) start += std::exchange(count, start);
    for (const Entry* entry = from; entry != from + entries.size(); ++entry) to[starts[digit(*entry)]++] = *entry;
    std::swap(from, to);
  };
  if (tailAnd != tailOr) pass(byTail);
  for (int shift = 0; shift < 64; shift += 8) {
    if ((rankDiffers >> shift & 0xFF) == 0) continue;
    pass([shift](const Entry& entry) { return static_cast<std::size_t>(entry.rank >> shift & 0xFF); });
  }
  if (from != entries.data()) std::copy(from, from + entries.size(), entries.data());
}

// The eight bytes of text from offset on, the first the most significant,
// zeros past its end.
std::uint64_t Chunk(std::string_view text, std::size_t offset) {
  if constexpr (std::endian::native == std::endian::little) {
    if (text.size() - offset >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, text.data() + offset, 8);
      return std::byteswap(chunk);
    }
  }
  std::uint64_t chunk = 0;
  for (std::size_t i = offset; i < offset + 8; ++i) {
    chunk = chunk << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return chunk;
}

// Texts sort byte by byte, eight bytes at a time: entries whose texts agree
// in their first `offset` bytes are sorted by the next eight, and by how many
// of those eight they have (a text that ends there comes before the longer
// texts it begins), 9 for those that go on; each run of those that go on
// and agree in all eight is then sorted by the eight after them.
// ends[i] is where the i-th text ends in texts.
void SortTexts(std::span<Entry> entries, std::span<Entry> spare, const sdk::memory::Vector<std::uint64_t>& ends,
               std::string_view texts) {
  struct Run {
    std::size_t begin;
    std::size_t end;
    std::size_t offset;
  };
  std::vector<Run> runs{{0, entries.size(), 0}};
  while (!runs.empty()) {
    const Run run = runs.back();
    runs.pop_back();
    const auto part = entries.subspan(run.begin, run.end - run.begin);
    for (Entry& entry : part) {
      const std::size_t i = Place(entry);
      const std::size_t start = i == 0 ? 0 : ends[i - 1];
      const std::string_view key(texts.data() + start, ends[i] - start);
      const std::uint64_t tail = std::min<std::size_t>(key.size() - run.offset, 9);
      entry.rank = Chunk(key, run.offset);
      entry.tailAndPlace = tail << kTailShift | (entry.tailAndPlace & kPlaceMask);
    }
    StableSort(part, spare.first(part.size()));
    for (std::size_t begin = run.begin; begin < run.end;) {
      std::size_t end = begin + 1;
      while (end < run.end && entries[end].rank == entries[begin].rank && Tail(entries[end]) == Tail(entries[begin])) {
        ++end;
      }
      if (end - begin > 1 && Tail(entries[begin]) == 9) runs.push_back({begin, end, run.offset + 8});
      begin = end;
    }
  }
}

}  // namespace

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
  // The entries refer to the keys by their place among the present ones.
  const std::size_t present = keys_.size();
  const auto entries = sdk::memory::NewBuffer<Entry>(2 * present);
  const std::span<Entry> sorted(entries.get(), present);
  const std::span<Entry> spare(entries.get() + present, present);
  if (field_ == Field::Id || field_ == Field::Cpu || field_ == Field::Memory) {
    for (std::size_t i = 0; i < present; ++i) sorted[i] = {keys_[i], i};
    StableSort(sorted, spare);
  } else {
    for (std::size_t i = 0; i < present; ++i) sorted[i] = {0, i};
    SortTexts(sorted, spare, keys_, texts_);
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
  for (const Entry& entry : sorted) positions.push_back(position(Place(entry)));
  positions.insert(positions.end(), absent_.begin(), absent_.end());
  return positions;
}

}  // namespace plugin::utils
