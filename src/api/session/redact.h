// Debug dumps never show a secret: these replace credential values in the
// texts written to the diagnostic log.
#pragma once

#include <string>
#include <string_view>

namespace api::session {

inline constexpr std::string_view kRedacted = "********";

// Members whose values are secrets wherever they appear.
bool IsSecretMember(std::string_view name);

// The JSON text with the values of secret members replaced (a linear scan, so
// any input, valid JSON or not, is safe to pass).
std::string RedactJson(std::string_view json);

// The XML-RPC text with the values of secret struct members replaced.
std::string RedactXmlRpc(std::string_view xml);

// HTTP head lines with the values of Authorization and cookie headers replaced.
std::string RedactHead(std::string_view head);

}  // namespace api::session
