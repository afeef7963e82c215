#include "api/session/cleartext.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>

#include <string>

#include "api/session/log.h"
#include "api/session/proxy.h"
#include "api/session/session.h"
#include "sdk/text/escape.h"
#include "sdk/text/text.h"

namespace api::session {
namespace {

// What of the session's secrets this call sends, or nothing.
std::string_view secretSent(const Session& sess, std::string_view method) {
  if (!sess.APIKey.empty()) return "the API key";
  if (method == "getPortalLoginToken") return "the portal password";
  if (!sess.AuthToken.empty()) return "the login token";
  return {};
}

}  // namespace

bool IsLoopback(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  const std::string lowered = sdk::text::ToLower(host);
  if (lowered == "localhost" || lowered.ends_with(".localhost")) return true;
  // inet_aton reads what the resolver reads as an IPv4 address: 127.1 and 0x7f000001 too.
  in_addr v4{};
  if (inet_aton(lowered.c_str(), &v4) != 0) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  const std::string address = lowered.substr(0, lowered.find('%'));  // without a zone
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

void WarnOfCleartext(Session& sess, std::string_view method) {
  const std::string endpoint = sess.Endpoint.empty() ? PublicRestEndpoint() : sess.Endpoint;
  const UrlParts parts = PartsOf(endpoint);
  if (parts.Scheme != "http") return;
  const std::string_view secret = secretSent(sess, method);
  if (secret.empty()) return;
  // A proxy that is not on this machine carries the request, secret and all, as it is.
  const Proxy proxy = ProxyFor(endpoint, ProxyVariablesFromEnvironment());
  const std::string proxyHost = proxy.Url.empty() ? "" : PartsOf(proxy.Url).Host;
  const bool remoteProxy = !proxy.Url.empty() && !IsLoopback(proxyHost);
  if (IsLoopback(parts.Host) && !remoteProxy) return;
  const std::string where = remoteProxy ? parts.Host + " through the proxy " + proxyHost : parts.Host;
  if (sess.PlainHttpWarned == where) return;
  sess.PlainHttpWarned = where;
  Log(fmt::format(
      "[WARN] session: {} goes to {} unencrypted, over plain http: anyone on the network between can read it. Use "
      "an https:// endpoint.",
      secret, sdk::text::EscapeControls(where, sdk::text::Lines::Escape)));
}

}  // namespace api::session
