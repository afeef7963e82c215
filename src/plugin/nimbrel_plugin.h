// The plug-in object: its metadata for the host, and the dispatch of a
// command line to the command it names.
#pragma once

#include <string>
#include <vector>

#include "sdk/cli/app.h"
#include "sdk/plugin/plugin.h"

namespace plugin {

class NimbrelPlugin : public sdk::plugin::Plugin {
 public:
  // programPath: the path the executable was started by; help pages show its file name.
  explicit NimbrelPlugin(std::string_view programPath) : helpName_(sdk::cli::HelpNameOf(programPath)) {}

  sdk::plugin::PluginMetadata GetMetadata() override;
  int Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) override;

  // The command-line application of the catalogue, commands bound for the context.
  sdk::cli::App NewApp(sdk::plugin::PluginContext& context) const;

 private:
  std::string helpName_;
};

}  // namespace plugin
