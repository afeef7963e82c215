// One API call as an XML-RPC method call. Identifier, mask, filter, paging
// and credentials travel in a leading "headers" parameter.
#pragma once

#include <string>
#include <string_view>

#include "api/session/session.h"

namespace api::session {

struct HttpResponse;
struct ResultRef;

class XmlRpcTransport final : public TransportHandler {
 public:
  sdk::errors::Status DoRequest(Session& sess, std::string_view service, std::string_view method,
                                const std::vector<Param>& args, const nb::Options& options,
                                const ResultRef& result) override;
};

// The methodCall document of a call (exposed for the debug dump and tests).
sdk::errors::Result<std::string> EncodeMethodCall(const Session& sess, std::string_view service,
                                                  std::string_view method, const std::vector<Param>& args,
                                                  const nb::Options& options);

// Decodes an answer into the result: the value of a methodResponse, or the
// error of a fault or an HTTP failure (the body is parsed in place).
sdk::errors::Status DecodeAnswer(HttpResponse& response, const ResultRef& result);

}  // namespace api::session
