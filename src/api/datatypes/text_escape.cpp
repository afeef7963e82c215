/*
 * Appends text to a string as a JSON string literal or as XML character data. Both writers walk
 * the input through one UTF-8 decoder, which hands them each character as a code point and as its
 * original bytes: the code point decides the escape, the bytes are copied as they stand. Input
 * that is not valid UTF-8 comes out as U+FFFD, so the appended text is valid whatever comes in.
 */
#include "api/datatypes/text_escape.h"

#include <fmt/format.h>

#include <cstdint>

namespace api::datatypes {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at pos with its code point, or 0.
std::size_t sequenceAt(std::string_view s, std::size_t pos, char32_t& cp) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // Continuation bytes cannot start a character, and 0xC0 and 0xC1 could only start overlong
  // forms, so they give 0.
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || pos + n > s.size()) return 0;
  // Keeps the payload bits of the lead byte: for n = 3 the mask is 0x0F, so E2 82 AC starts at 0x2
  // and ends as 0x20AC.
  cp = c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

template <class OnChar>
void forEachChar(std::string_view text, OnChar onChar) {
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = 0;
    std::size_t n = sequenceAt(text, pos, cp);
    if (n == 0) {
      onChar(U'\uFFFD', kReplacement);
      // Skips one byte only, so a valid character right after a broken sequence is kept.
      ++pos;
    } else {
      onChar(cp, text.substr(pos, n));
      pos += n;
    }
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  forEachChar(text, [&](char32_t cp, std::string_view bytes) {
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (cp < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
        } else {
          out += bytes;
        }
    }
  });
  out += '"';
}

void AppendXmlText(std::string& out, std::string_view text) {
  forEachChar(text, [&](char32_t cp, std::string_view bytes) {
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // A parser turns a bare carriage return into a line feed; the reference survives.
      case '\r':
        out += "&#xD;";
        break;
      default:
        bool allowed = cp == '\t' || cp == '\n' || (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF);
        out += allowed ? bytes : kReplacement;
    }
  });
}

}  // namespace api::datatypes
