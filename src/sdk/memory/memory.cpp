#include "sdk/memory/memory.h"

#include <sys/mman.h>

#include <limits>
#include <new>

namespace sdk::memory {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* Allocate(std::size_t size) {
  if (size < kLarge) {
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
  }
  if (size > std::numeric_limits<std::size_t>::max() - kHugePage) throw std::bad_alloc();
  const std::size_t whole = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, whole);
  if (memory == nullptr) throw std::bad_alloc();
  madvise(memory, whole, MADV_HUGEPAGE);  // a hint: without huge pages the buffer works the same
  return memory;
}

}  // namespace sdk::memory
