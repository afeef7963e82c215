// config: shows the stored API credentials and endpoint, or asks for them,
// checks them against the API and stores them. A portal password typed
// instead of a key is exchanged for the user's API key; only the key is kept.
#pragma once

#include <string>

#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"

namespace plugin::commands::config {

class ConfigCommand {
 public:
  ConfigCommand(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context) : ui_(ui), context_(context) {}
  sdk::errors::Status Run(sdk::cli::Context& c);

 private:
  sdk::errors::Result<std::string> verifyApiKey(const std::string& endpoint, const std::string& username,
                                                const std::string& apiKey);
  sdk::errors::Result<std::string> apiKeyForPassword(const std::string& username, const std::string& password);

  sdk::terminal::UI& ui_;
  sdk::plugin::PluginContext& context_;
};

}  // namespace plugin::commands::config
