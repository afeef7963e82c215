#include "api/datatypes/json/encode.h"

#include <charconv>
#include <cmath>

#include "api/datatypes/float64.h"
#include "sdk/text/json_string.h"

namespace api::datatypes::json {

void Encode(std::string& out, std::nullopt_t) { out.append("null"); }
void Encode(std::string& out, bool value) { out.append(value ? std::string_view("true") : std::string_view("false")); }

namespace {

// vs-list --output json writes six integers a server (100,000 servers over
// REST, callgrind: 87 M instructions through a format, 48 M so).
template <class I>
void appendInteger(std::string& out, I value) {
  char text[20];  // the longest, "-9223372036854775808" and "18446744073709551615"
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

void Encode(std::string& out, std::int64_t value) { appendInteger(out, value); }
void Encode(std::string& out, std::uint64_t value) { appendInteger(out, value); }
void Encode(std::string& out, double value) { out += std::isfinite(value) ? FormatFloat64(value) : "null"; }
void Encode(std::string& out, std::string_view value) {
  sdk::text::AppendJsonString(out, value, sdk::text::JsonStyle::Minimal);
}
// A date's text needs no escapes.
void Encode(std::string& out, const Time& value) {
  char text[Time::kTextSize + 2];
  text[0] = '"';
  char* end = value.Write(text + 1);
  *end++ = '"';
  out.append(text, end);
}

}  // namespace api::datatypes::json
