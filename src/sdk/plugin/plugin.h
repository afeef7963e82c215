// What a plug-in tells the host about itself, the interface of the plug-in
// object, and the process entry that answers the host's handshake or runs a
// command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/plugin/plugin_context.h"

namespace sdk::plugin {

struct VersionType {
  std::int64_t Major = 0;
  std::int64_t Minor = 0;
  std::int64_t Build = 0;

  // "Major.Minor.Build".
  std::string String() const;
};

struct Namespace {
  std::string Name;
  std::string Description;
};

// One option of a host command.
struct Flag {
  std::string Name;  // all names as declared, comma-separated, without dashes ("H,hostname")
  std::string Description;
  bool HasValue = false;  // false for switches
};

struct Command {
  std::string Namespace;
  std::string Name;
  std::string Alias;
  std::string Description;
  std::string Usage;
  std::vector<plugin::Flag> Flags;

  // Namespace and name joined by a blank, trimmed.
  std::string FullName() const;
  // FullName, then the namespace and alias when there is an alias.
  std::vector<std::string> FullNames() const;
};

struct PluginMetadata {
  std::string Name;
  VersionType Version;
  VersionType MinCliVersion;
  std::vector<plugin::Namespace> Namespaces;
  std::vector<plugin::Command> Commands;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() = 0;
  // Dispatches one command line; returns the process's exit status.
  virtual int Run(PluginContext& context, const std::vector<std::string>& args) = 0;
};

// The compact handshake document: fields in declaration order, < > & U+2028
// U+2029 written as \u escapes, no trailing newline.
std::string EncodeMetadata(const PluginMetadata& metadata);

// The process entry: with the single argument "SendMetadata" writes the
// handshake document on standard output, otherwise takes the run path.
// args excludes the program path. Returns the exit status.
int Start(Plugin& plugin, const std::vector<std::string>& args);

// The run path: opens the host configuration (a configuration error ends the
// process with "Configuration error: %v"), builds the context and runs the plug-in.
int Run(Plugin& plugin, const std::vector<std::string>& args);

}  // namespace sdk::plugin
