#include "api/datatypes/time.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>

namespace api::datatypes {
namespace {

using namespace std::chrono;

// Reads exactly n decimal digits at pos.
bool digits(std::string_view s, std::size_t pos, std::size_t n, unsigned& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

sdk::errors::Error badTime(std::string_view text) {
  return sdk::errors::Error::New(fmt::format("parsing time \"{}\": not an RFC 3339 date-time", text));
}

}  // namespace

Time Time::Now() {
  const auto now = time_point_cast<nanoseconds>(system_clock::now());
  const auto whole = floor<seconds>(now);
  return Time{whole, static_cast<std::int32_t>((now - whole).count()), 0};
}

std::string Time::String() const {
  auto local = Local();
  auto day = floor<days>(local);
  year_month_day ymd{day};
  hh_mm_ss hms{local - day};
  std::string zone = "Z";
  if (OffsetSeconds != 0) {
    int minutes = std::abs(OffsetSeconds) / 60;
    zone = fmt::format("{}{:02}:{:02}", OffsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), zone);
}

sdk::errors::Result<Time> MakeTime(int yearValue, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                   unsigned second, std::int32_t offsetSeconds) {
  year_month_day ymd{year{yearValue}, std::chrono::month{month}, std::chrono::day{day}};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59 || std::abs(offsetSeconds) >= 24 * 3600) {
    return sdk::errors::Fail(fmt::format("date-time field out of range: {:04}-{:02}-{:02}T{:02}:{:02}:{:02}", yearValue,
                                         month, day, hour, minute, second));
  }
  auto local = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second};
  return Time{local - seconds{offsetSeconds}, 0, offsetSeconds};
}

sdk::errors::Result<Time> ParseTime(std::string_view s) {
  // 2006-01-02T15:04:05[.999999999](Z|+07:00)
  unsigned y, mo, d, h, mi, se;
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
      s[16] != ':' || !digits(s, 17, 2, se)) {
    return sdk::errors::Fail(badTime(s));
  }
  std::size_t pos = 19;
  std::int32_t fraction = 0;
  if (pos < s.size() && s[pos] == '.') {
    std::size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    std::size_t n = pos - start;
    if (n == 0 || n > 9) return sdk::errors::Fail(badTime(s));
    for (std::size_t i = 0; i < 9; ++i) fraction = fraction * 10 + (i < n ? s[start + i] - '0' : 0);
  }
  std::int32_t offset = 0;
  std::string_view zone = s.substr(pos);
  if (zone != "Z") {
    unsigned zh, zm;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, zh) || zone[3] != ':' ||
        !digits(zone, 4, 2, zm) || zm > 59) {
      return sdk::errors::Fail(badTime(s));
    }
    offset = static_cast<std::int32_t>(zh * 3600 + zm * 60) * (zone[0] == '-' ? -1 : 1);
  }
  auto t = MakeTime(static_cast<int>(y), mo, d, h, mi, se, offset);
  if (!t) return sdk::errors::Fail(badTime(s));
  t->Nanoseconds = fraction;
  return t;
}

}  // namespace api::datatypes
