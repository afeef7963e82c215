// The declarative side of the API records: every record names itself, its
// base type and its own fields (wire name plus pointer to member). The JSON
// and XML-RPC codecs walk these lists, so a record is declared only once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace api::datatypes {

// A decimal number that the API sends either plainly or as a quoted text.
using Float64 = double;

// The result of API methods that return nothing.
struct Void {};

template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
};

template <class R, class M>
constexpr Field<R, M> F(std::string_view name, M R::*member) {
  return {name, member};
}

// The root of every API type. It has no fields; XML-RPC still writes it.
struct Entity {
  static constexpr std::string_view kName = "Entity";
  using Base = Entity;
  static constexpr auto Fields() { return std::tuple<>{}; }
};

template <class R>
concept Record = requires {
  { R::kName } -> std::convertible_to<std::string_view>;
  typename R::Base;
  R::Fields();
};

// The fields of a record with those of its bases first.
template <Record R>
constexpr auto AllFields() {
  if constexpr (std::is_same_v<R, Entity>) {
    return std::tuple<>{};
  } else {
    return std::tuple_cat(AllFields<typename R::Base>(), R::Fields());
  }
}

// Own fields are declared in the byte order of their wire names.
template <class Tuple>
constexpr bool FieldsSorted(const Tuple& fields) {
  return std::apply(
      [](const auto&... f) {
        std::string_view names[] = {std::string_view{}, f.name...};
        return std::is_sorted(std::begin(names) + 1, std::end(names));
      },
      fields);
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

}  // namespace api::datatypes
