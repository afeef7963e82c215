// The session factories the commands call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/session/session.h"
#include "sdk/plugin/plugin_context.h"

namespace plugin::client {

// A session from the credentials stored by "nb config" (falling back as
// api::session::New does), with the host's trace flag and HTTP time-out. Its
// transport is bound at once: a call that fails without an account, or that the
// API refuses for its credentials (HTTP 401), says how to set one.
api::session::Session NewNimbrelClientSessionFromConfig(sdk::plugin::PluginContext& context);

// The same with explicit values; password is the API key.
api::session::Session NewNimbrelClientSession(const std::string& apiEndpoint, const std::string& username,
                                              const std::string& password, std::string_view trace,
                                              std::int64_t timeoutSeconds);

// The trace setting as a boolean: "1", "t", "T", "TRUE", "true", "True" turn
// debugging on; anything else (a file path too) leaves it off.
bool ParseTrace(std::string_view trace);

}  // namespace plugin::client
