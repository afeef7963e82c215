// vs-credentials: the operating-system passwords of one virtual server.
#pragma once

#include "plugin/commands/command.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::virtual_ {

class CredentialsCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

}  // namespace plugin::commands::virtual_
