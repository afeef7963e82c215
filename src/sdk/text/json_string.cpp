/*
 * Appends a text to a buffer as a quoted JSON string in one of three styles. AppendJsonString
 * copies runs that isPlain accepts as they are, passes each other ASCII byte to
 * appendEscapedAscii, and decodes bytes from 0x80 up as UTF-8 to escape, replace or copy them.
 * Existing content of the buffer is kept.
 */
#include "sdk/text/json_string.h"

#include "sdk/format/utf8.h"

namespace sdk::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool isPlain(unsigned char c, JsonStyle style) {
  if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  if (style == JsonStyle::Printable) return c != 0x7F;
  return style == JsonStyle::Minimal || (c != '<' && c != '>' && c != '&');
}

void appendEscapedAscii(std::string& out, unsigned char c, JsonStyle style) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\b':
    case '\f':
      if (style == JsonStyle::HtmlSafe) {
        out += c == '\b' ? "\\b" : "\\f";
        return;
      }
      break;
    default:
      break;
  }
  out += "\\u00";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text, JsonStyle style) {
  const auto plainEnd = [&](std::size_t from) {
    while (from < text.size() && isPlain(static_cast<unsigned char>(text[from]), style)) ++from;
    return from;
  };
  // Most texts have nothing to escape: they go out whole with their marks.
  if (plainEnd(0) == text.size()) {
    const std::size_t start = out.size();
    // Sizes the buffer once without filling the new part first. For "abc" and an empty out the
    // size is 5, with the marks at 0 and 4.
    out.resize_and_overwrite(start + text.size() + 2, [&](char* place, std::size_t) {
      place[start] = '"';
      text.copy(place + start + 1, text.size());
      place[start + 1 + text.size()] = '"';
      return start + text.size() + 2;
    });
    return;
  }
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of characters written as they are go out whole.
    const std::size_t run = plainEnd(i);
    out.append(text, i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      appendEscapedAscii(out, c, style);
      ++i;
      continue;
    }
    const format::Rune rune = format::DecodeRune(text, i);
    if (!rune.valid) {
      out += style == JsonStyle::HtmlSafe ? "\\ufffd" : "\xEF\xBF\xBD";
    } else if (style == JsonStyle::HtmlSafe && (rune.code == 0x2028 || rune.code == 0x2029)) {
      out += rune.code == 0x2028 ? "\\u2028" : "\\u2029";
    } else if (style == JsonStyle::Printable && rune.code < 0xA0) {
      out += "\\u00";
      out += kHex[rune.code >> 4];
      out += kHex[rune.code & 0xF];
    } else {
      out.append(text, i, rune.length);
    }
    i += rune.length;
  }
  out += '"';
}

}  // namespace sdk::text
