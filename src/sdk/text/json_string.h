// JSON strings as this program writes them: in requests to the API, in the
// handshake document the host reads and in the documents commands print.
#pragma once

#include <string>
#include <string_view>

namespace sdk::text {

enum class JsonStyle {
  // Only what JSON requires is escaped; a byte that is not UTF-8 becomes the
  // character U+FFFD itself (requests to the API).
  Minimal,
  // Also <, >, &, U+2028 and U+2029 are escaped, \b and \f are written short and a
  // byte that is not UTF-8 becomes \ufffd, as the host's own encoder writes its
  // documents (the handshake).
  HtmlSafe,
  // As Minimal, but DEL and the C1 control characters (U+0080 to U+009F) are
  // escaped too, so that no outside text reaches a terminal as a control
  // (documents printed for people and scripts).
  Printable,
};

// Appends the text as a JSON string, quotation marks included.
void AppendJsonString(std::string& out, std::string_view text, JsonStyle style);

}  // namespace sdk::text
