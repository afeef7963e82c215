// Completion of "corvane nb <command> <options>": the command words, each command's
// option names and the fixed values of the options that have them.
#include <fmt/format.h>

#include "docgen.h"
#include "plugin/metadata/metadata.h"

namespace docgen {
namespace {

using plugin::metadata::Entry;
using sdk::cli::Flag;
using sdk::cli::FlagKind;

// Catalogue names carry no dashes: "d" becomes "-d" and "help" becomes "--help".
std::string dashed(const std::string& name) { return (name.size() == 1 ? "-" : "--") + name; }

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The result points into the entry and is valid only as long as the entry is. Null means that no
// fixed values are recorded under this name; another name of the same flag may still have them, so
// callers try each one.
const std::vector<std::string>* choicesOf(const Entry& entry, const std::string& option) {
  for (const auto& choices : entry.choices) {
    if (choices.option == option) return &choices.values;
  }
  return nullptr;
}

// Quoted for zsh inside single quotes, with the brackets and colons of an _arguments option description escaped.
std::string zshDescription(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes the quotes, adds an escaped
      // quote and opens them again.
      out += "'\\''";
    } else if (c == '[' || c == ']' || c == ':') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string BashCompletion() {
  // Held by value, so the entries stay valid after the catalogue object they came from is gone.
  const auto entries = plugin::metadata::BuildCatalogue().CLI_COMMANDS;
  std::vector<std::string> commands;
  std::string options;
  std::string values;
  for (const Entry& entry : entries) {
    commands.push_back(entry.name);
    std::vector<std::string> names;
    std::vector<std::string> valued;
    for (const Flag& flag : entry.flags) {
      for (const auto& name : sdk::cli::FlagNames(flag.names)) {
        names.push_back(dashed(name));
        // Every kind but a switch is followed by a value; the script uses this list to leave that
        // value to the shell.
        if (flag.kind != FlagKind::Switch) valued.push_back(dashed(name));
      }
      const auto flagNames = sdk::cli::FlagNames(flag.names);
      for (const auto& name : flagNames) {
        if (const auto* list = choicesOf(entry, name)) {
          std::vector<std::string> spellings;
          for (const auto& n : flagNames) spellings.push_back(entry.name + "\\ " + dashed(n));
          values += fmt::format("    {}) words='{}' ;;\n", fmt::join(spellings, " | "), join(*list));
        }
      }
    }
    names.push_back("--help");
    options += fmt::format("    {}) words='{}'; valued='{}' ;;\n", entry.name, join(names), join(valued));
  }
  // Doubled braces come out as single ones; the three single pairs take options, values and
  // commands in that order. The script asks for the fixed values of the previous word first, and
  // only when there are none does it load the command's options. That order matters because both
  // functions write to the same variable, words.
  return fmt::format(R"(# bash completion for "corvane nb", generated from the nimbrel catalogue.

_corvane_nb_options() {{
  case $1 in
{}    *) words= valued= ;;
  esac
}}

_corvane_nb_values() {{
  case "$1 $2" in
{}    *) words= ;;
  esac
}}

_corvane() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD-1]}} words valued
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W 'nb help' -- "$cur"))
    return
  fi
  [[ ${{COMP_WORDS[1]}} == nb ]] || return
  if ((COMP_CWORD == 2)); then
    COMPREPLY=($(compgen -W '{}' -- "$cur"))
    return
  fi
  local command=${{COMP_WORDS[2]}}
  _corvane_nb_values "$command" "$prev"
  if [[ -n $words ]]; then
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
    return
  fi
  _corvane_nb_options "$command"
  # The value of an option without a fixed list: left to the shell (file names).
  [[ " $valued " == *" $prev "* ]] && return
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
  fi
}}

complete -o default -F _corvane corvane
)",
                     options, values, join(commands));
}

std::string ZshCompletion() {
  const auto entries = plugin::metadata::BuildCatalogue().CLI_COMMANDS;
  std::string commands;
  std::string cases;
  for (const Entry& entry : entries) {
    commands += fmt::format("    '{}:{}'\n", entry.name, zshDescription(entry.description));
    std::string specs;
    for (const Flag& flag : entry.flags) {
      const auto names = sdk::cli::FlagNames(flag.names);
      std::string value;
      if (flag.kind != FlagKind::Switch) {
        // An empty action after the second colon makes zsh expect a value without proposing any; a
        // fixed list takes its place as "(one two)".
        value = ":value:";
        for (const auto& name : names) {
          if (const auto* list = choicesOf(entry, name)) value = ":value:(" + join(*list) + ")";
        }
      }
      // A list flag may be given several times, so it gets the "*" prefix and no exclusion. For
      // other flags, the exclusion stops zsh from offering one spelling after the other: names a
      // and abc give "(-a --abc)" before each spec.
      const bool repeatable = flag.kind == FlagKind::TextList || flag.kind == FlagKind::IntegerList;
      std::string exclusion;
      if (names.size() > 1 && !repeatable) {
        std::vector<std::string> all;
        for (const auto& n : names) all.push_back(dashed(n));
        exclusion = "(" + join(all) + ")";
      }
      for (const auto& name : names) {
        specs += fmt::format(" \\\n        '{}{}{}[{}]{}'", exclusion, repeatable ? "*" : "", dashed(name),
                             zshDescription(flag.usage), value);
      }
    }
    // The braces around -h,--help stand outside the quotes, so that zsh expands them into two
    // specs. The last spec takes the remaining words as identifiers.
    cases += fmt::format(
        "    {})\n      _arguments{} \\\n        '(-h --help)'{{-h,--help}}'[show help]' '*::identifier:'\n      ;;\n",
        entry.name, specs);
  }
  // In the script, "shift 2 words" drops "corvane nb" and CURRENT falls by the same 2, so
  // _arguments sees the nb command as the command word and counts positions from there.
  return fmt::format(R"(#compdef corvane
# zsh completion for "corvane nb", generated from the nimbrel catalogue.

_corvane() {{
  local -a commands
  commands=(
{}  )
  if ((CURRENT == 2)); then
    _values 'namespace' nb help
    return
  fi
  [[ $words[2] == nb ]] || return 1
  if ((CURRENT == 3)); then
    _describe 'command' commands
    return
  fi
  shift 2 words
  ((CURRENT -= 2))
  case $words[1] in
{}  esac
}}

_corvane "$@"
)",
                     commands, cases);
}

}  // namespace docgen
