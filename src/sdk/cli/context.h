// What a command's action receives: its positional arguments, its options by
// name and its help page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/cli/app.h"
#include "sdk/cli/flag.h"

namespace sdk::cli {

class Context {
 public:
  Context(const App& app, const Command& command, ParsedFlags parsed)
      : app_(&app), command_(&command), parsed_(std::move(parsed)) {}

  const std::vector<std::string>& Args() const { return parsed_.args; }
  std::size_t NArg() const { return parsed_.args.size(); }

  // Option values by either name; an option not given (or not declared with
  // that kind) yields the empty text, 0, false or an empty list.
  std::string String(std::string_view name) const;
  std::int64_t Int(std::string_view name) const;
  bool Bool(std::string_view name) const;
  std::vector<std::string> StringSlice(std::string_view name) const;
  std::vector<std::int64_t> IntSlice(std::string_view name) const;
  // True for a name typed on the command line, or that received its partner name's value.
  bool IsSet(std::string_view name) const;
  // How many names count as given (IsSet); zero when no option was typed.
  std::size_t NFlag() const { return parsed_.given.size(); }

  // The running command's word.
  const std::string& Command() const { return command_->name; }
  // Prints the running command's help page on the application's output.
  void ShowCommandHelp() const;
  std::string CommandHelp() const;

 private:
  const App* app_;
  const cli::Command* command_;
  ParsedFlags parsed_;
};

}  // namespace sdk::cli
