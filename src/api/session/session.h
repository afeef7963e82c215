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

// The API's endpoints as this system knows them.
inline constexpr std::string_view kPublicRestEndpoint = "https://api.nimbrel.net/rest/v3";
inline constexpr std::string_view kPublicRestEndpointV31 = "https://api.nimbrel.net/rest/v3.1";
inline constexpr std::string_view kPrivateRestEndpoint = "https://api.service.nimbrel.net/rest/v3.1";
inline constexpr std::string_view kPublicXmlRpcEndpoint = "https://api.nimbrel.net/xmlrpc/v3.1";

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

  // Binds the transport on first use (by Endpoint) and forwards the call.
  sdk::errors::Status DoRequest(std::string_view service, std::string_view method, const std::vector<Param>& args,
                                const nb::Options& options, const ResultRef& result);
};

// A session for the given user name, API key and endpoint; empty values fall
// back to NB_*, then NIMBREL_* variables, then ~/.nimbrel, and for the
// endpoint to kPublicRestEndpoint.
Session New(std::string userName = "", std::string apiKey = "", std::string endpoint = "");

// XML-RPC for an endpoint containing "/xmlrpc/", REST otherwise.
std::shared_ptr<session::TransportHandler> DefaultTransport(std::string_view endpoint);

// The endpoint without trailing "/" characters.
std::string_view TrimEndpoint(std::string_view endpoint);

}  // namespace api::session
