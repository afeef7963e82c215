#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdk/format/utf8.h"
#include "sdk/terminal/escape.h"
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

void AppendEscape(std::string& out, std::string_view prefix, unsigned value) {
  constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}

// The characters that change the direction text is drawn in (the Unicode
// Bidi_Control characters): they could make a row read other than it is.
bool IsDirectionControl(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// Whether eight bytes are all printable ASCII: with the high bit of every byte
// set, subtracting 0x20 from each clears it in those below 0x20 and borrows
// across none; with no high bit set, adding 1 to each sets it only in 0x7F and
// carries across none.
bool AllPrintableAscii(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  return ((bytes | (bytes + kOnes) | ~((bytes | kHigh) - 0x20 * kOnes)) & kHigh) == 0;
}

// Whether a byte passes as it is: printable ASCII, and line feeds and tabs
// where lines are kept.
bool Passes(unsigned char c, Lines lines) {
  return (c >= 0x20 && c < 0x7F) || (lines == Lines::Keep && (c == '\n' || c == '\t'));
}

// The length of the run of bytes that pass as they are that text begins with,
// looked at eight bytes at a time: byte by byte only where eight are not all
// printable ASCII (in a document of lines, about once a line). vs-list
// --output json of 100,000 servers (REST, replayed): 4,685 M instructions
// against 5,328 M with runs of printable ASCII found byte by byte and ended
// by every line feed (callgrind); CPU time 0.473 s against 0.502 s.
std::size_t PassingRun(std::string_view text, Lines lines) {
  std::size_t n = 0;
  std::uint64_t bytes;
  while (n + 8 <= text.size()) {
    std::memcpy(&bytes, text.data() + n, 8);
    if (AllPrintableAscii(bytes)) {
      n += 8;
      continue;
    }
    for (const std::size_t end = n + 8; n < end; ++n) {
      if (!Passes(static_cast<unsigned char>(text[n]), lines)) return n;
    }
  }
  while (n < text.size() && Passes(static_cast<unsigned char>(text[n]), lines)) ++n;
  return n;
}

}  // namespace

std::string EscapeControls(std::string_view text, Lines lines) {
  std::string out;
  AppendEscapedControls(out, text, lines);
  return out;
}

// Eight bytes at a time.
bool IsPrintableAscii(std::string_view text) {
  const std::size_t size = text.size();
  if (size < 8) return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  // The last eight bytes are read whole, overlapping those read before them.
  std::uint64_t bytes;
  for (std::size_t pos = 0; pos < size - 8; pos += 8) {
    std::memcpy(&bytes, text.data() + pos, 8);
    if (!AllPrintableAscii(bytes)) return false;
  }
  std::memcpy(&bytes, text.data() + size - 8, 8);
  return AllPrintableAscii(bytes);
}

void AppendEscapedControls(std::string& out, std::string_view text, Lines lines) {
  // Most texts are plain printable ASCII, which passes as it is.
  if (IsPrintableAscii(text)) {
    out.append(text);
    return;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (Passes(c, lines)) {
      // A run of bytes that pass (most of a text, or all) is copied whole.
      const std::size_t run = PassingRun(text.substr(pos), lines);
      out.append(text, pos, run);
      pos += run;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c == '\r') {
        out += "\\r";
      } else {
        AppendEscape(out, "\\x", c);
      }
      ++pos;
      continue;
    }
    const format::Rune rune = format::DecodeRune(text, pos);
    if (rune.valid && rune.code >= 0x80 && rune.code <= 0x9F) {
      AppendEscape(out, "\\u00", static_cast<unsigned>(rune.code));
    } else if (rune.valid && IsDirectionControl(rune.code)) {
      AppendEscape(out, "\\u", static_cast<unsigned>(rune.code >> 8));
      AppendEscape(out, "", static_cast<unsigned>(rune.code & 0xFF));
    } else if (!rune.valid && c <= 0x9F) {
      AppendEscape(out, "\\x", c);
    } else {
      out.append(text.substr(pos, rune.length));
    }
    pos += rune.length;
  }
}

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
