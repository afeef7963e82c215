/*
 * Builds sessions and sends their calls to a transport. New settles the user name, key and
 * endpoint from its arguments, then the environment, then a file in the home directory, with the
 * public REST endpoint as the last resort. Session::DoRequest creates a transport on first use,
 * judged by the endpoint's text, and passes each call on to it. The endpoint functions read their
 * base URL from the environment at each call.
 */
#include "api/session/session.h"

#include <fmt/format.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "api/config/config.h"
#include "api/session/cleartext.h"
#include "api/session/log.h"
#include "api/session/rest_transport.h"
#include "api/session/xmlrpc_transport.h"

namespace api::session {
namespace {

void envFallback(const char* keyName, std::string& value) {
  // A value already set wins, so the order of calls in New is the order of precedence.
  if (!value.empty()) return;
  const char* env = std::getenv(keyName);
  value = env != nullptr ? env : "";
}

std::string homeDirectory() {
  // HOME comes first, then the user database. If neither gives a directory, the process ends,
  // because New needs a path for its settings file.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  std::fputs("session: Could not determine current user.\n", stderr);
  std::exit(1);
}

// The base URL from the environment variable, or the default when it is unset
// or empty; trailing "/" characters are dropped so that a path follows cleanly.
std::string baseUrl(const char* variable, std::string_view defaultUrl) {
  const char* value = std::getenv(variable);
  return std::string(TrimEndpoint(value != nullptr && *value != '\0' ? std::string_view(value) : defaultUrl));
}

}  // namespace

std::string PublicRestEndpoint() { return baseUrl("NB_PUBLIC_BASE_URL", kDefaultPublicBaseUrl) + "/rest/v3"; }
std::string PublicRestEndpointV31() { return baseUrl("NB_PUBLIC_BASE_URL", kDefaultPublicBaseUrl) + "/rest/v3.1"; }
std::string PrivateRestEndpoint() { return baseUrl("NB_PRIVATE_BASE_URL", kDefaultPrivateBaseUrl) + "/rest/v3.1"; }
std::string PublicXmlRpcEndpoint() { return baseUrl("NB_PUBLIC_BASE_URL", kDefaultPublicBaseUrl) + "/xmlrpc/v3.1"; }

// Returns a view into the argument, so the text passed in must outlive the result; baseUrl copies
// it into a string at once.
std::string_view TrimEndpoint(std::string_view endpoint) {
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.remove_suffix(1);
  return endpoint;
}

std::shared_ptr<session::TransportHandler> DefaultTransport(std::string_view endpoint) {
  // An endpoint such as the one from PublicXmlRpcEndpoint holds "/xmlrpc/"; any other, an empty
  // one included, gets REST.
  if (endpoint.find("/xmlrpc/") != std::string_view::npos) return std::make_shared<XmlRpcTransport>();
  return std::make_shared<RestTransport>();
}

sdk::errors::Status Session::DoRequest(std::string_view service, std::string_view method,
                                       const std::vector<Param>& args, const nb::Options& options,
                                       const ResultRef& result) {
  // The transport is chosen once and kept, so changing Endpoint after the first call does not
  // change the protocol. A handler set beforehand is used as it is.
  if (!TransportHandler) TransportHandler = DefaultTransport(Endpoint);
  WarnOfCleartext(*this, method);
  return TransportHandler->DoRequest(*this, service, method, args, options, result);
}

Session New(std::string userName, std::string apiKey, std::string endpoint) {
  // Points at the parameters themselves, in the same order as the keys below, so the loop over the
  // file writes directly into them.
  std::array<std::string*, 3> slots{&userName, &apiKey, &endpoint};
  envFallback("NB_USERNAME", userName);
  envFallback("NIMBREL_USERNAME", userName);
  envFallback("NB_API_KEY", apiKey);
  envFallback("NIMBREL_API_KEY", apiKey);
  envFallback("NB_ENDPOINT_URL", endpoint);
  envFallback("NIMBREL_ENDPOINT_URL", endpoint);

  std::string path = homeDirectory() + "/.nimbrel";
  struct stat info {};
  // Only a missing file is passed over silently. Any other stat failure still goes on to LoadFile,
  // so that the user gets a warning.
  if (stat(path.c_str(), &info) == 0 || errno != ENOENT) {
    if (auto file = config::LoadFile(path); !file) {
      Log(fmt::format("[WARN] session: Could not parse {} : {}", path, file.error().Text()));
    } else {
      constexpr std::array<const char*, 3> keys{"username", "api_key", "endpoint_url"};
      for (std::size_t i = 0; i < slots.size(); ++i) {
        auto [value, ok] = file->Get("nimbrel", keys[i]);
        // The file fills only what is still empty: with the key in the environment and the name in
        // the file, both are used.
        if (ok && slots[i]->empty()) *slots[i] = value;
      }
    }
  }
  if (endpoint.empty()) endpoint = PublicRestEndpoint();

  return Session{.UserName = std::move(userName), .APIKey = std::move(apiKey), .Endpoint = std::move(endpoint)};
}

}  // namespace api::session
