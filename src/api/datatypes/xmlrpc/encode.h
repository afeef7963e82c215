// XML-RPC encoding of API values. Each Encode appends one complete <value>
// element. Records become structs whose first member carries the base type
// (named after it; "Entity" at the root), then every own field in field order,
// absent ones as empty values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/datatypes/record.h"
#include "api/datatypes/time.h"

namespace api::datatypes::xmlrpc {

void Encode(std::string& out, std::nullopt_t);
void Encode(std::string& out, bool value);
void Encode(std::string& out, std::int64_t value);
void Encode(std::string& out, std::uint64_t value);
void Encode(std::string& out, double value);
void Encode(std::string& out, std::string_view value);
void Encode(std::string& out, const Time& value);
template <Optional O>
void Encode(std::string& out, const O& value);
template <class T>
void Encode(std::string& out, const std::vector<T>& values);
template <Record R>
void Encode(std::string& out, const R& record);

// Appends <member><name>name</name>, then the caller writes the value, then EndMember.
void BeginMember(std::string& out, std::string_view name);
void EndMember(std::string& out);

template <Optional O>
void Encode(std::string& out, const O& value) {
  if (value) {
    Encode(out, *value);
  } else if constexpr (IsVector<typename O::value_type>::value) {
    out += "<value><array><data></data></array></value>";
  } else {
    Encode(out, std::nullopt);
  }
}

template <class T>
void Encode(std::string& out, const std::vector<T>& values) {
  out += "<value><array><data>";
  for (const auto& value : values) Encode(out, value);
  out += "</data></array></value>";
}

namespace detail {

template <Record R>
void encodeMembers(std::string& out, const R& record) {
  using Base = BaseOf<R>;
  BeginMember(out, Base::kName);
  if constexpr (std::is_same_v<Base, Entity>) {
    out += "<value><struct></struct></value>";
  } else {
    out += "<value><struct>";
    encodeMembers<Base>(out, record);
    out += "</struct></value>";
  }
  EndMember(out);
  std::apply(
      [&](const auto&... field) {
        ((BeginMember(out, field.name), Encode(out, record.*(field.member)), EndMember(out)), ...);
      },
      R::Fields());
}

}  // namespace detail

template <Record R>
void Encode(std::string& out, const R& record) {
  out += "<value><struct>";
  detail::encodeMembers<R>(out, record);
  out += "</struct></value>";
}

}  // namespace api::datatypes::xmlrpc
