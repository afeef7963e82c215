// vs-capture: captures the boot disk of a server, or with --all every disk
// but swap and CD drives, into a new image template, and shows the archive
// transaction the API started.
#pragma once

#include <vector>

#include "api/datatypes/records.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"

namespace plugin::commands::image {

enum class Disks { Boot, All };

// The block devices to capture, in the server's order: device "0" alone, or
// with Disks::All every device except the swap disk ("1") and CD drives.
std::vector<api::datatypes::Virtual_Guest_Block_Device> getDisks(const api::datatypes::Virtual_Guest& guest,
                                                                 Disks disks);

class CaptureCommand {
 public:
  CaptureCommand(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context) : ui_(ui), context_(context) {}
  sdk::errors::Status Run(sdk::cli::Context& c);

 private:
  sdk::terminal::UI& ui_;
  sdk::plugin::PluginContext& context_;
};

}  // namespace plugin::commands::image
