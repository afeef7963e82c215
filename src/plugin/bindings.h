// The binding table: from command key ("nb-vs-list") to the action that runs
// the command. Each action makes a fresh command object holding the standard
// UI and the context, and returns the result of its Run.
#pragma once

#include <map>
#include <string>

#include "sdk/cli/app.h"
#include "sdk/plugin/plugin_context.h"

namespace plugin {

using Bindings = std::map<std::string, sdk::cli::Action, std::less<>>;

// "Acion" is kept on purpose: the name the host tooling knows this function by.
Bindings GetCommandAcionBindings(sdk::plugin::PluginContext& context);

}  // namespace plugin
