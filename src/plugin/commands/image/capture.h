// vs-capture: captures the boot disk of a server, or with --all every disk
// but swap and CD drives, into a new image template, and shows the archive
// transaction the API started.
#pragma once

#include <vector>

#include "api/datatypes/records.h"
#include "plugin/commands/command.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::image {

enum class Disks { Boot, All };

// The block devices to capture, in the server's order: device "0" alone, or
// with Disks::All every device except the swap disk ("1") and CD drives.
std::vector<api::datatypes::Virtual_Guest_Block_Device> getDisks(const api::datatypes::Virtual_Guest& guest,
                                                                 Disks disks);

class CaptureCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

}  // namespace plugin::commands::image
