// A command-line application: named commands with options, a help command,
// and the global switches help/h and version/v.
//
// Run follows the conventions users of the host know: "Incorrect Usage." and
// the help page for a command line that does not parse, exit status 1 after a
// command's error, 3 for an unknown help topic.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "sdk/cli/flag.h"
#include "sdk/errors/errors.h"

namespace sdk::cli {

class Context;

using Action = std::function<errors::Status(Context&)>;

struct Command {
  std::string name;
  std::vector<std::string> aliases;
  std::string usage;      // one-line text
  std::string argsUsage;  // "[arguments...]" when empty
  std::vector<Flag> flags;
  Action action;

  bool HasName(std::string_view word) const;
};

struct App {
  std::string name;
  std::string usage;
  std::string version;
  std::string helpName;
  std::vector<Command> commands;
  std::ostream* out;  // help and usage messages
  std::ostream* err;  // error messages
};

// An action error carrying this detail ends the run with the given status
// instead of 1.
struct ExitStatus {
  int code;
};

// The file name of the path the program was started by.
std::string HelpNameOf(std::string_view programPath);

// Runs the application on args, whose first element stands for the program
// and is skipped. Returns the exit status to end with, or the parse error after
// the usage message was printed (the caller reports the failure).
errors::Result<int> Run(const App& app, const std::vector<std::string>& args);

// The help pages, columns aligned.
std::string AppHelp(const App& app);
std::string CommandHelp(const App& app, const Command& command);

}  // namespace sdk::cli
