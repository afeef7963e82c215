/*
 * Converts between UTF-8 bytes and code points by hand. Decoding has no failure path: a malformed
 * sequence comes back as U+FFFD with length 1, so a loop that advances by the returned length, as
 * RuneCount does, moves forward on each step and ends.
 */
#include "sdk/format/utf8.h"

namespace sdk::format {

Rune DecodeRune(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return Rune{b0, 1, true};
  const Rune invalid{0xFFFD, 1, false};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  // The high bits of the lead byte give the sequence length and its low bits start the code. E2 82
  // AC starts with 2, becomes 0x82, then 0x20AC, which passes the three-byte minimum of 0x800.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, code = b0 & 0x1Fu, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, code = b0 & 0x0Fu, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, code = b0 & 0x07u, minimum = 0x10000;
  } else {
    return invalid;
  }
  // Must precede the loop, so that a sequence cut off by the end of the text is not read past it.
  if (pos + length > text.size()) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return invalid;
    code = (code << 6) | (b & 0x3Fu);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return invalid;
  return Rune{code, length, true};
}

std::size_t RuneCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += DecodeRune(text, pos).length) ++count;
  return count;
}

void AppendRune(std::string& out, char32_t code) {
  // Replaced before the length is chosen, so an invalid value is written as the three bytes of
  // U+FFFD.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace sdk::format
