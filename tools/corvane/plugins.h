// Finding plug-ins and reading their handshake metadata.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace corvane {

struct Version {
  std::int64_t major = 0, minor = 0, build = 0;
  std::string Text() const;
  auto operator<=>(const Version&) const = default;
};

// corvane's own version; plug-ins that need a later host are refused.
inline constexpr Version kHostVersion{1, 0, 0};

struct Command {
  std::string nameSpace, name, alias, description, usage;
};

struct Plugin {
  std::string path;  // the executable
  std::string name;
  Version version, minCliVersion;
  std::vector<std::pair<std::string, std::string>> namespaces;  // name, description
  std::vector<Command> commands;
};

// The folder plug-ins are looked for in: CORVANE_PLUGIN_PATH, else the folder of corvane itself.
std::string PluginFolder();

// Runs `path SendMetadata` and reads its handshake document.
std::expected<Plugin, std::string> ReadMetadata(const std::string& path);

// Every plug-in of the folder that answers the handshake and accepts this host's version.
// Plug-ins that fail or are refused are reported on standard error and left out.
std::vector<Plugin> LoadPlugins(const std::string& folder);

}  // namespace corvane
