#include "plugin/nimbrel_plugin.h"

#include <iostream>

#include "plugin/i18n/i18n.h"
#include "plugin/output/format.h"
#include "sdk/cli/context.h"
#include "sdk/terminal/ui.h"

namespace plugin {

Bindings GetCommandAcionBindings(sdk::plugin::PluginContext& context, const std::vector<metadata::Entry>& commands) {
  Bindings bindings;
  for (const metadata::Entry& entry : commands) {
    bindings.emplace(entry.Key(), [&context, action = entry.action](sdk::cli::Context& c) {
      return action(sdk::terminal::StdUI(), context, c);
    });
  }
  return bindings;
}

sdk::plugin::PluginMetadata NimbrelPlugin::GetMetadata() {
  return {"nimbrel", metadata::PLUGIN_VERSION, metadata::MIN_CLI_VERSION, catalogue_.NAMESPACES,
          metadata::GetPluginCommands(catalogue_.CLI_COMMANDS)};
}

sdk::cli::App NimbrelPlugin::NewApp(sdk::plugin::PluginContext& context) const {
  sdk::cli::App app{"nimbrel",
                    i18n::T("Manage Corvane Nimbrel services"),
                    metadata::PLUGIN_VERSION.String(),
                    helpName_,
                    {},
                    &std::cout,
                    &std::cerr};
  const Bindings bindings = GetCommandAcionBindings(context, catalogue_.CLI_COMMANDS);
  for (const metadata::Entry& entry : catalogue_.CLI_COMMANDS) {
    // The bindings are made from the same rows, so every entry finds its action.
    app.commands.push_back({entry.name, {}, entry.usage, {}, entry.flags, bindings.find(entry.Key())->second});
  }
  return app;
}

int NimbrelPlugin::Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) {
  sdk::cli::App app = NewApp(context);
  // A script that asked for a JSON document reads standard output as the document or
  // nothing, and the status as whether it came: the library's usage messages and help pages
  // (those a command shows after "Incorrect Usage." too) go to standard error, and a command
  // line that does not parse fails.
  const bool json = output::AsksForJson(args);
  if (json) app.out = &std::cerr;
  std::vector<std::string> cliArgs{"nb"};  // stands for the program; the library skips it
  cliArgs.insert(cliArgs.end(), args.begin(), args.end());
  auto status = sdk::cli::Run(app, cliArgs);
  if (!status) {
    if (json) {
      sdk::terminal::NewUI(std::cin, std::cerr)->Say(sdk::terminal::FailureColor("FAILED"));
      return 1;
    }
    sdk::terminal::StdUI().Say(sdk::terminal::FailureColor("FAILED"));
    return 0;
  }
  return *status;
}

}  // namespace plugin
