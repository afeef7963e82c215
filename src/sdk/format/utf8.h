// Decoding of UTF-8 text one character at a time, shared by the formatter
// (which counts characters for widths) and the table (which counts columns).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sdk::format {

struct Rune {
  char32_t code = 0;       // the character, or U+FFFD for an invalid byte
  std::size_t length = 1;  // bytes taken from the text (1 for an invalid byte)
  bool valid = false;
};

// Decodes the character that starts at pos (pos must be inside the text).
// Overlong forms, surrogates and values above U+10FFFF are invalid; an invalid
// sequence takes exactly one byte.
Rune DecodeRune(std::string_view text, std::size_t pos);

// The number of characters, counting every invalid byte as one.
std::size_t RuneCount(std::string_view text);

// Appends the UTF-8 encoding of a character (U+FFFD for an invalid value).
void AppendRune(std::string& out, char32_t code);

}  // namespace sdk::format
