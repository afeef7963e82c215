// config: shows the stored API credentials and endpoint, or asks for them,
// checks them against the API and stores them. A portal password typed
// instead of a key is exchanged for the user's API key; only the key is kept.
#pragma once

#include <string>

#include "plugin/commands/command.h"
#include "plugin/output/format.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::config {

class ConfigCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);

 private:
  // The settings a command would use and where each comes from: a table, or
  // the document of --output json.
  sdk::errors::Status showSettings(output::Messages& messages);
  sdk::errors::Result<std::string> verifyApiKey(sdk::terminal::UI& ui, const std::string& endpoint,
                                                const std::string& username, const std::string& apiKey);
  sdk::errors::Result<std::string> apiKeyForPassword(sdk::terminal::UI& ui, const std::string& username,
                                                     const std::string& password);
};

}  // namespace plugin::commands::config
