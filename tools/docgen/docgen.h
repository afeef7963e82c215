// nb-docgen: writes the manual pages and the shell completions at build time from
// the catalogue (plugin/metadata), the same table that the help pages and the
// handshake read, so that they cannot drift from the program.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace docgen {

// One example of a command: what a user types after "corvane nb".
struct Example {
  std::string command;            // "vs-list"
  std::vector<std::string> args;  // {"vs-list", "-d", "dal10"}
  std::string note;               // what it does, one sentence
};

// One example per catalogue command, in catalogue order.
const std::vector<Example>& EXAMPLES();

// The example as a user types it: "corvane nb" and the arguments, quoted for a shell where needed.
std::string CommandLine(const Example& example);

// Text for a roff text line: backslashes escaped, control characters at line starts disarmed.
std::string RoffText(std::string_view text);
// The same for literal command-line text: hyphens become minus signs, so that copied text works.
std::string RoffCode(std::string_view text);

// nimbrel(1). Fails with a message when the catalogue and the examples disagree.
std::string NimbrelPage(std::string& error);

// nb-emulator(1) from the emulator's own --help text and its seed (users, API keys).
std::string EmulatorPage(std::string_view help, const nlohmann::json& seed, std::string& error);

// corvane(1), the minimal host that the package ships.
std::string CorvanePage();

// Completion of "corvane nb <command> <options>" for bash and for zsh.
std::string BashCompletion();
std::string ZshCompletion();

}  // namespace docgen
