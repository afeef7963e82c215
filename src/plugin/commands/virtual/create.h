// vs-create: orders a new server from interactive answers or from flags, a
// template and an existing server; or writes the order to a template file
// (--export), or has the API check it (--test). After an order it sets tags
// and user data, shows the new server and can wait until it is ready.
#pragma once

#include "plugin/commands/command.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::virtual_ {

class CreateCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

}  // namespace plugin::commands::virtual_
