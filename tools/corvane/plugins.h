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

// How a plug-in folder holds its plug-ins.
enum class Layout {
  Executables,     // each executable file of the folder is a plug-in
  FolderPerPlugin  // each plug-in in a folder of its own name: plugins/nimbrel/nimbrel
};

struct PluginFolder {
  std::string path;
  Layout layout;
};

// The folders put aside for plug-ins, in the order they are searched: the folder named by
// CORVANE_PLUGIN_PATH when set; the host's plug-in repository folder ($CORVANE_HOME/.corvane/plugins,
// else ~/.corvane/plugins), where each plug-in has its folder; and the system folder
// lib/corvane/plugins beside the folder of corvane itself (/usr/lib/corvane/plugins for
// /usr/bin/corvane). The folder corvane itself is in is never searched: it is a shared one like
// /usr/bin, whose programs are not ours to start.
std::vector<PluginFolder> PluginFolders();

// The plug-in executables of the folders, in the folders' order, each folder's sorted by name.
std::vector<std::string> PluginCandidates(const std::vector<PluginFolder>& folders);

// Runs `path SendMetadata` and reads its handshake document.
std::expected<Plugin, std::string> ReadMetadata(const std::string& path);

// Every candidate that answers the handshake and accepts this host's version; of plug-ins with
// the same name, the first found. Plug-ins that fail or are refused are reported on standard
// error and left out.
std::vector<Plugin> LoadPlugins(const std::vector<std::string>& candidates);

}  // namespace corvane
