// The declarative side of the API records: every record names itself, its
// base type and its own fields (wire name plus pointer to member). The JSON
// and XML-RPC codecs walk these lists, so a record is declared only once.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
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
  static constexpr auto Fields() { return std::tuple<>{}; }
};

template <class R>
concept Record = requires {
  { R::kName } -> std::convertible_to<std::string_view>;
  R::Fields();
};

// The base of a record among the API's types: the one it names (`using Base`,
// and derives from), else the root.
template <class R>
struct BaseOfRecord {
  using type = Entity;
};
template <class R>
requires requires { typename R::Base; }
struct BaseOfRecord<R> {
  using type = typename R::Base;
};
template <class R>
using BaseOf = typename BaseOfRecord<R>::type;

// The fields of a record with those of its bases first.
template <Record R>
constexpr auto AllFields() {
  if constexpr (std::is_same_v<R, Entity>) {
    return std::tuple<>{};
  } else {
    return std::tuple_cat(AllFields<BaseOf<R>>(), R::Fields());
  }
}

// The number of fields of R, its bases' included, and the I-th of them.
template <Record R>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(AllFields<R>())>;
template <Record R, std::size_t I>
inline constexpr auto kField = std::get<I>(AllFields<R>());

// Two records are equal when all their fields, their bases' included, are.
template <Record R>
bool operator==(const R& a, const R& b) {
  return std::apply([&](const auto&... field) { return ((a.*(field.member) == b.*(field.member)) && ...); },
                    AllFields<R>());
}

// A table of one Entry per field of R, in the order of AllFields<R>():
// make.template operator()<I>() makes the I-th. Every codec's member table is
// made so.
template <Record R, class Entry, class Make>
constexpr std::array<Entry, kFieldCount<R>> FieldTable(Make make) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Entry, kFieldCount<R>>{make.template operator()<I>()...};
  }
  (std::make_index_sequence<kFieldCount<R>>{});
}

template <Record R, std::size_t I>
void clearField(R& record) {
  record.*(kField<R, I>.member) = {};
}

// Makes absent in record each of AllFields<R>() whose bit in `found` is not
// set (bit i for the i-th field): a decoder reading a record again clears the
// members its text lacks.
template <Record R>
void ClearMissing(R& record, std::uint64_t found) {
  constexpr std::size_t count = kFieldCount<R>;
  static_assert(count <= 64, "the fields found fit a word");
  constexpr auto clears = FieldTable<R, void (*)(R&)>([]<std::size_t I>() { return &clearField<R, I>; });
  constexpr std::uint64_t all = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  for (std::uint64_t missing = all & ~found; missing != 0; missing &= missing - 1) {
    clears[static_cast<std::size_t>(std::countr_zero(missing))](record);
  }
}

// The fields of a record grouped by the first byte of their names: those
// starting with byte c are order[start[c]] up to order[start[c + 1]], as
// positions in AllFields<R>().
template <std::size_t N>
struct ByFirstByte {
  std::array<std::uint8_t, 257> start{};
  std::array<std::uint8_t, N> order{};
};

template <Record R>
constexpr auto byFirstByte() {
  constexpr auto names = std::apply(
      [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; }, AllFields<R>());
  static_assert(names.size() < 256, "field positions fit a byte");
  ByFirstByte<names.size()> index;
  std::size_t count = 0;
  for (std::size_t c = 0; c < 256; ++c) {
    index.start[c] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (static_cast<unsigned char>(names[i][0]) == c) index.order[count++] = static_cast<std::uint8_t>(i);
    }
  }
  index.start[256] = static_cast<std::uint8_t>(count);
  return index;
}

template <Record R>
inline constexpr auto kByFirstByte = byFirstByte<R>();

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

// A nested record held out of line: absent, it costs one pointer, so that a
// record is its scalars, texts, lists and pointers, and a listing of thousands
// stays small. It reads like std::optional.
template <class T>
class Boxed {
 public:
  using value_type = T;

  Boxed() = default;
  Boxed(std::nullopt_t) {}
  Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}
  Boxed(const Boxed& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) value_ = other ? std::make_unique<T>(*other) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }

  friend bool operator==(const Boxed& a, const Boxed& b) { return a && b ? *a == *b : a.has_value() == b.has_value(); }
  friend bool operator==(const Boxed& a, const T& b) { return a && *a == b; }

 private:
  std::unique_ptr<T> value_;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsOptional<Boxed<T>> : std::true_type {};

// A value that may be absent: std::optional, or Boxed for nested records.
template <class T>
concept Optional = IsOptional<T>::value;

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

}  // namespace api::datatypes
