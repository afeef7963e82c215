#include <iostream>

#include "sdk/plugin/plugin.h"

namespace sdk::plugin {
int Start(Plugin& plugin, const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "SendMetadata") {
    // Written through std::cout, which is checked as any command's output is.
    std::cout << EncodeMetadata(plugin.GetMetadata()) << std::flush;
    return 0;
  }
  return Run(plugin, args);
}

}  // namespace sdk::plugin
