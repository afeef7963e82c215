/*
 * Walks the text one decoded rune at a time, appending a reference, the rune's own bytes or a
 * replacement to the caller's string.
 */
#include "api/datatypes/xmlrpc/xml_text.h"

#include <cstdint>

#include "sdk/format/utf8.h"

namespace api::datatypes::xmlrpc {

void AppendXmlText(std::string& out, std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  for (std::size_t pos = 0; pos < text.size();) {
    const sdk::format::Rune rune = sdk::format::DecodeRune(text, pos);
    const char32_t cp = rune.code;  // U+FFFD for an invalid byte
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
      case '\r':
        // XML parsers turn a bare carriage return into a line feed; the reference keeps it.
        out += "&#xD;";
        break;
      default:
        // Below 0x20 only tab and line feed pass here, so 0x01 is replaced.
        bool allowed = rune.valid && (cp == '\t' || cp == '\n' || (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF));
        out += allowed ? text.substr(pos, rune.length) : kReplacement;
    }
    pos += rune.length;
  }
}

}  // namespace api::datatypes::xmlrpc
