// One API call as one HTTPS request with JSON bodies.
#pragma once

#include <string>
#include <string_view>

#include "api/session/session.h"

namespace api::session {

class RestTransport final : public TransportHandler {
 public:
  sdk::errors::Status DoRequest(Session& sess, std::string_view service, std::string_view method,
                                const std::vector<Param>& args, const nb::Options& options,
                                const ResultRef& result) override;
};

// Service, "/" and the id when set, "/" and the method unless it is one of the
// object methods, then ".json".
std::string BuildPath(std::string_view service, std::string_view method, const nb::Options& options);

// objectFilter, objectMask and resultLimit, form-encoded in sorted key order.
std::string EncodeQuery(const nb::Options& options);

}  // namespace api::session
