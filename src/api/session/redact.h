// Debug dumps never show a secret: these replace credential values in the
// texts written to the diagnostic log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace api::session {

class Param;

inline constexpr std::string_view kRedacted = "********";

// The arguments of a call as a dump shows them: a portal login's password masked.
std::vector<Param> ShownArgs(std::string_view method, const std::vector<Param>& args);

// Members whose values are secrets wherever they appear.
bool IsSecretMember(std::string_view name);

// The JSON text with the values of secret members replaced (a linear scan, so
// any input, valid JSON or not, is safe to pass).
std::string RedactJson(std::string_view json);

// The XML-RPC text with the values of secret struct members replaced.
std::string RedactXmlRpc(std::string_view xml);

// HTTP head lines with the values of the authorization and cookie headers
// replaced, and the credentials of the URLs in them.
std::string RedactHead(std::string_view head);

// The text with the user and password of every URL in it replaced
// ("http://user:pw@host" becomes "http://********@host"): for messages and
// traces that show an endpoint, a proxy or libcurl's words about either.
std::string RedactUrlCredentials(std::string_view text);

}  // namespace api::session
