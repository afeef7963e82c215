// vs-options: what may be ordered with vs-create.
#pragma once

#include "plugin/commands/command.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::virtual_ {

class CreateOptionsCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

}  // namespace plugin::commands::virtual_
