// Text that is safe to write to the terminal. Outside text (API answers,
// files, arguments, error messages) becomes printable only by being escaped;
// the colour functions wrap printable text in colour sequences of our own.
// Whatever reaches the terminal is printable text, so no byte from outside
// can ever become a control sequence, whatever the colour setting.
#pragma once

#include <concepts>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/format/format.h"
#include "sdk/text/escape.h"

namespace sdk::terminal {

// Whether line feeds and tabs pass or are escaped (sdk/text/escape.h).
using text::Lines;

// An ANSI SGR foreground colour code.
using Color = unsigned;

class Printable;

// The colour sequence of a bold colour around the text when colour is on, the text otherwise.
Printable ColorizeBold(Printable text, Color color);

// One argument of a message: outside text is escaped where it enters the
// message; printable text (a coloured word) goes in as it is. Precision and
// width count a printable argument as one character.
struct MessageArg {
  enum class Kind { Outside, Printable };
  format::Arg value;
  Kind kind;
};

class Printable {
 public:
  Printable() = default;
  // Outside text, its control characters shown escaped.
  explicit Printable(std::string_view text, Lines lines = Lines::Keep);

  const std::string& Text() const { return text_; }

  Printable& operator+=(const Printable& other) {
    text_ += other.text_;
    return *this;
  }
  friend Printable operator+(Printable left, const Printable& right) { return left += right; }
  friend bool operator==(const Printable& left, std::string_view right) { return left.text_ == right; }

  // A message: the format and its outside arguments escaped, printable arguments as they are.
  friend Printable FormatMessageArgs(std::string_view format, std::span<const MessageArg> args);
  friend Printable ColorizeBold(Printable text, Color color);

 private:
  struct Escaped {};
  Printable(Escaped, std::string text) : text_(std::move(text)) {}

  std::string text_;
};

std::ostream& operator<<(std::ostream& out, const Printable& text);

Printable FormatMessageArgs(std::string_view format, std::span<const MessageArg> args);

template <class A>
MessageArg ToMessageArg(const A& arg) {
  if constexpr (std::same_as<A, Printable>) {
    return {format::Arg(arg.Text()), MessageArg::Kind::Printable};
  } else {
    return {format::ToArg(arg), MessageArg::Kind::Outside};
  }
}

// printf-style formatting (sdk/format) into printable text.
template <class... A>
Printable FormatMessage(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return FormatMessageArgs(format, {});
  } else {
    const MessageArg list[] = {ToMessageArg(args)...};
    return FormatMessageArgs(format, list);
  }
}

}  // namespace sdk::terminal
