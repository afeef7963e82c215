// The catalogue: the one place where the plug-in's commands and their options
// are declared. The handshake, the dispatcher and the help pages read it;
// commands read their options by the names declared here.
#pragma once

#include <string>
#include <vector>

#include "sdk/cli/flag.h"
#include "sdk/plugin/plugin.h"

namespace plugin::metadata {

inline constexpr sdk::plugin::VersionType PLUGIN_VERSION{0, 1, 0};
inline constexpr sdk::plugin::VersionType MIN_CLI_VERSION{0, 4, 3};
inline constexpr const char* NAMESPACE = "nb";

// One command of the catalogue.
struct Entry {
  std::string name;
  std::string description;
  std::string usage;  // the host's usage line
  std::string category;
  std::vector<sdk::cli::Flag> flags;

  // The binding key: category, hyphen, name ("nb-vs-list").
  std::string Key() const { return category + "-" + name; }
};

// The catalogue translated with the T installed now.
std::vector<Entry> BuildCliCommands();

// The process's catalogue, built on first use (after the translation setup).
const std::vector<Entry>& CLI_COMMANDS();

// The plug-in's one namespace, "nb", described in the user's language.
std::vector<sdk::plugin::Namespace> NAMESPACES();

// An option whose value is one of a fixed list; shell completion offers the list.
struct Choices {
  std::string command;  // "vs-list"
  std::string option;   // the long name, "sortby"
  std::vector<std::string> values;
};

// The options of the catalogue that take one of a fixed list of values.
const std::vector<Choices>& VALUE_CHOICES();

// The host's records of the catalogue entries, same order.
std::vector<sdk::plugin::Command> GetPluginCommands(const std::vector<Entry>& entries);

}  // namespace plugin::metadata
