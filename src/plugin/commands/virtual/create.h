// vs-create: orders a new server from interactive answers or from flags, a
// template and an existing server; or writes the order to a template file
// (--export), or has the API check it (--test). After an order it sets tags
// and user data, shows the new server and can wait until it is ready.
#pragma once

#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"

namespace plugin::commands::virtual_ {

class CreateCommand {
 public:
  CreateCommand(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context) : ui_(ui), context_(context) {}
  sdk::errors::Status Run(sdk::cli::Context& c);

 private:
  sdk::terminal::UI& ui_;
  sdk::plugin::PluginContext& context_;
};

}  // namespace plugin::commands::virtual_
