/*
 * Does the arithmetic of the budget: a decoding takes bytes before making records, and a take that
 * fails changes nothing.
 */
#include "api/datatypes/memory_budget.h"

#include <fmt/format.h>

namespace api::datatypes {

MemoryBudget::MemoryBudget(std::size_t textSize)
    : total_(kMemoryAllowance + kMemoryPerTextByte * textSize), left_(total_) {}

sdk::errors::Status MemoryBudget::Take(std::size_t bytes) {
  // Comparing before subtracting keeps the unsigned count from wrapping; a request equal to what
  // is left still succeeds.
  if (bytes > left_) return sdk::errors::Fail(Spent());
  left_ -= bytes;
  return {};
}

void MemoryBudget::Grow(std::size_t textBytes) {
  total_ += kMemoryPerTextByte * textBytes;
  left_ += kMemoryPerTextByte * textBytes;
}

sdk::errors::Error MemoryBudget::Spent() const {
  return sdk::errors::Error::New(
      fmt::format("the answer would take more than {} MiB of memory once decoded: it holds more records than its "
                  "size can carry",
                  total_ >> 20));
}

}  // namespace api::datatypes
