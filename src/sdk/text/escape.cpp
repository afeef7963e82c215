#include "sdk/text/escape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sdk/format/utf8.h"

namespace sdk::text {
namespace {

void appendEscape(std::string& out, std::string_view prefix, unsigned value) {
  constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}

// The characters that change the direction text is drawn in (the Unicode
// Bidi_Control characters): they could make a row read other than it is.
bool isDirectionControl(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// Whether the control byte at pos passes as it is.
bool passes(std::string_view text, std::size_t pos, Lines lines) {
  const char c = text[pos];
  if (lines == Lines::Escape) return false;
  if (c == '\n' || c == '\t') return true;
  return lines == Lines::KeepCrlf && c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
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
  const auto printableAscii = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (printableAscii(c)) {
      // A run of printable ASCII (most of a line) is copied whole.
      std::size_t end = pos + 1;
      while (end < text.size() && printableAscii(static_cast<unsigned char>(text[end]))) ++end;
      out.append(text, pos, end - pos);
      pos = end;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      if (passes(text, pos, lines)) {
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c == '\r') {
        out += "\\r";
      } else {
        appendEscape(out, "\\x", c);
      }
      ++pos;
      continue;
    }
    const format::Rune rune = format::DecodeRune(text, pos);
    if (rune.valid && rune.code >= 0x80 && rune.code <= 0x9F) {
      appendEscape(out, "\\u00", static_cast<unsigned>(rune.code));
    } else if (rune.valid && isDirectionControl(rune.code)) {
      appendEscape(out, "\\u", static_cast<unsigned>(rune.code >> 8));
      appendEscape(out, "", static_cast<unsigned>(rune.code & 0xFF));
    } else if (!rune.valid && c <= 0x9F) {
      appendEscape(out, "\\x", c);
    } else {
      out.append(text.substr(pos, rune.length));
    }
    pos += rune.length;
  }
}

}  // namespace sdk::text
