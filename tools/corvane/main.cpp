// corvane: lists the commands of the plug-ins it finds and runs them.
//   corvane help | corvane           namespaces and commands of every plug-in
//   corvane <namespace>              the commands of one namespace
//   corvane <namespace> <command> …  starts the plug-in with "<command> …"; its exit status is corvane's
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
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
  const std::vector<Plugin> plugins = LoadPlugins(PluginFolder());
  if (args.empty() || args[0] == "help" || args[0] == "-h" || args[0] == "--help") {
    Help(plugins);
    return 0;
  }
  const Plugin* plugin = Owner(plugins, args[0]);
  if (plugin == nullptr) {
    std::fprintf(stderr, "corvane: '%s' is not a namespace of any plug-in. See 'corvane help'.\n", args[0].c_str());
    return 1;
  }
  if (args.size() == 1) {
    std::printf("Commands of namespace %s:\n", args[0].c_str());
    ListCommands({*plugin}, args[0]);
    return 0;
  }
  const bool known = std::ranges::any_of(plugin->commands, [&](const Command& c) {
    return c.nameSpace == args[0] && (c.name == args[1] || (!c.alias.empty() && c.alias == args[1]));
  });
  if (!known) {
    std::fprintf(stderr, "corvane: '%s' is not a command of namespace '%s'. See 'corvane %s'.\n", args[1].c_str(),
                 args[0].c_str(), args[0].c_str());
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
