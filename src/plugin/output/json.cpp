#include "plugin/output/json.h"

#include "api/datatypes/json/encode.h"
#include "sdk/text/json_string.h"

namespace plugin::output {

void AppendBreak(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void AppendJson(std::string& out, bool value, int) { api::datatypes::json::Encode(out, value); }
void AppendJson(std::string& out, std::int64_t value, int) { api::datatypes::json::Encode(out, value); }
void AppendJson(std::string& out, std::uint64_t value, int) { api::datatypes::json::Encode(out, value); }
void AppendJson(std::string& out, double value, int) { api::datatypes::json::Encode(out, value); }

void AppendJson(std::string& out, std::string_view value, int) {
  sdk::text::AppendJsonString(out, value, sdk::text::JsonStyle::Printable);
}

void AppendJson(std::string& out, const api::datatypes::Time& value, int) {
  sdk::text::AppendJsonString(out, value.String(), sdk::text::JsonStyle::Printable);
}

}  // namespace plugin::output
