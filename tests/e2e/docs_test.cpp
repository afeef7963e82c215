// The manual page's examples and the completion's value lists, run against the emulator's
// built-in account: every example works as printed, and every value that completion
// offers is one that its command accepts.
#include <algorithm>

#include "docgen.h"
#include "e2e/support/commands.h"
#include "paths.h"
#include "plugin/metadata/metadata.h"

namespace e2e {
namespace {

// Holds the documentation and the commands to each other. The examples of docgen and the value
// lists of the metadata catalogue are run as real commands over both transports, and the README
// text is compared with the same catalogue. DocsTest gives each test an emulator with the built-in
// account. The Refusal table ties every value list to a command line and to the message for a bad
// value, so a list added to the catalogue needs a row there.
class DocsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartEmulator(BuiltInSeed());
  }
};

TEST_P(DocsTest, EveryManualPageExampleWorksAsPrinted) {
  for (const docgen::Example& example : docgen::EXAMPLES()) {
    // Examples may change the account, so each starts from the same state and none depends on
    // those before it.
    emulator_->Reset();
    // Commands that ask first are answered yes.
    const Output result = Nimbrel(example.args, "y\n");
    EXPECT_EQ(result.status, 0) << docgen::CommandLine(example) << "\n" << result.out << result.err;
    // The status alone is not enough: some usage errors print FAILED and still end with 0.
    EXPECT_EQ(result.out.find("FAILED"), std::string::npos) << docgen::CommandLine(example) << "\n" << result.out;
    EXPECT_EQ(result.err, "") << docgen::CommandLine(example);
    EXPECT_FALSE(result.out.empty()) << docgen::CommandLine(example);
  }
}

TEST_P(DocsTest, TheFilterExampleOfImageListFindsTheImage) {
  const Output result = Nimbrel({"image-list", "--public", "--name", "*= CentOS"});
  EXPECT_NE(result.out.find("CentOS 7 Base"), std::string::npos) << result.out;
  // Shows that the filter was applied, as an unfiltered list could contain the image as well.
  EXPECT_EQ(result.out.find("Ubuntu"), std::string::npos) << result.out;
}

// The message each command gives for a value outside its list.
struct Refusal {
  // Together with option this is the key by which a row is matched to a list of the catalogue.
  const char* command;
  // Written without the leading dashes, which are added when the command line is built.
  const char* option;
  std::vector<std::string> args;  // the command line without the option
  // A part of the message is enough, as it is searched for in both output streams joined together.
  const char* refusal;
};

TEST_P(DocsTest, EveryValueThatCompletionOffersIsAccepted) {
  const std::vector<std::string> order = {"vs-create", "-H", "web09", "-D", "example.com",   "-c",    "2", "-m",
                                          "4096",      "-d", "dal10", "-o", "UBUNTU_LATEST", "--test"};
  const std::vector<Refusal> refusals = {
      {"vs-list", "sortby", {"vs-list"}, "is not supported"},
      {"vs-list", "columns", {"vs-list"}, "is not supported"},
      {"vs-create", "billing", order, "billing rate must be"},
      {"vs-edit", "public-speed", {"vs-edit", "100000001"}, "speed must be in"},
      {"vs-edit", "private-speed", {"vs-edit", "100000001"}, "speed must be in"},
      {"image-list", "output", {"image-list"}, "is not supported"},
      {"vs-options", "output", {"vs-options"}, "is not supported"},
      {"vs-credentials", "output", {"vs-credentials", "100000001"}, "is not supported"},
      {"vs-detail", "output", {"vs-detail", "100000001"}, "is not supported"},
      {"vs-list", "output", {"vs-list"}, "is not supported"},
      // The commands that change something, on lines that end before they do (no answer to
      // the question, a usage message) or change nothing.
      {"config", "output", {"config", "--list"}, "is not supported"},
      {"vs-cancel", "output", {"vs-cancel", "100000064"}, "is not supported"},
      {"vs-capture", "output", {"vs-capture", "100000001"}, "is not supported"},
      {"vs-create", "output", {"vs-create", "-H", "web09"}, "is not supported"},
      {"vs-dns-sync", "output", {"vs-dns-sync", "100000001"}, "is not supported"},
      {"vs-edit", "output", {"vs-edit", "100000001"}, "is not supported"},
      {"vs-pause", "output", {"vs-pause", "100000001"}, "is not supported"},
      {"vs-power-off", "output", {"vs-power-off", "100000001"}, "is not supported"},
      {"vs-power-on", "output", {"vs-power-on", "100000057"}, "is not supported"},
      {"vs-ready", "output", {"vs-ready", "100000001"}, "is not supported"},
      {"vs-reboot", "output", {"vs-reboot", "100000001"}, "is not supported"},
      {"vs-reload", "output", {"vs-reload", "100000001"}, "is not supported"},
      {"vs-rescue", "output", {"vs-rescue", "100000001"}, "is not supported"},
      {"vs-resume", "output", {"vs-resume", "100000078"}, "is not supported"},
      {"vs-upgrade", "output", {"vs-upgrade", "100000001"}, "is not supported"},
  };
  std::size_t lists = 0;
  for (const auto& entry : plugin::metadata::BuildCatalogue().CLI_COMMANDS) {
    for (const auto& choices : entry.choices) {
      ++lists;
      const auto refusal = std::ranges::find_if(
          refusals, [&](const Refusal& r) { return r.command == entry.name && r.option == choices.option; });
      // Stops here for a list without a row, because the code below dereferences the iterator.
      ASSERT_NE(refusal, refusals.end()) << entry.name << " --" << choices.option;
      auto wrong = refusal->args;
      wrong.insert(wrong.end(), {"--" + choices.option, "999999"});
      // This run with a bad value proves that the refusal text is the one the command really
      // gives. Without it a misspelt text in the table would let all the checks below pass. The
      // value 999999 must therefore stay out of every list.
      const Output rejected = Nimbrel(wrong);
      EXPECT_NE((rejected.out + rejected.err).find(refusal->refusal), std::string::npos)
          << rejected.out << rejected.err;
      for (const std::string& value : choices.values) {
        auto args = refusal->args;
        args.insert(args.end(), {"--" + choices.option, value});
        const Output result = Nimbrel(args);
        // Only the refusal must be missing. The status is not checked, since several of these
        // lines end at a question or a usage message.
        EXPECT_EQ((result.out + result.err).find(refusal->refusal), std::string::npos)
            << entry.name << " --" << choices.option << " " << value << "\n"
            << result.out << result.err;
      }
    }
  }
  // A list without a row has already stopped the test above, so a difference here points to a row
  // whose list is gone or to a repeated row.
  EXPECT_EQ(lists, refusals.size()) << "a list of values without its refusal in this test";
}

INSTANTIATE_TEST_SUITE_P(Over, DocsTest, BothTransports(), TransportName);

// The README names the values of vs-list's --sortby and --columns as the catalogue holds them,
// the lists that the completion offers too.
TEST(Readme, NamesTheValuesOfTheCatalogue) {
  std::string readme = ReadText(std::filesystem::path(paths::kSourceDir) / "README.md");
  // The README wraps its lines, so a sentence may be broken anywhere; with spaces for line ends it
  // can be found as one string.
  std::ranges::replace(readme, '\n', ' ');
  int checked = 0;
  const plugin::metadata::Catalogue catalogue = plugin::metadata::BuildCatalogue();
  const auto list = std::ranges::find(catalogue.CLI_COMMANDS, "vs-list", &plugin::metadata::Entry::name);
  ASSERT_NE(list, catalogue.CLI_COMMANDS.end());
  for (const auto& choices : list->choices) {
    if (choices.option != "sortby" && choices.option != "columns") continue;
    std::string listed;
    // Joins the values with single spaces in catalogue order, so the README must keep that order:
    // values a and b are looked for as `a b`.
    for (const std::string& value : choices.values) listed += (listed.empty() ? "" : " ") + value;
    EXPECT_NE(readme.find("`--" + choices.option + "` takes one of `" + listed + "`"), std::string::npos)
        << "README.md should say: `--" << choices.option << "` takes one of `" << listed << "`";
    ++checked;
  }
  // If an option were renamed, the loop would skip it and check nothing; the count makes that a
  // failure.
  EXPECT_EQ(checked, 2) << "vs-list's --sortby and --columns";
}

}  // namespace
}  // namespace e2e
