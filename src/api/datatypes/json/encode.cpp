#include "api/datatypes/json/encode.h"

#include <fmt/format.h>

#include <cmath>

#include "api/datatypes/float64.h"
#include "sdk/text/json_string.h"

namespace api::datatypes::json {

void Encode(std::string& out, std::nullopt_t) { out += "null"; }
void Encode(std::string& out, bool value) { out += value ? "true" : "false"; }
void Encode(std::string& out, std::int64_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }
void Encode(std::string& out, std::uint64_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }
void Encode(std::string& out, double value) { out += std::isfinite(value) ? FormatFloat64(value) : "null"; }
void Encode(std::string& out, std::string_view value) {
  sdk::text::AppendJsonString(out, value, sdk::text::JsonStyle::Minimal);
}
void Encode(std::string& out, const Time& value) {
  sdk::text::AppendJsonString(out, value.String(), sdk::text::JsonStyle::Minimal);
}

}  // namespace api::datatypes::json
