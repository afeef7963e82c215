#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sdk/terminal/ui.h"

namespace sdk::terminal {
namespace {

bool colorOn = false;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t Digits(std::string_view text, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < text.size() && IsDigit(text[pos + n])) ++n;
  return n;
}

bool IsEnd(std::string_view text, std::size_t pos) {
  return pos < text.size() && (text[pos] == 'm' || text[pos] == '|' || text[pos] == 'K');
}

// The length of the colour sequence that starts at pos, or 0: ESC, "[", an
// optional one- or two-digit number optionally followed by ";" and another,
// then "m", "|" or "K".
std::size_t SequenceLength(std::string_view text, std::size_t pos) {
  if (text[pos] != '\x1B' || pos + 1 >= text.size() || text[pos + 1] != '[') return 0;
  const std::size_t start = pos + 2;
  const std::size_t first = Digits(text, start);
  if (first >= 1 && first <= 2) {
    const std::size_t afterFirst = start + first;
    if (afterFirst < text.size() && text[afterFirst] == ';') {
      const std::size_t second = Digits(text, afterFirst + 1);
      if (second >= 1 && second <= 2 && IsEnd(text, afterFirst + 1 + second)) return afterFirst + 2 + second - pos;
    }
    if (IsEnd(text, afterFirst)) return afterFirst + 1 - pos;
  }
  return IsEnd(text, start) ? start + 1 - pos : 0;
}

}  // namespace

bool ColorsEnabled() {
  const auto variable = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  const std::string_view setting = variable("CORVANE_COLOR");
  if (setting == "false") return false;
  if (setting == "true") return true;
  // The conventions of other programs, for users who never set ours.
  if (!variable("NO_COLOR").empty() || variable("TERM") == "dumb") return false;
  return ::isatty(STDOUT_FILENO) == 1;
}

void InitColorSupport() { colorOn = ColorsEnabled(); }

// Printable text holds no control character, so the sequences added here are
// the only ones in the result.
Printable ColorizeBold(Printable text, Color color) {
  if (!colorOn) return text;
  std::string out = "\x1B[1;" + std::to_string(color) + "m";
  out += text.Text();
  out += "\x1B[0m";
  return {Printable::Escaped{}, std::move(out)};
}

Printable HeaderColor(std::string_view text) { return ColorizeBold(Printable(text), kHeaderColor); }
Printable FailureColor(std::string_view text) { return ColorizeBold(Printable(text), kFailureColor); }
Printable SuccessColor(std::string_view text) { return ColorizeBold(Printable(text), kSuccessColor); }
Printable PromptColor(std::string_view text) { return ColorizeBold(Printable(text), kPromptColor); }
Printable TableContentHeaderColor(std::string_view text) {
  return ColorizeBold(Printable(text), kTableContentHeaderColor);
}
Printable WarningColor(std::string_view text) { return ColorizeBold(Printable(text), kWarningColor); }

std::string Decolorize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = SequenceLength(text, pos);
    if (length > 0) {
      pos += length;
    } else {
      out += text[pos++];
    }
  }
  return out;
}

}  // namespace sdk::terminal
