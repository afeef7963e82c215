// The catalogue: the one place where the plug-in's commands are declared. One
// row per command names its words, its options and the command object that
// runs it; the handshake, the dispatcher and its help pages, the manual page
// and the shell completion all read these rows. Commands read their options by
// the names declared here.
#pragma once

#include <string>
#include <vector>

#include "sdk/cli/context.h"
#include "sdk/cli/flag.h"
#include "sdk/errors/errors.h"
#include "sdk/plugin/plugin.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"

namespace plugin::metadata {

inline constexpr sdk::plugin::VersionType PLUGIN_VERSION{0, 1, 0};
inline constexpr sdk::plugin::VersionType MIN_CLI_VERSION{0, 4, 3};
inline constexpr const char* NAMESPACE = "nb";

// Runs a command on its parsed command line with a fresh command object
// holding the UI and the context.
using Action = sdk::errors::Status (*)(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context,
                                       sdk::cli::Context& c);

// An option whose value is one of a fixed list; shell completion offers the list.
struct Choices {
  std::string option;  // the long name, "sortby"
  std::vector<std::string> values;
};

// One command of the catalogue.
struct Entry {
  std::string name;
  std::string description;
  std::string usage;  // the host's usage line
  std::vector<sdk::cli::Flag> flags;
  std::vector<Choices> choices;  // those of the options above that take one of a fixed list
  Action action = nullptr;
  std::string category = NAMESPACE;

  // The binding key: category, hyphen, name ("nb-vs-list").
  std::string Key() const { return category + "-" + name; }
};

// The plug-in's tables for the host and the dispatcher, in the user's language.
struct Catalogue {
  std::vector<Entry> CLI_COMMANDS;                 // in the order of the handshake and of the help
  std::vector<sdk::plugin::Namespace> NAMESPACES;  // the one namespace, "nb"
};

// The catalogue translated with the T installed now; the process builds it
// once while it starts, after the translation setup.
Catalogue BuildCatalogue();

// The host's records of the catalogue entries, same order.
std::vector<sdk::plugin::Command> GetPluginCommands(const std::vector<Entry>& entries);

}  // namespace plugin::metadata
