// vs-edit: changes the tags, port speeds, user data, host name and domain of
// one server, one API call per kind of change, in that order; the first
// failure ends the command and earlier changes stay.
#pragma once

#include "plugin/commands/command.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::virtual_ {

class EditCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

}  // namespace plugin::commands::virtual_
