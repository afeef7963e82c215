#include "sdk/text/escape.h"

#include "sdk/bytes/bytes.h"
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

// Whether the byte at pos, which is not printable ASCII, passes as it is.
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

bool IsPrintableAscii(std::string_view text) { return bytes::PrintableAsciiPrefix(text) == text.size(); }

void AppendEscapedControls(std::string& out, std::string_view text, Lines lines) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Most of a text passes as it is: runs of printable ASCII and the line ends
    // and tabs kept between them are copied whole (a document, all at once).
    // vs-list --output json of 100,000 servers: 4,685 M instructions against
    // 5,328 M with a run ended by every line feed (callgrind).
    const std::size_t start = pos;
    while (true) {
      pos += bytes::PrintableAsciiPrefix(text.substr(pos));
      if (pos == text.size() || !passes(text, pos, lines)) break;
      ++pos;
    }
    out.append(text, start, pos - start);
    if (pos == text.size()) break;
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x20 || c == 0x7F) {
      if (c == '\n') {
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
