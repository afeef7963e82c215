// printf-style formatting that cannot go wrong at run time.
//
// Messages shown to the user are printf-like formats (%s, %d, %v, %f, %q, %x,
// %%, with flags, width and precision), but the arguments are checked against
// the verbs when the text is formatted: a verb without an argument renders as
// "%!d(MISSING)", an argument without a verb as "%!(EXTRA type=value)" and a
// verb of the wrong kind as "%!d(string=abc)". A stray "%" coming from user
// data or a translation therefore never reads a missing argument.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace sdk::format {

using Arg = std::variant<std::int64_t, std::uint64_t, double, bool, std::string>;

template <class V>
Arg ToArg(const V& v) {
  if constexpr (std::same_as<V, bool>) {
    return Arg(v);
  } else if constexpr (std::signed_integral<V>) {
    return Arg(static_cast<std::int64_t>(v));
  } else if constexpr (std::unsigned_integral<V>) {
    return Arg(static_cast<std::uint64_t>(v));
  } else if constexpr (std::floating_point<V>) {
    return Arg(static_cast<double>(v));
  } else {
    return Arg(std::string(std::string_view(v)));
  }
}

std::string SprintfArgs(std::string_view format, std::span<const Arg> args);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return SprintfArgs(format, {});
  } else {
    const Arg list[] = {ToArg(args)...};
    return SprintfArgs(format, list);
  }
}

}  // namespace sdk::format
