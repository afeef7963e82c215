#include <unistd.h>

#include "sdk/configuration/files.h"
#include "sdk/plugin/plugin.h"

namespace sdk::plugin {
int Start(Plugin& plugin, const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "SendMetadata") {
    // A handshake the host stopped reading has no one left to tell.
    configuration::WriteAll(STDOUT_FILENO, EncodeMetadata(plugin.GetMetadata()));
    return 0;
  }
  return Run(plugin, args);
}

}  // namespace sdk::plugin
