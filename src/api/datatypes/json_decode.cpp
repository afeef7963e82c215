#include "api/datatypes/json_decode.h"

#include <cstring>

#include "api/datatypes/float64.h"
#include "sdk/simdjson_loader/simdjson_loader.h"

namespace api::datatypes::json {
namespace {

std::string_view trimTrailing(std::string_view token) {
  while (!token.empty() &&
         (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r')) {
    token.remove_suffix(1);
  }
  return token;
}

// The text of a string value. Strings without escapes are read straight from
// the input (already checked as UTF-8); others are unescaped by simdjson.
sdk::errors::Result<std::string_view> stringOf(od::value& v) {
  std::string_view token = v.raw_json_token();
  if (!token.empty() && token.front() == '"') {
    const char* begin = token.data() + 1;
    const char* end = token.data() + token.size();
    const char* p = begin;
    while (p < end && *p != '"' && *p != '\\') ++p;
    if (p < end && *p == '"') return std::string_view(begin, static_cast<std::size_t>(p - begin));
  }
  std::string_view text;
  if (auto e = v.get_string().get(text)) return sdk::errors::Fail(std::string(sdk::simdjson_loader::ErrorMessage(e)));
  return text;
}

}  // namespace

Status Fail(simdjson::error_code code) {
  return sdk::errors::Fail(std::string(sdk::simdjson_loader::ErrorMessage(code)));
}

sdk::errors::Result<double> ParseFloat64Token(std::string_view token) { return ParseFloat64(trimTrailing(token)); }

Status DecodeValue(od::value& v, std::string& out) {
  NB_TRY_ASSIGN(std::string_view text, stringOf(v));
  out.assign(text);
  return {};
}

Status DecodeValue(od::value& v, std::int64_t& out) {
  if (auto e = v.get_int64().get(out)) return Fail(e);
  return {};
}

Status DecodeValue(od::value& v, std::uint64_t& out) {
  if (auto e = v.get_uint64().get(out)) return Fail(e);
  return {};
}

Status DecodeValue(od::value& v, bool& out) {
  if (auto e = v.get_bool().get(out)) return Fail(e);
  return {};
}

Status DecodeValue(od::value& v, double& out) {
  NB_TRY_ASSIGN(out, ParseFloat64Token(v.raw_json_token()));
  return {};
}

Status DecodeValue(od::value& v, Time& out) {
  NB_TRY_ASSIGN(std::string_view text, stringOf(v));
  NB_TRY_ASSIGN(out, ParseTime(text));
  return {};
}

void PadForDecoding(std::string& buffer) {
  if (buffer.capacity() < buffer.size() + simdjson::SIMDJSON_PADDING) {
    buffer.reserve(buffer.size() + simdjson::SIMDJSON_PADDING);
  }
  // The padding must be readable memory; zero it so that nothing stale is seen.
  std::size_t size = buffer.size();
  buffer.resize(size + simdjson::SIMDJSON_PADDING, '\0');
  buffer.resize(size);
}

}  // namespace api::datatypes::json
