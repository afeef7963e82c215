#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace api::nb {

// What a call addresses and how it narrows the answer.
struct Options {
  std::optional<std::int64_t> Id;      // the object the call addresses
  std::string Mask;                    // object mask, already normalised
  std::string Filter;                  // object filter, a JSON object
  std::optional<std::int64_t> Limit;   // page size
  std::optional<std::int64_t> Offset;  // first row of the page
};

}  // namespace api::nb
