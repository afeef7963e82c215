#include "plugin/client/client.h"

#include <algorithm>

#include "sdk/text/text.h"

namespace plugin::client {

bool ParseTrace(std::string_view trace) { return sdk::text::ParseBool(trace).value_or(false); }

api::session::Session NewNimbrelClientSessionFromConfig(sdk::plugin::PluginContext& context) {
  bool debug = ParseTrace(context.Trace());
  auto& config = context.PluginConfig();
  std::string endpoint = config.GetString("NimbrelApiEndpoint").value;
  std::string username = config.GetString("NimbrelUsername").value;
  std::string apiKey = config.GetString("NimbrelApiKey").value;
  api::session::Session session = api::session::New(username, apiKey, endpoint);
  session.Debug = debug;
  // A negative time-out in the host file means the default, as zero does.
  session.Timeout = std::chrono::seconds{std::max(context.HTTPTimeout(), 0)};
  return session;
}

api::session::Session NewNimbrelClientSession(const std::string& apiEndpoint, const std::string& username,
                                              const std::string& password, std::string_view trace,
                                              std::int64_t timeoutSeconds) {
  api::session::Session session = api::session::New(username, password, apiEndpoint);
  session.Debug = ParseTrace(trace);
  session.Timeout = std::chrono::seconds{timeoutSeconds};
  return session;
}

}  // namespace plugin::client
