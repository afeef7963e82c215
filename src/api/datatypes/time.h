// The API's date-time value: an instant together with the zone offset it was
// written in, so that a time read from the API prints back in its own zone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/errors/errors.h"

namespace api::datatypes {

// Whole seconds and the fraction are held apart: a count of nanoseconds in
// 64 bits reaches only the years 1677 to 2262, and the API's dates may lie
// anywhere from year 0000 to 9999.
struct Time {
  std::chrono::sys_seconds Instant{};
  std::int32_t Nanoseconds = 0;    // fraction of the second, 0 to 999999999
  std::int32_t OffsetSeconds = 0;  // east of UTC

  // The current instant in UTC.
  static Time Now();

  // The same instant shown in UTC.
  Time UTC() const { return Time{Instant, Nanoseconds, 0}; }

  // RFC 3339 without fractional seconds, in the value's own zone
  // ("2006-01-02T15:04:05Z" or "2006-01-02T15:04:05-06:00").
  std::string String() const;

  // Room enough for String's text whatever the value holds.
  static constexpr std::size_t kTextSize = 48;
  // Writes String's text at out, which has room for kTextSize bytes, and
  // returns its end. The text is ASCII digits and "-+:TZ" only.
  char* Write(char* out) const;

  // The local calendar fields of the value's own zone, to the second.
  std::chrono::local_seconds Local() const {
    return std::chrono::local_seconds{Instant.time_since_epoch() + std::chrono::seconds{OffsetSeconds}};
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
