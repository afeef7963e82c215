// The proxy a request goes through, chosen from the environment as curl
// chooses it, so that a message can name the proxy it could not reach.
#pragma once

#include <string>
#include <string_view>

namespace api::session {

// A variable of the environment that is set and not empty.
struct Variable {
  std::string Name;
  std::string Value;
};

// The proxy settings of the environment, as read for each request.
struct ProxyVariables {
  Variable HttpProxy;   // http_proxy (curl reads no HTTP_PROXY: a CGI program gets that from a request header)
  Variable HttpsProxy;  // https_proxy, else HTTPS_PROXY
  Variable AllProxy;    // all_proxy, else ALL_PROXY
  Variable NoProxy;     // no_proxy, else NO_PROXY
};

ProxyVariables ProxyVariablesFromEnvironment();

// What a URL says of where it goes.
struct UrlParts {
  std::string Scheme;  // in lower case
  std::string Host;    // without the brackets of an IPv6 address
};

UrlParts PartsOf(std::string_view url);

struct Proxy {
  std::string Url;       // with a scheme ("http://" when the variable has none); empty: a direct connection
  std::string Variable;  // the variable it came from
};

// The proxy for a request to url: the scheme's variable, else all_proxy;
// none when the variable is empty or the URL's host is listed in no_proxy.
Proxy ProxyFor(std::string_view url, const ProxyVariables& variables);

// Whether host is listed in a no_proxy value: "*" lists every host; a name
// lists itself and the names below it ("example.com" and ".example.com" list
// api.example.com); an address lists itself, and with "/bits" its network.
bool ListedInNoProxy(std::string_view host, std::string_view noProxy);

}  // namespace api::session
