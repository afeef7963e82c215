/*
 * Connects each command key with the class that carries the command out. GetCommandAcionBindings
 * fills the table by calling bind once per class, which only stores a callable; no command object
 * exists until its action is called. All actions share the one plug-in context given to the table.
 */
#include "plugin/bindings.h"

#include "plugin/commands/config/config.h"
#include "plugin/commands/image/capture.h"
#include "plugin/commands/image/list.h"
#include "plugin/commands/virtual/create.h"
#include "plugin/commands/virtual/credentials.h"
#include "plugin/commands/virtual/detail.h"
#include "plugin/commands/virtual/dns_sync.h"
#include "plugin/commands/virtual/edit.h"
#include "plugin/commands/virtual/lifecycle.h"
#include "plugin/commands/virtual/list.h"
#include "plugin/commands/virtual/options.h"
#include "plugin/commands/virtual/ready.h"
#include "plugin/commands/virtual/upgrade.h"
#include "sdk/cli/context.h"
#include "sdk/terminal/ui.h"

namespace plugin {
namespace {

// The action of a command class C, constructed with (UI&, PluginContext&) and
// offering sdk::errors::Status Run(sdk::cli::Context&).
template <class C>
sdk::cli::Action bind(sdk::plugin::PluginContext& context) {
  // The context is captured by reference, so it must outlive the table and every copy of its
  // actions.
  return [&context](sdk::cli::Context& cli) {
    // The command lives for this one call, so nothing kept in its members carries over to the next
    // run.
    C command(sdk::terminal::StdUI(), context);
    return command.Run(cli);
  };
}

}  // namespace

// The result is a map, so the order of the entries has no effect, and a key listed twice would
// keep just one action without any error. A new command needs its header included above and an
// entry here; its class must fit what bind expects, or the build fails.
Bindings GetCommandAcionBindings(sdk::plugin::PluginContext& context) {
  return {
      {"nb-config", bind<commands::config::ConfigCommand>(context)},
      {"nb-image-list", bind<commands::image::ListCommand>(context)},
      {"nb-vs-cancel", bind<commands::virtual_::CancelCommand>(context)},
      {"nb-vs-capture", bind<commands::image::CaptureCommand>(context)},
      {"nb-vs-create", bind<commands::virtual_::CreateCommand>(context)},
      {"nb-vs-options", bind<commands::virtual_::CreateOptionsCommand>(context)},
      {"nb-vs-credentials", bind<commands::virtual_::CredentialsCommand>(context)},
      {"nb-vs-detail", bind<commands::virtual_::DetailCommand>(context)},
      {"nb-vs-dns-sync", bind<commands::virtual_::DnsSyncCommand>(context)},
      {"nb-vs-edit", bind<commands::virtual_::EditCommand>(context)},
      {"nb-vs-list", bind<commands::virtual_::ListCommand>(context)},
      {"nb-vs-pause", bind<commands::virtual_::PauseCommand>(context)},
      {"nb-vs-power-off", bind<commands::virtual_::PowerOffCommand>(context)},
      {"nb-vs-power-on", bind<commands::virtual_::PowerOnCommand>(context)},
      {"nb-vs-ready", bind<commands::virtual_::ReadyCommand>(context)},
      {"nb-vs-reboot", bind<commands::virtual_::RebootCommand>(context)},
      {"nb-vs-reload", bind<commands::virtual_::ReloadCommand>(context)},
      {"nb-vs-rescue", bind<commands::virtual_::RescueCommand>(context)},
      {"nb-vs-resume", bind<commands::virtual_::ResumeCommand>(context)},
      {"nb-vs-upgrade", bind<commands::virtual_::UpgradeCommand>(context)},
  };
}

}  // namespace plugin
