#include <unistd.h>

#include <cerrno>

#include "sdk/plugin/plugin.h"

namespace sdk::plugin {
namespace {

// Writes all bytes; a failed write is not reported.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

int Start(Plugin& plugin, const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "SendMetadata") {
    writeAll(STDOUT_FILENO, EncodeMetadata(plugin.GetMetadata()));
    return 0;
  }
  return Run(plugin, args);
}

}  // namespace sdk::plugin
