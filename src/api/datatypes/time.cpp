/*
 * Reads, builds and prints date-times that keep their zone offset. ParseTime checks the layout and
 * the digits, then passes the calendar fields to MakeTime, which checks their ranges and subtracts
 * the offset to get the UTC instant. Write goes the other way: it takes the local fields, with the
 * offset added back, and prints them without the fraction.
 */
#include "api/datatypes/time.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace api::datatypes {
namespace {

using namespace std::chrono;

// The whole number written by the N bytes at p, or -1 when one is no decimal digit.
template <std::size_t N>
__attribute__((always_inline)) inline int number(const char* p) {
  int value = 0;
#pragma GCC unroll 4
  for (std::size_t i = 0; i < N; ++i) {
    // A character below '0' wraps round to a huge unsigned number, so the one comparison with 9
    // refuses both sides of the digit range.
    const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
    if (digit > 9) return -1;
    value = value * 10 + static_cast<int>(digit);
  }
  return value;
}

// Writes value with at least width digits, zeros before it.
char* padded(char* out, unsigned value, int width) {
  // Ten characters hold the largest 32-bit value, 4294967295, so the conversion cannot run out of
  // room.
  char digits[10];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (int n = static_cast<int>(end - digits); n < width; ++n) *out++ = '0';
  return std::copy(digits, end, out);
}

sdk::errors::Error badTime(std::string_view text) {
  return sdk::errors::Error::New(fmt::format("parsing time \"{}\": not an RFC 3339 date-time", text));
}

}  // namespace

Time Time::Now() {
  const auto now = time_point_cast<nanoseconds>(system_clock::now());
  // Rounds down rather than toward zero, so the remainder is never negative, even for a clock set
  // before 1970.
  const auto whole = floor<seconds>(now);
  return Time{whole, static_cast<std::int32_t>((now - whole).count()), 0};
}

// Written digit by digit rather than through a format: vs-list --output json
// writes two dates a server (100,000 servers over REST, callgrind: the dates
// took 677 M instructions of 4,195 M through formats compiled with the code,
// 141 M so).
char* Time::Write(char* out) const {
  const auto local = Local();
  // Rounding down keeps the time of day positive before 1970: one second before the epoch is
  // 23:59:59 on 1969-12-31.
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss hms{local - day};
  const int yearValue = static_cast<int>(ymd.year());
  // A negative year keeps four characters with its sign, as "{:04}" writes it.
  if (yearValue < 0) *out++ = '-';
  out = padded(out, static_cast<unsigned>(std::abs(yearValue)), yearValue < 0 ? 3 : 4);
  *out++ = '-';
  out = padded(out, static_cast<unsigned>(ymd.month()), 2);
  *out++ = '-';
  out = padded(out, static_cast<unsigned>(ymd.day()), 2);
  *out++ = 'T';
  out = padded(out, static_cast<unsigned>(hms.hours().count()), 2);
  *out++ = ':';
  out = padded(out, static_cast<unsigned>(hms.minutes().count()), 2);
  *out++ = ':';
  out = padded(out, static_cast<unsigned>(hms.seconds().count()), 2);
  if (OffsetSeconds == 0) {
    *out++ = 'Z';
    return out;
  }
  // An offset of -19800 seconds gives 330 minutes, written as -05:30; seconds beyond a whole
  // minute are dropped.
  const unsigned minutes = static_cast<unsigned>(std::abs(OffsetSeconds)) / 60;
  *out++ = OffsetSeconds < 0 ? '-' : '+';
  out = padded(out, minutes / 60, 2);
  *out++ = ':';
  return padded(out, minutes % 60, 2);
}

std::string Time::String() const {
  char text[kTextSize];
  return std::string(text, Write(text));
}

sdk::errors::Result<Time> MakeTime(int yearValue, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                   unsigned second, std::int32_t offsetSeconds) {
  year_month_day ymd{year{yearValue}, std::chrono::month{month}, std::chrono::day{day}};
  // The calendar check refuses days such as February 30. A leap second written as 60 is refused
  // too.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59 || std::abs(offsetSeconds) >= 24 * 3600) {
    return sdk::errors::Fail(fmt::format("date-time field out of range: {:04}-{:02}-{:02}T{:02}:{:02}:{:02}", yearValue,
                                         month, day, hour, minute, second));
  }
  auto local = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second};
  // The offset counts east of UTC, so it is subtracted: 15:04:05 at +07:00 is the instant 08:04:05
  // UTC.
  return Time{local - seconds{offsetSeconds}, 0, offsetSeconds};
}

sdk::errors::Result<Time> ParseTime(std::string_view s) {
  // 2006-01-02T15:04:05[.999999999](Z|+07:00)
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') {
    return sdk::errors::Fail(badTime(s));
  }
  // The length check above covers the fixed positions read here, the last of which is 18.
  const char* p = s.data();
  const int y = number<4>(p), mo = number<2>(p + 5), d = number<2>(p + 8);
  const int h = number<2>(p + 11), mi = number<2>(p + 14), se = number<2>(p + 17);
  // The value -1 has all its bits set, so the combined number is negative as soon as one field
  // failed.
  if ((y | mo | d | h | mi | se) < 0) return sdk::errors::Fail(badTime(s));
  std::size_t pos = 19;
  std::int32_t fraction = 0;
  if (s[pos] == '.') {
    std::size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    std::size_t n = pos - start;
    if (n == 0 || n > 9) return sdk::errors::Fail(badTime(s));
    // Scales the fraction to nanoseconds by filling up to nine digits with zeros: ".25" becomes
    // 250000000. Nine digits still fit in 32 bits.
    for (std::size_t i = 0; i < 9; ++i) fraction = fraction * 10 + (i < n ? s[start + i] - '0' : 0);
  }
  std::int32_t offset = 0;
  const std::string_view zone = s.substr(pos);
  // The rest must be exactly a zone, so a missing zone or trailing characters fail here.
  if (zone.size() != 1 || zone[0] != 'Z') {
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return sdk::errors::Fail(badTime(s));
    const int zh = number<2>(zone.data() + 1), zm = number<2>(zone.data() + 4);
    // Zone hours above 23 pass this check; MakeTime refuses them, as it takes only offsets shorter
    // than a day.
    if (zh < 0 || zm < 0 || zm > 59) return sdk::errors::Fail(badTime(s));
    offset = (zh * 3600 + zm * 60) * (zone[0] == '-' ? -1 : 1);
  }
  auto t = MakeTime(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), static_cast<unsigned>(h),
                    static_cast<unsigned>(mi), static_cast<unsigned>(se), offset);
  // Replaces the range error with the parse error, which quotes the whole input.
  if (!t) return sdk::errors::Fail(badTime(s));
  t->Nanoseconds = fraction;
  return t;
}

}  // namespace api::datatypes
