/*
 * Appends single values to a JSON text, with one overload for each kind of value; separators and
 * brackets are left to the caller.
 */
#include "api/datatypes/json_encode.h"

#include <fmt/format.h>

#include <cmath>

#include "api/datatypes/float64.h"
#include "api/datatypes/text_escape.h"

namespace api::datatypes::json {

void Encode(std::string& out, std::nullopt_t) { out += "null"; }
void Encode(std::string& out, bool value) { out += value ? "true" : "false"; }
void Encode(std::string& out, std::int64_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }
void Encode(std::string& out, std::uint64_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }
// JSON has no spelling for NaN or infinity, so both are written as null.
void Encode(std::string& out, double value) { out += std::isfinite(value) ? FormatFloat64(value) : "null"; }
void Encode(std::string& out, std::string_view value) { AppendJsonString(out, value); }
void Encode(std::string& out, const Time& value) { AppendJsonString(out, value.String()); }

}  // namespace api::datatypes::json
