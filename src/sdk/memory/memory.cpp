/*
 * Picks ordinary or huge-page memory by size and gives up the excess room of texts that have
 * shrunk. Both kinds of buffer from Allocate are released with std::free.
 */
#include "sdk/memory/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace sdk::memory {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* Allocate(std::size_t size) {
  if (size < kLarge) {
    // malloc(0) may return null, which would look like a failure, so one byte is requested.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
  }
  // Keeps the rounding below from wrapping; 300 KiB becomes one whole 2 MiB page.
  if (size > std::numeric_limits<std::size_t>::max() - kHugePage) throw std::bad_alloc();
  const std::size_t whole = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, whole);
  if (memory == nullptr) throw std::bad_alloc();
  madvise(memory, whole, MADV_HUGEPAGE);  // a hint: without huge pages the buffer works the same
  return memory;
}

void AdviseHuge(void* memory, std::size_t size) {
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  // Rounds inwards: 4 MiB starting at address 1 MiB covers only the page from 2 to 4 MiB.
  const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t end = (start + size) / kHugePage * kHugePage;
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);  // a hint, as above
}

void ReserveHuge(std::string& out, std::size_t size) {
  out.clear();
  out.reserve(size);
  AdviseHuge(out.data(), out.capacity());
}

void TextRoom::DropFront(std::string& text, std::size_t count) {
  // The peak is taken before erasing. erase keeps the capacity, so swapping with a smaller string
  // is what frees it.
  kept_ = std::max(kept_, text.size());
  text.erase(0, count);
  if (kept_ > usual_ && text.size() < usual_ / 4) {
    std::string rest;
    rest.reserve(usual_);
    rest.append(text);
    text.swap(rest);
    kept_ = text.size();
  }
}

}  // namespace sdk::memory
