// corvane: lists the commands of the plug-ins it finds and runs them.
//   corvane help | corvane           namespaces and commands of every plug-in
//   corvane --version                corvane's own version
//   corvane <namespace>              the commands of one namespace
//   corvane <namespace> <command> …  starts the plug-in with "<command> …"; its exit status is corvane's
//   corvane <namespace> help|h|--help|-h|--version|-v …
//                                    reach the plug-in too: its own help and version
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins.h"

namespace corvane {
namespace {

std::size_t Width(const std::vector<Plugin>& plugins, std::string_view nameSpace) {
  std::size_t width = 0;
  for (const auto& p : plugins) {
    for (const auto& c : p.commands) {
      if (nameSpace.empty() || c.nameSpace == nameSpace)
        width = std::max(width, c.nameSpace.size() + 1 + c.name.size());
    }
  }
  return width;
}

void ListCommands(const std::vector<Plugin>& plugins, std::string_view nameSpace) {
  const std::size_t width = Width(plugins, nameSpace);
  for (const auto& p : plugins) {
    for (const auto& c : p.commands) {
      if (!nameSpace.empty() && c.nameSpace != nameSpace) continue;
      const std::string full = c.nameSpace + " " + c.name;
      std::printf("  %-*s   %s\n", static_cast<int>(width), full.c_str(), c.description.c_str());
    }
  }
}

void Help(const std::vector<Plugin>& plugins) {
  std::printf("corvane %s\n\nUsage: corvane <namespace> <command> [arguments...]\n\nNamespaces:\n",
              kHostVersion.Text().c_str());
  for (const auto& p : plugins) {
    for (const auto& [name, description] : p.namespaces) {
      std::printf("  %-10s %s (plug-in %s %s)\n", name.c_str(), description.c_str(), p.name.c_str(),
                  p.version.Text().c_str());
    }
  }
  std::printf("\nCommands:\n");
  ListCommands(plugins, "");
}

// The words a plug-in itself answers besides its commands: its help command
// and its global help and version switches.
bool IsPluginWord(std::string_view word) {
  return word == "help" || word == "h" || word == "--help" || word == "-h" || word == "--version" || word == "-v";
}

// The number of single-character insertions, deletions and substitutions
// that turn one word into the other.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The names closest to a mistyped word: those within a third of its length
// (at least 2) edits, or that start with it; nearest first.
std::vector<std::string> Closest(std::string_view word, const std::vector<std::string>& names) {
  const std::size_t limit = std::max<std::size_t>(2, word.size() / 3);
  std::vector<std::pair<std::size_t, std::string>> near;
  for (const auto& name : names) {
    const std::size_t distance = name.starts_with(word) ? 0 : EditDistance(word, name);
    if (distance <= limit) near.emplace_back(distance, name);
  }
  std::ranges::stable_sort(near, {}, &std::pair<std::size_t, std::string>::first);
  std::vector<std::string> closest;
  for (std::size_t i = 0; i < near.size() && i < 3; ++i) closest.push_back(near[i].second);
  return closest;
}

// "Did you mean ...?" with the closest names, or nothing when none is close.
std::string Suggestion(std::string_view word, const std::vector<std::string>& names) {
  const auto closest = Closest(word, names);
  if (closest.empty()) return "";
  std::string text = "\nDid you mean ";
  for (std::size_t i = 0; i < closest.size(); ++i) {
    if (i > 0) text += i + 1 == closest.size() ? " or " : ", ";
    text += "'" + closest[i] + "'";
  }
  return text + "?";
}

const Plugin* Owner(const std::vector<Plugin>& plugins, const std::string& nameSpace) {
  for (const auto& p : plugins) {
    for (const auto& ns : p.namespaces) {
      if (ns.first == nameSpace) return &p;
    }
  }
  return nullptr;
}

int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--version" || args[0] == "-v")) {
    std::printf("corvane version %s\n", kHostVersion.Text().c_str());
    return 0;
  }
  const std::vector<PluginFolder> folders = PluginFolders();
  const std::vector<Plugin> plugins = LoadPlugins(PluginCandidates(folders));
  if (plugins.empty()) {
    std::string searched, advice = "Set";
    for (const auto& folder : folders) {
      searched += (searched.empty() ? "" : ", ") + folder.path;
      if (folder.layout == Layout::FolderPerPlugin) advice = "Install one as " + folder.path + "/NAME/NAME, or set";
    }
    std::fprintf(stderr,
                 "corvane: no plug-in found in %s. %s CORVANE_PLUGIN_PATH to a folder of plug-in executables.\n",
                 searched.c_str(), advice.c_str());
  }
  if (args.empty() || args[0] == "help" || args[0] == "-h" || args[0] == "--help") {
    Help(plugins);
    return 0;
  }
  const Plugin* plugin = Owner(plugins, args[0]);
  if (plugin == nullptr) {
    std::vector<std::string> namespaces;
    for (const auto& p : plugins) {
      for (const auto& ns : p.namespaces) namespaces.push_back(ns.first);
    }
    std::fprintf(stderr, "corvane: '%s' is not a namespace of any plug-in. See 'corvane help'.%s\n", args[0].c_str(),
                 Suggestion(args[0], namespaces).c_str());
    return 1;
  }
  if (args.size() == 1) {
    std::printf("Commands of namespace %s:\n", args[0].c_str());
    ListCommands({*plugin}, args[0]);
    return 0;
  }
  const bool known = IsPluginWord(args[1]) || std::ranges::any_of(plugin->commands, [&](const Command& c) {
                       return c.nameSpace == args[0] && (c.name == args[1] || (!c.alias.empty() && c.alias == args[1]));
                     });
  if (!known) {
    std::vector<std::string> names;
    for (const auto& c : plugin->commands) {
      if (c.nameSpace == args[0]) names.push_back(c.name);
    }
    std::fprintf(stderr, "corvane: '%s' is not a command of namespace '%s'. See 'corvane %s'.%s\n", args[1].c_str(),
                 args[0].c_str(), args[0].c_str(), Suggestion(args[1], names).c_str());
    return 1;
  }
  std::vector<char*> childArgs;
  childArgs.push_back(const_cast<char*>(plugin->path.c_str()));
  for (int i = 2; i < argc; ++i) childArgs.push_back(argv[i]);
  childArgs.push_back(nullptr);
  std::fflush(stdout);
  execv(plugin->path.c_str(), childArgs.data());
  std::fprintf(stderr, "corvane: cannot start %s: %s\n", plugin->path.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::Main(argc, argv); }
