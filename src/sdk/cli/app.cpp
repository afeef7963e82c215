/*
 * Runs a command line from its raw words to an exit status, and builds the help pages. Run hands
 * the words to a Runner, which parses the global switches, finds the command by its first
 * remaining word, parses that command's own options and calls its action with a Context. Help
 * pages go to the application's out stream; an action's error text goes to err. Parse failures are
 * returned as errors after the usage is printed, while an action's failure is printed here and
 * returned as a plain status.
 */
#include "sdk/cli/app.h"

#include <algorithm>
#include <ostream>

#include "sdk/cli/context.h"
#include "sdk/cli/tabwriter.h"
#include "sdk/terminal/printable.h"

namespace sdk::cli {
namespace {

const Flag kHelpFlag{"help, h", FlagKind::Switch, "show help"};
const Flag kVersionFlag{"version, v", FlagKind::Switch, "print the version"};

// The help command the library adds after the application's commands.
Command helpCommand() {
  // There is no action because runCommand recognises this command and shows help before it looks
  // at the action.
  return Command{"help", {"h"}, "Shows a list of commands or help for one command", "[command]", {}, nullptr};
}

// The pointer refers into the given vector, so it holds only while that vector is unchanged.
const Command* findCommand(const std::vector<Command>& commands, std::string_view word) {
  auto it = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.HasName(word); });
  return it == commands.end() ? nullptr : &*it;
}

// Positional arguments may stand before all options or after them: the options
// from the first one up to "--" are parsed first, then the arguments that stood
// before them, then "--" and what follows.
std::vector<std::string> reorder(const std::vector<std::string>& args) {
  // args.size() stands for "not found" in both positions.
  std::size_t firstFlag = args.size();
  std::size_t terminator = args.size();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      terminator = i;
      break;
    }
    // A lone "-" counts as an argument, not as an option.
    if (args[i] != "-" && args[i].starts_with('-') && firstFlag == args.size()) firstFlag = i;
  }
  if (firstFlag == args.size()) return args;
  const auto at = [&](std::size_t i) { return args.begin() + static_cast<std::ptrdiff_t>(i); };
  // For {"123", "-f", "x", "--", "y"}, firstFlag is 1 and terminator is 3, which gives {"-f", "x",
  // "123", "--", "y"}. Arguments on both sides of an option change order: {"a", "-f", "b"} becomes
  // {"-f", "b", "a"}.
  std::vector<std::string> ordered(at(firstFlag), at(terminator));
  ordered.insert(ordered.end(), at(0), at(firstFlag));
  ordered.insert(ordered.end(), at(terminator), args.end());
  return ordered;
}

class Runner {
 public:
  // The help command goes last: runCommand identifies it by that place, and an application command
  // with the same name or alias is found before it.
  explicit Runner(const App& app) : app_(app), all_(app.commands) { all_.push_back(helpCommand()); }

  errors::Result<int> run(const std::vector<std::string>& args) {
    // With no words at all, begin() + 1 would lie past the end, so the range is made empty
    // instead.
    const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
    auto parsed = ParseFlags({kHelpFlag, kVersionFlag}, rest);
    if (!parsed) {
      out() << "Incorrect Usage.\n\n" << appHelp() << std::flush;
      return errors::Fail(parsed.error());
    }
    if (auto normalized = NormalizeFlags(*parsed); !normalized) {
      out() << terminal::Printable(normalized.error().Text()) << '\n' << appHelp() << std::flush;
      return errors::Fail(normalized.error());
    }
    // The values follow the order of the flags given to ParseFlags: 0 is help, 1 is version. Help
    // wins when both are on.
    if (parsed->values[0].on) {
      out() << appHelp() << std::flush;
      return 0;
    }
    if (parsed->values[1].on) {
      out() << app_.name << " version " << app_.version << '\n' << std::flush;
      return 0;
    }
    if (!parsed->args.empty()) {
      if (const Command* command = findCommand(all_, parsed->args.front())) return runCommand(*command, parsed->args);
    }
    // Reached with no word, which shows the application's help, or with an unknown word, which
    // showHelp reports with status 3.
    return showHelp(parsed->args);
  }

 private:
  std::ostream& out() { return *app_.out; }

  std::string appHelp() { return AppHelp(app_); }

  // args starts with the command word.
  errors::Result<int> runCommand(const Command& command, const std::vector<std::string>& args) {
    std::vector<Flag> flags = command.flags;
    // Added last so that values.back() below is the help switch, whatever options the command has.
    flags.push_back(kHelpFlag);
    const std::vector<std::string> tail(args.begin() + 1, args.end());
    auto parsed = ParseFlags(flags, reorder(tail));
    if (!parsed) {
      out() << "Incorrect Usage.\n\n" << CommandHelp(app_, command) << std::flush;
      return errors::Fail(parsed.error());
    }
    if (auto normalized = NormalizeFlags(*parsed); !normalized) {
      out() << terminal::Printable(normalized.error().Text()) << "\n\n" << CommandHelp(app_, command) << std::flush;
      return errors::Fail(normalized.error());
    }
    if (parsed->values.back().on) {
      out() << CommandHelp(app_, command) << std::flush;
      return 0;
    }
    // The comparison is by address, so command must be an element of all_ and not a copy.
    if (&command == &all_.back()) return showHelp(parsed->args);  // the help command
    if (!command.action) {
      *app_.err << "Command " << command.name << " has no action\n" << std::flush;
      // The message is already written, so a status is returned rather than an error for the
      // caller to report.
      return 1;
    }

    // parsed is moved from here, so its uses come before this line.
    Context context(app_, command, std::move(*parsed));
    auto status = command.action(context);
    // The command's output is flushed before its error text is written to the other stream.
    out() << std::flush;
    if (status) return 0;
    const errors::Error& error = status.error();
    // The text may quote the API: its control characters are shown escaped.
    if (!error.Text().empty()) *app_.err << terminal::Printable(error.Text()) << '\n' << std::flush;
    // The detail is looked up even when the text is empty, so an action can end with its own
    // status and print nothing more.
    const ExitStatus* exit = error.As<ExitStatus>();
    return exit ? exit->code : 1;
  }

  // Only the first word is looked up; further words are ignored.
  errors::Result<int> showHelp(const std::vector<std::string>& args) {
    if (args.empty()) {
      out() << appHelp() << std::flush;
      return 0;
    }
    if (const Command* command = findCommand(all_, args.front())) {
      out() << CommandHelp(app_, *command) << std::flush;
      return 0;
    }
    *app_.err << "No help topic for '" << terminal::Printable(args.front()) << "'\n" << std::flush;
    return 3;
  }

  // A reference, so the App must outlive the Runner; Run creates one for a single call.
  const App& app_;
  std::vector<Command> all_;
};

}  // namespace

bool Command::HasName(std::string_view word) const {
  return word == name || std::find(aliases.begin(), aliases.end(), word) != aliases.end();
}

// Trailing slashes are dropped first: "/usr/bin/tool/" gives "tool". An empty path gives "." and a
// path of slashes alone gives "/".
std::string HelpNameOf(std::string_view programPath) {
  while (programPath.size() > 1 && programPath.back() == '/') programPath.remove_suffix(1);
  if (programPath.empty()) return ".";
  if (programPath == "/") return "/";
  const std::size_t slash = programPath.find_last_of('/');
  return std::string(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
}

errors::Result<int> Run(const App& app, const std::vector<std::string>& args) { return Runner(app).run(args); }

std::string AppHelp(const App& app) {
  std::string text = "NAME:\n   " + app.name + " - " + app.usage + "\n\n";
  text += "USAGE:\n   " + app.helpName + " [global options] command [command options] [arguments...]\n   \n";
  text += "VERSION:\n   " + app.version + "\n   \n";
  text += "COMMANDS:\n";
  std::vector<Command> all = app.commands;
  // The same help command that Runner adds, so the page lists it too.
  all.push_back(helpCommand());
  for (const Command& command : all) {
    std::string names = command.name;
    for (const auto& alias : command.aliases) names += ", " + alias;
    // The tab separates the names from the usage text for AlignColumns.
    text += "     " + names + "\t" + command.usage + "\n";
  }
  text += "\nGLOBAL OPTIONS:\n";
  for (const Flag& flag : {kHelpFlag, kVersionFlag}) text += "   " + FlagLine(flag) + "\n";
  text += "   \n";
  return AlignColumns(text);
}

// Lists only the command's own options. The help switch that runCommand adds is not among them, so
// a command without options has no OPTIONS section though it accepts that switch.
std::string CommandHelp(const App& app, const Command& command) {
  const std::string helpName = app.helpName + " " + command.name;
  std::string text = "NAME:\n   " + helpName + " - " + command.usage + "\n\n";
  text += "USAGE:\n   " + helpName + (command.flags.empty() ? "" : " [command options]") + " " +
          (command.argsUsage.empty() ? "[arguments...]" : command.argsUsage) + "\n";
  if (!command.flags.empty()) {
    text += "\nOPTIONS:\n";
    for (const Flag& flag : command.flags) text += "   " + FlagLine(flag) + "\n";
    text += "   \n";
  }
  return AlignColumns(text);
}

}  // namespace sdk::cli
