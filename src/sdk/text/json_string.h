// JSON strings as this program writes them: in requests to the API and in the
// handshake document the host reads.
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
};

// Appends the text as a JSON string, quotation marks included.
void AppendJsonString(std::string& out, std::string_view text, JsonStyle style);

}  // namespace sdk::text
