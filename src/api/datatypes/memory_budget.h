// The memory that the records of one answer may take, whichever the transport: an
// allowance plus a multiple of the text's size. A text of empty elements ("{},{},..." or
// "<value><struct/></value>...") would otherwise make a full record of every few bytes,
// gigabytes from a few MiB. One budget belongs to one decoding, which hands it down to
// everything that makes records.
#pragma once

#include <cstddef>

#include "sdk/errors/errors.h"

namespace api::datatypes {

inline constexpr std::size_t kMemoryAllowance = std::size_t{64} << 20;
inline constexpr std::size_t kMemoryPerTextByte = 8;

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t textSize);

  // Takes the bytes of records about to be made; fails once the budget is spent.
  sdk::errors::Status Take(std::size_t bytes);
  // Gives back bytes taken for records that are gone (an element of a listing
  // once it is handed over).
  void Give(std::size_t bytes) { left_ += bytes; }
  // What can still be taken.
  std::size_t Left() const { return left_; }
  // More text has arrived (when its whole size was not known at the start).
  void Grow(std::size_t textBytes);
  // The error of a budget that is spent.
  sdk::errors::Error Spent() const;

 private:
  std::size_t total_;
  std::size_t left_;
};

}  // namespace api::datatypes
