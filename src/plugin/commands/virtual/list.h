// vs-list: the account's virtual servers as a table, filtered on the API side,
// sorted on ours.
#pragma once

#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"

namespace plugin::commands::virtual_ {

class ListCommand {
 public:
  ListCommand(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context) : ui_(ui), context_(context) {}
  sdk::errors::Status Run(sdk::cli::Context& c);

 private:
  sdk::terminal::UI& ui_;
  sdk::plugin::PluginContext& context_;
};

}  // namespace plugin::commands::virtual_
