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

constexpr Color kHeader = 38;
constexpr Color kFailure = 31;
constexpr Color kSuccess = 32;
constexpr Color kPrompt = 36;
constexpr Color kTableContentHeader = 36;
constexpr Color kWarning = 35;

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

}  // namespace

std::string EscapeControls(std::string_view text, Lines lines) {
  std::string out;
  AppendEscapedControls(out, text, lines);
  return out;
}

// Eight bytes at a time: with the high bit of every byte set, subtracting
// 0x20 from each clears it in those below 0x20 and borrows across none; with
// no high bit set, adding 1 to each sets it only in 0x7F and carries across none.
bool IsPrintableAscii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const auto printable = [](std::uint64_t bytes) {
    return ((bytes | (bytes + kOnes) | ~((bytes | kHigh) - 0x20 * kOnes)) & kHigh) == 0;
  };
  const std::size_t size = text.size();
  if (size < 8) return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  // The last eight bytes are read whole, overlapping those read before them.
  std::uint64_t bytes;
  for (std::size_t pos = 0; pos < size - 8; pos += 8) {
    std::memcpy(&bytes, text.data() + pos, 8);
    if (!printable(bytes)) return false;
  }
  std::memcpy(&bytes, text.data() + size - 8, 8);
  return printable(bytes);
}

void AppendEscapedControls(std::string& out, std::string_view text, Lines lines) {
  // Most texts are plain printable ASCII, which passes as it is.
  if (IsPrintableAscii(text)) {
    out.append(text);
    return;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    if (const std::size_t length = colorOn ? SequenceLength(text, pos) : 0; length > 0) {
      out.append(text.substr(pos, length));
      pos += length;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x20 || c == 0x7F) {
      if ((c == '\n' || c == '\t') && lines == Lines::Keep) {
        out += static_cast<char>(c);
      } else if (c == '\n') {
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
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    const format::Rune rune = format::DecodeRune(text, pos);
    if (rune.valid && rune.code >= 0x80 && rune.code <= 0x9F) {
      AppendEscape(out, "\\u00", static_cast<unsigned>(rune.code));
    } else if (!rune.valid && c <= 0x9F) {
      AppendEscape(out, "\\x", c);
    } else {
      out.append(text.substr(pos, rune.length));
    }
    pos += rune.length;
  }
}

bool ColorsEnabled() {
  const char* value = std::getenv("CORVANE_COLOR");
  const std::string setting = value != nullptr ? value : "";
  if (setting == "false") return false;
  if (setting == "true") return true;
  return ::isatty(STDOUT_FILENO) == 1;
}

void InitColorSupport() { colorOn = ColorsEnabled(); }

std::string ColorizeBold(std::string_view text, Color color) {
  if (!colorOn) return std::string(text);
  std::string out = "\x1B[1;" + std::to_string(color) + "m";
  out += text;
  out += "\x1B[0m";
  return out;
}

std::string HeaderColor(std::string_view text) { return ColorizeBold(text, kHeader); }
std::string FailureColor(std::string_view text) { return ColorizeBold(text, kFailure); }
std::string SuccessColor(std::string_view text) { return ColorizeBold(text, kSuccess); }
std::string PromptColor(std::string_view text) { return ColorizeBold(text, kPrompt); }
std::string TableContentHeaderColor(std::string_view text) { return ColorizeBold(text, kTableContentHeader); }
std::string WarningColor(std::string_view text) { return ColorizeBold(text, kWarning); }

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
