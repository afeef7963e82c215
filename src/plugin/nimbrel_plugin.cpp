#include "plugin/nimbrel_plugin.h"

#include <iostream>

#include "plugin/bindings.h"
#include "plugin/i18n/i18n.h"
#include "plugin/metadata/metadata.h"
#include "sdk/terminal/ui.h"

namespace plugin {

sdk::plugin::PluginMetadata NimbrelPlugin::GetMetadata() {
  return {"nimbrel", metadata::PLUGIN_VERSION, metadata::MIN_CLI_VERSION, metadata::NAMESPACES(),
          metadata::GetPluginCommands(metadata::CLI_COMMANDS())};
}

sdk::cli::App NimbrelPlugin::NewApp(sdk::plugin::PluginContext& context) const {
  sdk::cli::App app{"nimbrel",
                    i18n::T("Manage Corvane Nimbrel services"),
                    metadata::PLUGIN_VERSION.String(),
                    helpName_,
                    {},
                    &std::cout,
                    &std::cerr};
  const Bindings bindings = GetCommandAcionBindings(context);
  for (const metadata::Entry& entry : metadata::CLI_COMMANDS()) {
    // Every catalogue entry has a binding; the unit tests hold the table to that.
    auto action = bindings.find(entry.Key());
    app.commands.push_back(
        {entry.name, {}, entry.usage, {}, entry.flags, action == bindings.end() ? nullptr : action->second});
  }
  return app;
}

int NimbrelPlugin::Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) {
  const sdk::cli::App app = NewApp(context);
  std::vector<std::string> cliArgs{"nb"};  // stands for the program; the library skips it
  cliArgs.insert(cliArgs.end(), args.begin(), args.end());
  auto status = sdk::cli::Run(app, cliArgs);
  if (!status) {
    sdk::terminal::StdUI().Say(sdk::terminal::FailureColor("FAILED"));
    return 0;
  }
  return *status;
}

}  // namespace plugin
