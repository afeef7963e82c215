// The command-line library: option syntax, argument reordering, the two-forms
// rule, help pages byte for byte, messages and exit statuses.
#include <gtest/gtest.h>

#include <sstream>

#include "sdk/cli/app.h"
#include "sdk/cli/context.h"
#include "sdk/cli/tabwriter.h"

namespace sdk::cli {
namespace {

using Kind = FlagKind;

// What an action saw, captured for the checks.
struct Seen {
  bool ran = false;
  std::vector<std::string> args;
  // The two names of one option, read separately to show that either gives the same value.
  std::int64_t cpu = 0, c = 0;
  bool force = false, passwords = false, price = false;
  // Kept for each name, because IsSet can differ between the names of one option where the values
  // do not.
  bool setCpu = false, setC = false, setF = false, setForce = false, setK = false, setKey = false;
  std::string name;
  std::vector<std::string> tags;
  std::vector<std::int64_t> keys, k;
  std::string word;
};

// Runs a small app in memory: its output lands in out_ and err_, the vs action copies what it was
// given into seen_, and result_ is what that action returns. All of this lasts for a whole test,
// so a test with several runs has to clear whatever an earlier run could have left.
class CliTest : public ::testing::Test {
 protected:
  CliTest() {
    // The app keeps the addresses of out_ and err_, which are declared before app_ and so outlive
    // it.
    app_ = App{"nimbrel", "Manage things", "0.1.0", "nimbrel", {}, &out_, &err_};
    // The vs command has at least one option of each kind used here, with both one-name and
    // two-name options among them.
    Command vs{"vs",
               {},
               "corvane nb vs [OPTIONS]",
               {},
               {{"c,cpu", Kind::Integer, "Number of CPU cores"},
                {"name", Kind::Text, "Name"},
                {"tag", Kind::TextList, "Tags"},
                {"k,key", Kind::IntegerList, "Keys"},
                {"passwords", Kind::Switch, "Show passwords"},
                {"price", Kind::Switch, "Show prices"},
                {"f,force", Kind::Switch, "Force"}},
               [this](Context& context) {
                 // The action overwrites every field of seen_. A run that never gets here leaves
                 // the old values, so a test that expects no action must reset seen_ first.
                 seen_.ran = true;
                 seen_.args = context.Args();
                 seen_.cpu = context.Int("cpu");
                 seen_.c = context.Int("c");
                 seen_.force = context.Bool("force");
                 seen_.passwords = context.Bool("passwords");
                 seen_.price = context.Bool("price");
                 seen_.setCpu = context.IsSet("cpu");
                 seen_.setC = context.IsSet("c");
                 seen_.setF = context.IsSet("f");
                 seen_.setForce = context.IsSet("force");
                 seen_.setK = context.IsSet("k");
                 seen_.setKey = context.IsSet("key");
                 seen_.name = context.String("name");
                 seen_.tags = context.StringSlice("tag");
                 seen_.keys = context.IntSlice("key");
                 seen_.k = context.IntSlice("k");
                 seen_.word = context.Command();
                 // Success unless a test has put an error into result_ before the run.
                 return result_;
               }};
    Command bare{"bare", {}, "corvane nb bare", {}, {}, [](Context&) { return errors::Status{}; }};
    // The order matters: help pages list the commands in it, and a test below reaches bare as
    // commands[1].
    app_.commands = {vs, bare};
  }

  // Puts the program's name in front, as in argv, so the tests write only what follows it. The
  // result holds an exit status once the command line was understood, even if the command failed,
  // and an error when parsing failed.
  errors::Result<int> run(std::vector<std::string> args) {
    args.insert(args.begin(), "nb");
    return sdk::cli::Run(app_, args);
  }

  // The expected page for checks that only ask which page was printed; HelpPagesByteForByte holds
  // the text itself to literals.
  std::string commandHelp(std::string_view word) {
    for (const auto& command : app_.commands) {
      if (command.name == word) return CommandHelp(app_, command);
    }
    return {};
  }

  std::ostringstream out_, err_;
  App app_;
  Seen seen_;
  errors::Status result_;
};

TEST_F(CliTest, OptionForms) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> positional;
    // Expected under both names, cpu and c.
    std::int64_t cpu;
    bool passwords;
    bool price = false;
  };
  // Arguments before the first option are moved behind the options, so "12345 --passwords" parses
  // as "--passwords 12345". Parsing then stops at the first argument: in "--price 12345
  // --passwords" the last word stays an argument. In "a --passwords -- --price" the moved "a"
  // stops it before "--" is reached, which is why "--" is kept there but dropped when it comes
  // first. Integers follow C prefixes: 0x1F is 31 and 017 is octal 15.
  const Case cases[] = {
      {{"vs", "12345", "--passwords"}, {"12345"}, 0, true},
      {{"vs", "--passwords", "12345"}, {"12345"}, 0, true},
      // an argument between two options ends option parsing
      {{"vs", "--price", "12345", "--passwords"}, {"12345", "--passwords"}, 0, false, true},
      {{"vs", "--cpu=4"}, {}, 4, false},
      {{"vs", "--cpu", "4"}, {}, 4, false},
      {{"vs", "-c", "4"}, {}, 4, false},
      {{"vs", "-cpu", "4"}, {}, 4, false},
      {{"vs", "--c=4"}, {}, 4, false},
      {{"vs", "-c", "0x1F"}, {}, 31, false},
      {{"vs", "-c", "017"}, {}, 15, false},
      {{"vs", "-c", "-5"}, {}, -5, false},
      {{"vs", "-c", "0"}, {}, 0, false},
      {{"vs", "--passwords=false"}, {}, 0, false},
      {{"vs", "--passwords=T"}, {}, 0, true},
      // "--" ends the options; what stood before the first option follows them
      {{"vs", "a", "--passwords", "--", "--price"}, {"a", "--", "--price"}, 0, true},
      {{"vs", "--", "--passwords"}, {"--passwords"}, 0, false},
      {{"vs", "-", "--passwords"}, {"-"}, 0, true},
      {{"vs", "x", "y"}, {"x", "y"}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Without this, ran would still be true from the row before and hide a run that never reached
    // the action.
    seen_ = {};
    auto status = run(c.args);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(seen_.ran);
    EXPECT_EQ(seen_.args, c.positional);
    EXPECT_EQ(seen_.cpu, c.cpu);
    EXPECT_EQ(seen_.c, c.cpu);
    EXPECT_EQ(seen_.passwords, c.passwords);
    EXPECT_EQ(seen_.price, c.price);
    EXPECT_EQ(seen_.word, "vs");
  }
  // The streams are not cleared between rows, so one check here covers them all.
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "");
}

// Giving a scalar or a switch by one name makes IsSet true for both. A list has its values under
// both names, but IsSet holds only for the name that was typed, so code asking whether a list was
// given must ask for each name.
TEST_F(CliTest, BothNamesCountAsGivenForScalarsButNotForLists) {
  ASSERT_TRUE(run({"vs", "-f", "--cpu", "2", "123"}));
  EXPECT_TRUE(seen_.setF && seen_.setForce && seen_.force);
  EXPECT_TRUE(seen_.setCpu && seen_.setC);
  EXPECT_EQ(seen_.args, std::vector<std::string>{"123"});

  ASSERT_TRUE(run({"vs", "-k", "1", "-k", "2", "--tag", "a", "--tag", "b", "--name", "-x"}));
  EXPECT_EQ(seen_.keys, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(seen_.k, (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(seen_.setK);
  EXPECT_FALSE(seen_.setKey);
  EXPECT_EQ(seen_.tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(seen_.name, "-x");  // a value is taken unchanged, even with a dash

  // The same app runs a third time: nothing parsed earlier may carry over into a new run.
  ASSERT_TRUE(run({"vs"}));
  EXPECT_FALSE(seen_.setCpu || seen_.setF || seen_.setK);
  EXPECT_EQ(seen_.name, "");
  EXPECT_TRUE(seen_.tags.empty());
}

TEST_F(CliTest, ParseFailuresPrintUsageAndHelpAndReturnTheError) {
  // Some values fail only by a detail: 08 is octal because of its leading 0, and 8 is no octal
  // digit; 9223372036854775808 is one more than INT64_MAX; and 0x10 is refused because list
  // integers are decimal, although -c accepts 0x1F.
  const std::vector<std::vector<std::string>> cases = {
      {"vs", "--cpu", "x"},
      {"vs", "--cpu"},
      {"vs", "--bogus"},
      {"vs", "---cpu", "1"},
      {"vs", "-=1"},
      {"vs", "--tag"},
      {"vs", "-k", "0x10"},
      {"vs", "-k", "010x"},
      {"vs", "--force=maybe"},
      {"vs", "-c", "08"},
      {"vs", "-c", "9223372036854775808"},
      {"vs", "-c", ""},
      {"vs", "x", "--cpu"},  // reordered: the option comes first and lacks its value
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    // The comparison below is with the whole output, so the page of the row before has to go.
    out_.str("");
    seen_ = {};
    auto status = run(args);
    EXPECT_FALSE(status.has_value());
    EXPECT_FALSE(seen_.ran);
    EXPECT_EQ(out_.str(), "Incorrect Usage.\n\n" + commandHelp("vs"));
  }
  // Usage errors are printed to standard output only; the error itself goes back to the caller.
  EXPECT_EQ(err_.str(), "");
}

// The lowest value has a magnitude one above INT64_MAX, so its sign must count before the range is
// checked. The sign also stands before a 0x prefix, and a list integer may carry a plus.
TEST_F(CliTest, IntegerLimitsAndListDecimals) {
  ASSERT_TRUE(run({"vs", "-c", "9223372036854775807", "-k", "-9223372036854775808", "-k", "+7"}));
  EXPECT_EQ(seen_.cpu, INT64_MAX);
  EXPECT_EQ(seen_.keys, (std::vector<std::int64_t>{INT64_MIN, 7}));
  ASSERT_TRUE(run({"vs", "-c", "-0x8000000000000000"}));
  EXPECT_EQ(seen_.cpu, INT64_MIN);
}

TEST_F(CliTest, TwoFormsOfOneOption) {
  // Equal values do not help: using both names is refused before the action runs.
  auto status = run({"vs", "-c", "4", "--cpu", "4"});
  ASSERT_FALSE(status.has_value());
  EXPECT_FALSE(seen_.ran);
  // The names do not follow the command line: -c was typed first here, and --key first in the next
  // case, yet the long name leads in both messages.
  EXPECT_EQ(out_.str(), "Cannot use two forms of the same flag: cpu c\n\n" + commandHelp("vs"));

  out_.str("");
  EXPECT_FALSE(run({"vs", "--key", "1", "-k", "2"}).has_value());
  EXPECT_EQ(out_.str(), "Cannot use two forms of the same flag: key k\n\n" + commandHelp("vs"));

  out_.str("");
  EXPECT_FALSE(run({"-h", "--help"}).has_value());
  // One line break comes before the app's page, where a command's page has two.
  EXPECT_EQ(out_.str(), "Cannot use two forms of the same flag: h help\n" + AppHelp(app_));
}

TEST_F(CliTest, GlobalSwitchesAndHelpTopics) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  // Global switches before the command word win over the command, and help wins over version. An
  // unknown command is reported before its options are looked at, so "nosuch --cpu" gives the
  // missing topic and status 3, not a usage error. In the last row "--" only ends the global
  // options, and vs still runs.
  const Case cases[] = {
      {{}, AppHelp(app_), "", 0},
      {{"--help"}, AppHelp(app_), "", 0},
      {{"-h", "vs"}, AppHelp(app_), "", 0},
      {{"help"}, AppHelp(app_), "", 0},
      {{"--version"}, "nimbrel version 0.1.0\n", "", 0},
      {{"-v", "vs"}, "nimbrel version 0.1.0\n", "", 0},
      {{"--help", "--version"}, AppHelp(app_), "", 0},
      {{"help", "vs"}, commandHelp("vs"), "", 0},
      {{"h", "vs"}, commandHelp("vs"), "", 0},
      {{"vs", "--help"}, commandHelp("vs"), "", 0},
      {{"vs", "12", "-h"}, commandHelp("vs"), "", 0},
      {{"help", "nosuch"}, "", "No help topic for 'nosuch'\n", 3},
      {{"nosuch", "--cpu"}, "", "No help topic for 'nosuch'\n", 3},
      {{"--", "vs", "x"}, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    out_.str("");
    err_.str("");
    auto status = run(c.args);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, c.status);
    EXPECT_EQ(out_.str(), c.out);
    EXPECT_EQ(err_.str(), c.err);
  }
  // The last row above prints nothing, so out_ is empty here without being cleared; a printing row
  // added at the end would break the next check.
  EXPECT_FALSE(run({"--bogus"}).has_value());
  EXPECT_EQ(out_.str(), "Incorrect Usage.\n\n" + AppHelp(app_));
}

TEST_F(CliTest, CommandErrorsGoToStandardErrorWithStatus) {
  result_ = errors::Fail("Virtual server 5 not found.");
  // A failed command still yields a status, 1 by default, and its message with a line break goes
  // to standard error.
  EXPECT_EQ(run({"vs"}), 1);
  EXPECT_EQ(err_.str(), "Virtual server 5 not found.\n");

  err_.str("");
  // An empty message prints nothing, not even the line break, but the status is still 1.
  result_ = errors::Fail("");
  EXPECT_EQ(run({"vs"}), 1);
  EXPECT_EQ(err_.str(), "");

  // An ExitStatus attached to the error replaces the default status, and the message is printed as
  // before.
  result_ = std::unexpected(errors::Error::WithDetail("gone", ExitStatus{4}));
  EXPECT_EQ(run({"vs"}), 4);
  EXPECT_EQ(err_.str(), "gone\n");
}

TEST_F(CliTest, HelpPagesByteForByte) {
  // Added for its help page only and never run, so it needs no action.
  app_.commands.push_back(
      {"reload",
       {},
       "corvane nb reload [OPTIONS] IDENTIFIER",
       {},
       {{"i,postinstall", Kind::Text, "Post-install script to download"},
        {"image", Kind::Integer, "Image ID. The default is to use the current OS.\nSee: 'image-list' for reference"},
        {"k,key", Kind::IntegerList, "SSH keys"},
        {"f,force", Kind::Switch, "Force"}},
       nullptr});
  // A column is as wide as its longest cell plus two: "help, h" has 7 characters, so each
  // description starts 9 after the start of the name. The lines holding only three blanks are part
  // of the page.
  EXPECT_EQ(AppHelp(app_),
            "NAME:\n"
            "   nimbrel - Manage things\n"
            "\n"
            "USAGE:\n"
            "   nimbrel [global options] command [command options] [arguments...]\n"
            "   \n"
            "VERSION:\n"
            "   0.1.0\n"
            "   \n"
            "COMMANDS:\n"
            "     vs       corvane nb vs [OPTIONS]\n"
            "     bare     corvane nb bare\n"
            "     reload   corvane nb reload [OPTIONS] IDENTIFIER\n"
            "     help, h  Shows a list of commands or help for one command\n"
            "\n"
            "GLOBAL OPTIONS:\n"
            "   --help, -h     show help\n"
            "   --version, -v  print the version\n"
            "   \n");
  // Only the integer option shows a default, and switches have no "value" after their names.
  EXPECT_EQ(commandHelp("vs"),
            "NAME:\n"
            "   nimbrel vs - corvane nb vs [OPTIONS]\n"
            "\n"
            "USAGE:\n"
            "   nimbrel vs [command options] [arguments...]\n"
            "\n"
            "OPTIONS:\n"
            "   -c value, --cpu value  Number of CPU cores (default: 0)\n"
            "   --name value           Name\n"
            "   --tag value            Tags\n"
            "   -k value, --key value  Keys\n"
            "   --passwords            Show passwords\n"
            "   --price                Show prices\n"
            "   -f, --force            Force\n"
            "   \n");
  // The line break inside a help text ends the column block.
  EXPECT_EQ(commandHelp("reload"),
            "NAME:\n"
            "   nimbrel reload - corvane nb reload [OPTIONS] IDENTIFIER\n"
            "\n"
            "USAGE:\n"
            "   nimbrel reload [command options] [arguments...]\n"
            "\n"
            "OPTIONS:\n"
            "   -i value, --postinstall value  Post-install script to download\n"
            "   --image value                  Image ID. The default is to use the current OS.\n"
            "See: 'image-list' for reference (default: 0)\n"
            "   -k value, --key value  SSH keys\n"
            "   -f, --force            Force\n"
            "   \n");
  // Without options the page drops both the OPTIONS part and "[command options]".
  EXPECT_EQ(commandHelp("bare"),
            "NAME:\n"
            "   nimbrel bare - corvane nb bare\n"
            "\n"
            "USAGE:\n"
            "   nimbrel bare [arguments...]\n");
  out_.str("");
  EXPECT_EQ(run({"help", "help"}), 0);
  EXPECT_EQ(out_.str(),
            "NAME:\n"
            "   nimbrel help - Shows a list of commands or help for one command\n"
            "\n"
            "USAGE:\n"
            "   nimbrel help [command]\n");
}

TEST_F(CliTest, ContextOffersTheCommandHelp) {
  std::string help;
  // Replaces the action of bare, the second command the fixture adds. CommandHelp returns the page
  // as text, while ShowCommandHelp writes it to the app's output.
  app_.commands[1].action = [&](Context& context) {
    help = context.CommandHelp();
    context.ShowCommandHelp();
    return errors::Status{};
  };
  EXPECT_EQ(run({"bare"}), 0);
  EXPECT_EQ(help, commandHelp("bare"));
  EXPECT_EQ(out_.str(), help);
}

TEST(AlignColumns, BehavesLikeATabWriterWithPaddingTwo) {
  struct Case {
    std::string in, out;
  };
  // Each tab ends a cell, and a column's cells are filled to its widest plus two: with "ccc" the
  // width is 5, so "a" gets four blanks. An empty cell still gets its two blanks, as the last row
  // shows.
  const Case cases[] = {
      {"a\tb\nccc\td\n", "a    b\nccc  d\n"},
      // a line without a tab ends the block
      {"a\tb\nx\nccc\td\n", "a  b\nx\nccc  d\n"},
      // the last cell of a line is not part of a column
      {"a\tbbbbbb\ncc\td", "a   bbbbbb\ncc  d"},
      // nested columns
      {"a\tb\tc\naa\tbbb\tc\nz\n", "a   b    c\naa  bbb  c\nz\n"},
      // UTF-8 characters count once
      {"\xc3\xa9\xc3\xa9\tx\nabc\ty\n", "\xc3\xa9\xc3\xa9   x\nabc  y\n"},
      {"", ""},
      {"\t\n", "  \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(AlignColumns(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(HelpNameOf, TakesTheFileName) {
  EXPECT_EQ(HelpNameOf("/usr/local/bin/nimbrel"), "nimbrel");
  EXPECT_EQ(HelpNameOf("nimbrel"), "nimbrel");
  // A slash at the end is ignored and does not leave an empty name; an empty path gives a dot.
  EXPECT_EQ(HelpNameOf("./bin/"), "bin");
  EXPECT_EQ(HelpNameOf(""), ".");
}

}  // namespace
}  // namespace sdk::cli
