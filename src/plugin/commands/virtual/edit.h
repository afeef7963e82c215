// vs-edit: changes the tags, port speeds, user data, host name and domain of
// one server, one API call per kind of change, in that order; the first
// failure ends the command and earlier changes stay.
#pragma once

#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"

namespace plugin::commands::virtual_ {

class EditCommand {
 public:
  EditCommand(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context) : ui_(ui), context_(context) {}
  sdk::errors::Status Run(sdk::cli::Context& c);

 private:
  sdk::terminal::UI& ui_;
  sdk::plugin::PluginContext& context_;
};

}  // namespace plugin::commands::virtual_
