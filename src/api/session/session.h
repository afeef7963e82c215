// What every API call carries: who calls, where to, over which transport,
// how long to wait and whether to dump the traffic.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/nb/options.h"
#include "api/session/param.h"
#include "sdk/errors/errors.h"

namespace api::session {

// The API's hosts, each a scheme and host with an optional port. The
// environment variables NB_PUBLIC_BASE_URL and NB_PRIVATE_BASE_URL replace
// them when set and not empty, so that a gateway, the emulator or a test can
// stand in for the service; the endpoints below append their fixed paths.
inline constexpr std::string_view kDefaultPublicBaseUrl = "https://api.nimbrel.net";
inline constexpr std::string_view kDefaultPrivateBaseUrl = "https://api.service.nimbrel.net";

// The public REST endpoint of the old API version: a session's default.
std::string PublicRestEndpoint();
// The public and private-network REST endpoints that "nb config" offers.
std::string PublicRestEndpointV31();
std::string PrivateRestEndpoint();
// The public XML-RPC endpoint: the portal login.
std::string PublicXmlRpcEndpoint();

// A transport waits this long for a whole request when the session sets no time-out.
inline constexpr std::chrono::seconds kDefaultTimeout{60};

struct Session;
struct ResultRef;

class TransportHandler {
 public:
  virtual ~TransportHandler() = default;
  virtual sdk::errors::Status DoRequest(Session& sess, std::string_view service, std::string_view method,
                                        const std::vector<Param>& args, const nb::Options& options,
                                        const ResultRef& result) = 0;
};

struct Session {
  std::string UserName;     // REST basic-authentication user, XML-RPC "username"
  std::string APIKey;       // REST basic-authentication password, XML-RPC "apiKey"
  std::string Endpoint;     // base URL; a trailing "/" is tolerated
  std::int64_t UserId = 0;  // after a portal login; XML-RPC only
  std::string AuthToken;    // portal login token; XML-RPC only
  bool Debug = false;
  std::shared_ptr<session::TransportHandler> TransportHandler;  // bound on the first call, then kept
  std::chrono::seconds Timeout{0};                              // zero: kDefaultTimeout
  std::string PlainHttpWarned;  // where the last warning of a secret sent unencrypted went (cleartext.h)

  // Binds the transport on first use (by Endpoint) and forwards the call;
  // a secret about to go out unencrypted is warned of first (cleartext.h).
  sdk::errors::Status DoRequest(std::string_view service, std::string_view method, const std::vector<Param>& args,
                                const nb::Options& options, const ResultRef& result);
};

// A session for the given user name, API key and endpoint; empty values fall
// back to NB_*, then NIMBREL_* variables, then ~/.nimbrel, and for the
// endpoint to PublicRestEndpoint().
Session New(std::string userName = "", std::string apiKey = "", std::string endpoint = "");

// XML-RPC for an endpoint containing "/xmlrpc/", REST otherwise.
std::shared_ptr<session::TransportHandler> DefaultTransport(std::string_view endpoint);

// The endpoint without trailing "/" characters.
std::string_view TrimEndpoint(std::string_view endpoint);

}  // namespace api::session
