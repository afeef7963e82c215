/*
 * Turns an argument list into typed option values and renders the help line of an option.
 * ParseFlags maps declared names to the position of their declaration, then walks the arguments
 * from the front and has setValue convert each value into the slot at that position.
 * NormalizeFlags must run after it, because it checks and extends the set of given names that the
 * parse collects. Failures come back as error results, and the first one ends the work.
 */
#include "sdk/cli/flag.h"

#include <limits>

#include "sdk/text/text.h"

namespace sdk::cli {
namespace {

bool takesValue(FlagKind kind) { return kind != FlagKind::Switch; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Digits of one base, accumulated into a magnitude that must fit the signed range.
std::optional<std::int64_t> parseDigits(std::string_view digits, int base, bool negative) {
  if (digits.empty()) return std::nullopt;
  // The negative range reaches one further: magnitude 9223372036854775808 is accepted after a
  // minus sign and refused without one.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Letters in a decimal number and an 8 in an octal one get this far as digits and are refused
    // here, so ParseInteger rejects "089".
    if (digit >= base) return std::nullopt;
    const auto ubase = static_cast<std::uint64_t>(base);
    // Tested before multiplying, so the sum cannot wrap. In base 10 with the positive limit and
    // value 922337203685477580, a digit 7 passes and a digit 8 is refused.
    if (value > (limit - static_cast<std::uint64_t>(digit)) / ubase) return std::nullopt;
    value = value * ubase + static_cast<std::uint64_t>(digit);
  }
  // Negating while still unsigned lets magnitude 2^63 become the minimum value without signed
  // overflow.
  if (negative) return static_cast<std::int64_t>(0 - value);
  return static_cast<std::int64_t>(value);
}

// Strips one sign at most and reports a minus; in "+-5" the second sign stays and parseDigits
// refuses it.
bool takeSign(std::string_view& text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
  }
  return false;
}

errors::Status setValue(const Flag& flag, FlagValue& value, std::string_view text, std::string_view name) {
  auto invalid = [&] {
    return errors::Fail("invalid value \"" + std::string(text) + "\" for flag -" + std::string(name));
  };
  switch (flag.kind) {
    case FlagKind::Switch: {
      auto on = text::ParseBool(text);
      if (!on) return invalid();
      value.on = *on;
      break;
    }
    case FlagKind::Text:
      value.text = text;
      break;
    case FlagKind::Integer: {
      auto number = ParseInteger(text);
      if (!number) return invalid();
      value.integer = *number;
      break;
    }
    // List kinds append, so repeating the option collects values, while for the other kinds the
    // last one wins.
    case FlagKind::TextList:
      value.texts.emplace_back(text);
      break;
    case FlagKind::IntegerList: {
      auto number = ParseDecimal(text);
      if (!number) return invalid();
      value.integers.push_back(*number);
      break;
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> FlagNames(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = names.find(',', start);
    out.emplace_back(trimBlanks(names.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Names "c,cpu" of kind Integer with usage "Cores" give "-c value, --cpu value", a tab, then
// "Cores (default: 0)".
std::string FlagLine(const Flag& flag) {
  std::string line;
  const auto names = FlagNames(flag.names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) line += ", ";
    line += names[i].size() == 1 ? "-" : "--";
    line += names[i];
    if (takesValue(flag.kind)) line += " value";
  }
  line += '\t';
  line += flag.usage;
  if (flag.kind == FlagKind::Integer) line += " (default: 0)";
  return line;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  const bool negative = takeSign(text);
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return parseDigits(text.substr(2), 16, negative);
  }
  // "010" is 8 here but 10 in ParseDecimal; a lone "0" is too short for this branch and goes on as
  // decimal.
  if (text.size() > 1 && text[0] == '0') return parseDigits(text.substr(1), 8, negative);
  return parseDigits(text, 10, negative);
}

std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  const bool negative = takeSign(text);
  return parseDigits(text, 10, negative);
}

const FlagValue* ParsedFlags::Find(std::string_view name, FlagKind kind) const {
  auto it = index.find(name);
  if (it == index.end() || flags[it->second].kind != kind) return nullptr;
  return &values[it->second];
}

errors::Result<ParsedFlags> ParseFlags(const std::vector<Flag>& flags, const std::vector<std::string>& args) {
  ParsedFlags parsed;
  parsed.flags = flags;
  parsed.values.resize(flags.size());
  for (std::size_t i = 0; i < flags.size(); ++i) {
    // emplace keeps an existing entry, so a name declared twice belongs to the earlier
    // declaration.
    for (auto& name : FlagNames(flags[i].names)) parsed.index.emplace(std::move(name), i);
  }

  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;
    std::string_view name = std::string_view(arg).substr(1);
    if (name[0] == '-') {
      if (arg.size() == 2) {  // "--" ends the options and is consumed
        ++next;
        break;
      }
      name.remove_prefix(1);
    }
    if (name.empty() || name[0] == '-' || name[0] == '=') return errors::Fail("bad flag syntax: " + arg);
    ++next;

    std::optional<std::string_view> attached;
    // Only the first '=' separates: "-c=a=b" gives the name "c" and the value "a=b".
    if (auto eq = name.find('=', 1); eq != std::string_view::npos) {
      attached = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    auto found = parsed.index.find(name);
    if (found == parsed.index.end()) return errors::Fail("flag provided but not defined: -" + std::string(name));
    const Flag& flag = flags[found->second];
    FlagValue& value = parsed.values[found->second];

    if (!takesValue(flag.kind)) {
      // A switch never takes the following argument: "-f=false" turns it off, but "-f false" turns
      // it on and leaves "false" as the first positional argument.
      NB_TRY(setValue(flag, value, attached.value_or("true"), name));
    } else {
      if (!attached) {
        if (next == args.size()) return errors::Fail("flag needs an argument: -" + std::string(name));
        // The next argument is taken whatever it looks like, so "-c -5" passes "-5" as the value.
        attached = args[next++];
      }
      NB_TRY(setValue(flag, value, *attached, name));
    }
    parsed.given.emplace(name);
  }
  parsed.args.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return parsed;
}

errors::Status NormalizeFlags(ParsedFlags& parsed) {
  for (const Flag& flag : parsed.flags) {
    const auto names = FlagNames(flag.names);
    if (names.size() < 2) continue;
    const std::string* first = nullptr;
    // Typing one name twice passes, since given is a set; only two different names of the option
    // conflict.
    for (const auto& name : names) {
      if (!parsed.given.contains(name)) continue;
      if (first != nullptr) return errors::Fail("Cannot use two forms of the same flag: " + name + " " + *first);
      first = &name;
    }
    // Lists share one value under both names, but only the typed name counts as given.
    const bool list = flag.kind == FlagKind::TextList || flag.kind == FlagKind::IntegerList;
    if (first == nullptr || list) continue;
    for (const auto& name : names) parsed.given.insert(name);
  }
  return {};
}

}  // namespace sdk::cli
