#include <cstdlib>
#include <iostream>

#include "sdk/configuration/read_writer.h"
#include "sdk/plugin/plugin.h"
#include "sdk/text/escape.h"

namespace sdk::plugin {

int Run(Plugin& plugin, const std::vector<std::string>& args) {
  // A broken host configuration ends the process, at once or at the first
  // read of a host setting: no command runs on settings it could not read.
  // The error may quote the file: its control characters are shown escaped.
  auto coreConfig = configuration::NewCoreConfig([](const errors::Error& error) {
    std::cout << std::flush;
    std::cerr << "Configuration error: " << text::EscapeControls(error.Text(), text::Lines::Keep) << std::endl;
    std::exit(1);
  });
  const std::string name = plugin.GetMetadata().Name;
  auto context = NewPluginContext(name, *coreConfig);
  return plugin.Run(*context, args);
}

}  // namespace sdk::plugin
