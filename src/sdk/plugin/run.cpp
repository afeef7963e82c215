#include <cstdlib>
#include <iostream>

#include "sdk/configuration/read_writer.h"
#include "sdk/plugin/plugin.h"

namespace sdk::plugin {

int Run(Plugin& plugin, const std::vector<std::string>& args) {
  // A broken host configuration ends the process, at once or at the first
  // read of a host setting: no command runs on settings it could not read.
  auto coreConfig = configuration::NewCoreConfig([](const errors::Error& error) {
    std::cout << std::flush;
    std::cerr << "Configuration error: " << error.Text() << std::endl;
    std::exit(1);
  });
  const std::string name = plugin.GetMetadata().Name;
  auto context = NewPluginContext(name, *coreConfig);
  return plugin.Run(*context, args);
}

}  // namespace sdk::plugin
