// The API's date-time value: an instant together with the zone offset it was
// written in, so that a time read from the API prints back in its own zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/errors/errors.h"

namespace api::datatypes {

struct Time {
  std::chrono::sys_time<std::chrono::nanoseconds> Instant{};
  std::int32_t OffsetSeconds = 0;  // east of UTC

  // The current instant in UTC.
  static Time Now();

  // The same instant shown in UTC.
  Time UTC() const { return Time{Instant, 0}; }

  // RFC 3339 without fractional seconds, in the value's own zone
  // ("2006-01-02T15:04:05Z" or "2006-01-02T15:04:05-06:00").
  std::string String() const;

  // The local calendar fields of the value's own zone.
  std::chrono::local_time<std::chrono::nanoseconds> Local() const {
    return std::chrono::local_time<std::chrono::nanoseconds>{Instant.time_since_epoch() +
                                                             std::chrono::seconds{OffsetSeconds}};
  }

  friend bool operator==(const Time&, const Time&) = default;
};

// Reads an RFC 3339 text, with or without fractional seconds, keeping its zone.
sdk::errors::Result<Time> ParseTime(std::string_view text);

// Builds a value from local calendar fields and the zone they are written in;
// fails on fields out of range.
sdk::errors::Result<Time> MakeTime(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                   unsigned second, std::int32_t offsetSeconds);

}  // namespace api::datatypes
