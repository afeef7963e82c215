#include "api/datatypes/xmlrpc/xml_text.h"

#include <cstdint>

#include "sdk/format/utf8.h"

namespace api::datatypes::xmlrpc {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

template <class OnChar>
void forEachChar(std::string_view text, OnChar onChar) {
  for (std::size_t pos = 0; pos < text.size();) {
    const sdk::format::Rune rune = sdk::format::DecodeRune(text, pos);
    onChar(rune.code, rune.valid ? text.substr(pos, rune.length) : kReplacement);
    pos += rune.length;
  }
}

}  // namespace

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
      case '\r':
        out += "&#xD;";
        break;
      default:
        bool allowed = cp == '\t' || cp == '\n' || (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF);
        out += allowed ? bytes : kReplacement;
    }
  });
}

}  // namespace api::datatypes::xmlrpc
