// Escaping of texts as XML character data (JSON strings are sdk/text's). Bytes
// that are not valid UTF-8 and characters XML 1.0 forbids become U+FFFD, so that
// whatever a caller holds always produces a well-formed document.
#pragma once

#include <string>
#include <string_view>

namespace api::datatypes::xmlrpc {

// Appends the text as XML character data.
void AppendXmlText(std::string& out, std::string_view text);

}  // namespace api::datatypes::xmlrpc
