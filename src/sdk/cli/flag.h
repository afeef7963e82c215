// Options of a command-line application: their declarations and the parse of
// one argument list against them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/errors/errors.h"

namespace sdk::cli {

enum class FlagKind { Switch, Text, Integer, TextList, IntegerList };

// One option: its names ("c,cpu"), its kind and its help text.
struct Flag {
  std::string names;
  FlagKind kind = FlagKind::Switch;
  std::string usage;
};

// The names of a declaration, in declared order, blanks around each removed.
std::vector<std::string> FlagNames(std::string_view names);

// The option's line of a help page: names with dashes and placeholders, a tab, the help text.
std::string FlagLine(const Flag& flag);

// The value of one declared option. Both names of an option share it.
struct FlagValue {
  std::string text;
  std::int64_t integer = 0;
  bool on = false;
  std::vector<std::string> texts;
  std::vector<std::int64_t> integers;
};

// The result of parsing an argument list against a set of declarations.
struct ParsedFlags {
  std::vector<Flag> flags;
  std::vector<FlagValue> values;                          // one per declaration
  std::map<std::string, std::size_t, std::less<>> index;  // name -> declaration
  std::set<std::string, std::less<>> given;               // names that count as given
  std::vector<std::string> args;                          // what is left after the options

  const FlagValue* Find(std::string_view name, FlagKind kind) const;
};

// Parses options from the front of args; parsing stops at the first argument
// that is not an option, at "-" alone, or after "--". Fails on an undefined
// option, a missing value or a value that does not convert.
errors::Result<ParsedFlags> ParseFlags(const std::vector<Flag>& flags, const std::vector<std::string>& args);

// Checks that no option was given under two of its names, then makes a switch,
// text or integer option given under one name count as given under all.
errors::Status NormalizeFlags(ParsedFlags& parsed);

// Integer forms: decimal, 0x hexadecimal, leading-0 octal (with an optional sign).
std::optional<std::int64_t> ParseInteger(std::string_view text);
// Decimal only (with an optional sign), as list elements take it.
std::optional<std::int64_t> ParseDecimal(std::string_view text);

}  // namespace sdk::cli
