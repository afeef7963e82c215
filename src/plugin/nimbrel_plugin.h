// The plug-in object: its metadata for the host, and the dispatch of a
// command line to the command it names.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/metadata/metadata.h"
#include "sdk/cli/app.h"
#include "sdk/plugin/plugin.h"
#include "sdk/plugin/plugin_context.h"

namespace plugin {

// The binding table: from command key ("nb-vs-list") to the action that runs
// the command with the standard UI and the context.
using Bindings = std::map<std::string, sdk::cli::Action, std::less<>>;

// The catalogue's actions bound to the context, by command key.
Bindings GetCommandAcionBindings(sdk::plugin::PluginContext& context, const std::vector<metadata::Entry>& commands);

class NimbrelPlugin : public sdk::plugin::Plugin {
 public:
  // programPath: the path the executable was started by; help pages show its file name.
  // The catalogue outlives the object.
  NimbrelPlugin(std::string_view programPath, const metadata::Catalogue& catalogue)
      : helpName_(sdk::cli::HelpNameOf(programPath)), catalogue_(catalogue) {}

  sdk::plugin::PluginMetadata GetMetadata() override;
  int Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) override;

  // The command-line application of the catalogue, commands bound for the context.
  sdk::cli::App NewApp(sdk::plugin::PluginContext& context) const;

 private:
  std::string helpName_;
  const metadata::Catalogue& catalogue_;
};

}  // namespace plugin
