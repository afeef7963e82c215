// JSON encoding of API values: records write their present members in field
// order (absent fields and empty lists left out), compactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/datatypes/record.h"
#include "api/datatypes/time.h"

namespace api::datatypes::json {

void Encode(std::string& out, std::nullopt_t);
// A bare string literal converts to bool before it converts to string_view, so text must arrive as
// a string or string_view.
void Encode(std::string& out, bool value);
void Encode(std::string& out, std::int64_t value);
void Encode(std::string& out, std::uint64_t value);
void Encode(std::string& out, double value);  // non-finite numbers have no JSON form: null
void Encode(std::string& out, std::string_view value);
void Encode(std::string& out, const Time& value);
// The templates are declared before their bodies so that nested types, such as an optional list of
// integers, find every overload.
template <Optional O>
void Encode(std::string& out, const O& value);
template <class T>
void Encode(std::string& out, const std::vector<T>& values);
template <Record R>
void Encode(std::string& out, const R& record);

template <Optional O>
void Encode(std::string& out, const O& value) {
  if (value) {
    Encode(out, *value);
  } else {
    out += "null";
  }
}

template <class T>
void Encode(std::string& out, const std::vector<T>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The comma goes before each element but the first, so an empty list gives "[]".
    if (i != 0) out += ',';
    Encode(out, values[i]);
  }
  out += ']';
}

template <Record R>
void Encode(std::string& out, const R& record) {
  out += '{';
  bool first = true;
  // The fold over the comma operator runs the fields left to right, which keeps their order and
  // lets them share `first`.
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              const auto& value = record.*(field.member);
              // This leaves only the current field's lambda; the next field still runs.
              if (!value) return;
              if constexpr (IsVector<typename std::remove_cvref_t<decltype(value)>::value_type>::value) {
                if (value->empty()) return;
              }
              if (!first) out += ',';
              // Cleared only once a field is really written: with a absent, b = 1, c an empty list
              // and d = true, the result is {"b":1,"d":true}.
              first = false;
              out += '"';
              // Names are copied unescaped, so they must hold no quotation marks, backslashes or
              // control characters.
              out += field.name;
              out += "\":";
              Encode(out, *value);
            }(),
            ...);
      },
      AllFields<R>());
  out += '}';
}

// The JSON text of a value.
template <class T>
std::string Marshal(const T& value) {
  std::string out;
  Encode(out, value);
  return out;
}

}  // namespace api::datatypes::json
