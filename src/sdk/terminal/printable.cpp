#include "sdk/terminal/printable.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <variant>
#include <vector>

namespace sdk::terminal {
namespace {

// Control bytes that escaped text never holds, each standing in for one
// printable argument while the message is formatted (line feed, tab and
// escape are left out).
constexpr std::array<char, 26> kStandIns = {'\x01', '\x02', '\x03', '\x04', '\x05', '\x06', '\x07', '\x08', '\x0B',
                                            '\x0C', '\x0E', '\x0F', '\x10', '\x11', '\x12', '\x13', '\x14', '\x15',
                                            '\x16', '\x17', '\x18', '\x19', '\x1A', '\x1C', '\x1D', '\x1E'};

}  // namespace

Printable::Printable(std::string_view text, Lines lines) : text_(text::EscapeControls(text, lines)) {}

std::ostream& operator<<(std::ostream& out, const Printable& text) { return out << text.Text(); }

// Escaping leaves "%" alone, so the format escaped first formats as it would
// have. A printable argument is formatted as a one-byte stand-in, put back
// afterwards: a width or precision then takes or cuts it whole, never in the
// middle of a colour sequence that the text after it could complete.
Printable FormatMessageArgs(std::string_view format, std::span<const MessageArg> args) {
  std::vector<format::Arg> values;
  std::vector<const std::string*> printable;
  values.reserve(args.size());
  for (const MessageArg& arg : args) {
    const auto* text = std::get_if<std::string>(&arg.value);
    if (text == nullptr) {
      values.push_back(arg.value);
    } else if (arg.kind == MessageArg::Kind::Printable && printable.size() < kStandIns.size()) {
      values.emplace_back(std::string(1, kStandIns[printable.size()]));
      printable.push_back(text);
    } else {
      values.emplace_back(text::EscapeControls(*text, Lines::Keep));
    }
  }
  const std::string formatted = format::SprintfArgs(text::EscapeControls(format, Lines::Keep), values);
  if (printable.empty()) return {Printable::Escaped{}, formatted};
  std::string out;
  out.reserve(formatted.size());
  for (const char c : formatted) {
    const auto* standIn = std::find(kStandIns.begin(), kStandIns.begin() + printable.size(), c);
    if (standIn != kStandIns.begin() + printable.size()) {
      out += *printable[standIn - kStandIns.begin()];
    } else {
      out += c;
    }
  }
  return {Printable::Escaped{}, std::move(out)};
}

}  // namespace sdk::terminal
