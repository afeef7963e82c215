/*
 * Chooses the proxy for a request URL from environment settings. ProxyFor splits the URL with
 * PartsOf, picks the variable for its scheme or the general one, and drops the choice when
 * ListedInNoProxy finds the host in the exclusion list. That list is read token by token: a host
 * name is compared by suffix, an address literal by its binary network prefix. Only
 * ProxyVariablesFromEnvironment reads the environment; the other functions work on the values they
 * are given.
 */
#include "api/session/proxy.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "sdk/text/text.h"

namespace api::session {
namespace {

// The first of the variables that is set and not empty, as curl reads them.
Variable firstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return {name, value};
  }
  return {};
}

// Whether address lies in the network written as text with its prefix length
// (0: the whole address), both of the family (AF_INET or AF_INET6).
bool inNetwork(int family, std::string_view address, std::string_view network, unsigned bits) {
  // An IPv4 address fills the first 4 bytes and an IPv6 address all 16. inet_pton writes them in
  // network order, so a prefix can be compared from index 0.
  std::array<unsigned char, 16> a{};
  std::array<unsigned char, 16> n{};
  const unsigned size = family == AF_INET ? 4 : 16;
  if (bits == 0) bits = size * 8;
  if (bits > size * 8) return false;
  // inet_pton needs a terminated string, hence the copies. A network of the other family does not
  // parse and so does not match.
  if (inet_pton(family, std::string(address).c_str(), a.data()) != 1 ||
      inet_pton(family, std::string(network).c_str(), n.data()) != 1) {
    return false;
  }
  const unsigned whole = bits / 8;
  if (std::memcmp(a.data(), n.data(), whole) != 0) return false;
  const unsigned rest = bits % 8;
  // This return must come before the masked comparison: for a full IPv6 address whole is 16, one
  // past the end of the arrays.
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a[whole] & mask) == (n[whole] & mask);
}

// Returns 0 when host is not an address literal, which sends ListedInNoProxy to the comparison by
// name. No name is resolved.
int familyOf(const std::string& host) {
  std::array<unsigned char, 16> address{};
  if (inet_pton(AF_INET, host.c_str(), address.data()) == 1) return AF_INET;
  if (inet_pton(AF_INET6, host.c_str(), address.data()) == 1) return AF_INET6;
  return 0;
}

bool nameMatches(std::string_view host, std::string_view token) {
  if (token.ends_with('.')) token.remove_suffix(1);
  if (token.starts_with('.')) token.remove_prefix(1);
  // Must precede the subtractions below, which are unsigned and would wrap for a token longer than
  // the host.
  if (token.size() > host.size()) return false;
  if (token.size() < host.size() && host[host.size() - token.size() - 1] != '.') return false;
  return sdk::text::EqualFold(host.substr(host.size() - token.size()), token);
}

bool addressMatches(int family, std::string_view host, std::string_view token) {
  unsigned bits = 0;
  if (const std::size_t slash = token.find('/'); slash != std::string_view::npos) {
    const std::string_view digits = token.substr(slash + 1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), bits).ec != std::errc()) return false;
    token = token.substr(0, slash);
  }
  // Brackets are removed after the prefix length has been cut off, so both "[::1]" and
  // "[fe80::]/10" are understood.
  if (token.starts_with('[') && token.ends_with(']')) token = token.substr(1, token.size() - 2);
  return inNetwork(family, host, token, bits);
}

}  // namespace

ProxyVariables ProxyVariablesFromEnvironment() {
  return {firstSet({"http_proxy"}), firstSet({"https_proxy", "HTTPS_PROXY"}), firstSet({"all_proxy", "ALL_PROXY"}),
          firstSet({"no_proxy", "NO_PROXY"})};
}

bool ListedInNoProxy(std::string_view host, std::string_view noProxy) {
  if (noProxy == "*") return true;
  if (host.ends_with('.')) host.remove_suffix(1);
  const std::string hostText(host);
  const int family = familyOf(hostText);
  std::size_t pos = 0;
  while (pos < noProxy.size()) {
    const std::size_t start = noProxy.find_first_not_of(", \t", pos);
    if (start == std::string_view::npos) break;
    // The last token has no separator after it; the minimum turns npos into the end of the text,
    // which also ends the loop.
    const std::size_t end = std::min(noProxy.find_first_of(", \t", start), noProxy.size());
    const std::string_view token = noProxy.substr(start, end - start);
    pos = end;
    if (token == "*") return true;
    // An address is not compared by suffix, so the token "3.4" does not list 1.2.3.4.
    if (family == 0 ? nameMatches(host, token) : addressMatches(family, hostText, token)) return true;
  }
  return false;
}

UrlParts PartsOf(std::string_view url) {
  UrlParts parts;
  const std::size_t separator = url.find("://");
  // Without "://" both parts stay empty, so ProxyFor can only choose the general variable.
  if (separator == std::string_view::npos) return parts;
  parts.Scheme = sdk::text::ToLower(url.substr(0, separator));
  std::string_view authority = url.substr(separator + 3);
  // Cutting at the path, query or fragment comes first, so that an "@" in one of them is not taken
  // for the end of the user information.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    parts.Host = authority.substr(1, authority.find(']') - 1);
  } else {
    parts.Host = authority.substr(0, authority.find(':'));
  }
  return parts;
}

Proxy ProxyFor(std::string_view url, const ProxyVariables& variables) {
  const UrlParts parts = PartsOf(url);
  // The general variable is the starting choice; a scheme's own variable replaces it only when it
  // holds a value.
  Variable chosen = variables.AllProxy;
  if (parts.Scheme == "http" && !variables.HttpProxy.Value.empty()) chosen = variables.HttpProxy;
  if (parts.Scheme == "https" && !variables.HttpsProxy.Value.empty()) chosen = variables.HttpsProxy;
  if (chosen.Value.empty() || ListedInNoProxy(parts.Host, variables.NoProxy.Value)) return {};
  Proxy proxy{chosen.Value, chosen.Name};
  // Without a scheme the proxy speaks plain HTTP, as curl assumes.
  if (proxy.Url.find("://") == std::string::npos) proxy.Url = "http://" + proxy.Url;
  return proxy;
}

}  // namespace api::session
