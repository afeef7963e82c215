// corvane, the host stand-in: listing plug-in commands, refusing plug-ins that need a newer
// host, and running a command with its arguments and exit status passed through.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "e2e/support/emulator.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A plug-in written as a shell script: it answers the handshake with the given versions and,
// run with a command, prints each argument on its own line and ends with status 7.
std::string FakePlugin(const std::string& name, const std::string& ns, const std::string& minCli) {
  return "#!/bin/sh\n"
         "if [ \"$#\" -eq 1 ] && [ \"$1\" = SendMetadata ]; then\n"
         "  printf '%s' '{\"Name\":\"" +
         name +
         "\",\"Version\":{\"Major\":0,\"Minor\":2,\"Build\":1},"
         "\"MinCliVersion\":" +
         minCli + ",\"Namespaces\":[{\"Name\":\"" + ns + "\",\"Description\":\"" + name +
         " things\"}],\"Commands\":[{\"Namespace\":\"" + ns +
         "\",\"Name\":\"show\",\"Alias\":\"\","
         "\"Description\":\"Show \\u003cthings\\u003e\",\"Usage\":\"" +
         ns +
         " show\",\"Flags\":[]},"
         "{\"Namespace\":\"" +
         ns +
         "\",\"Name\":\"fail\",\"Alias\":\"\",\"Description\":\"Fail\",\"Usage\":\"\",\"Flags\":[]}]}'\n"
         "  exit 0\n"
         "fi\n"
         "for a in \"$@\"; do echo \"[$a]\"; done\n"
         "exit 7\n";
}

class Corvane : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("corvane-test-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  void Install(const std::string& file, const std::string& text, bool executable = true) {
    std::ofstream(folder / file) << text;
    fs::permissions(folder / file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }
  e2e::ProcessResult RunCorvane(std::vector<std::string> args) {
    args.insert(args.begin(), NB_CORVANE_BIN);
    return e2e::RunInheritingEnvironment(args, {"CORVANE_PLUGIN_PATH=" + folder.string()});
  }

  fs::path folder;
};

TEST_F(Corvane, ListsTheNamespacesAndCommandsOfEveryPlugin) {
  Install("alpha", FakePlugin("alpha", "al", R"({"Major":0,"Minor":4,"Build":3})"));
  Install("beta", FakePlugin("beta", "be", R"({"Major":1,"Minor":0,"Build":0})"));
  Install("notes.txt", "not a plug-in", false);
  const auto help = RunCorvane({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("corvane 1.0.0"));
  EXPECT_THAT(help.out, HasSubstr("al         alpha things (plug-in alpha 0.2.1)"));
  EXPECT_THAT(help.out, HasSubstr("be         beta things (plug-in beta 0.2.1)"));
  EXPECT_THAT(help.out, HasSubstr("al show   Show <things>"));
  EXPECT_EQ(RunCorvane({}).out, help.out);

  const auto one = RunCorvane({"be"});
  EXPECT_EQ(one.status, 0);
  EXPECT_THAT(one.out, HasSubstr("be show"));
  EXPECT_THAT(one.out, HasSubstr("be fail"));
  EXPECT_THAT(one.out, Not(HasSubstr("al show")));
}

TEST_F(Corvane, RefusesAPluginThatNeedsANewerHost) {
  Install("future", FakePlugin("future", "fu", R"({"Major":1,"Minor":0,"Build":1})"));
  Install("broken", "#!/bin/sh\necho '{not json'\n");
  const auto help = RunCorvane({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, Not(HasSubstr("fu show")));
  EXPECT_THAT(help.err, HasSubstr("plug-in future 0.2.1 needs corvane 1.0.1 or later (this is 1.0.0)"));
  EXPECT_THAT(help.err, HasSubstr("broken"));
  const auto run = RunCorvane({"fu", "show"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, HasSubstr("'fu' is not a namespace"));
}

TEST_F(Corvane, RunsTheCommandWithItsArgumentsAndPassesTheExitStatusThrough) {
  Install("alpha", FakePlugin("alpha", "al", R"({"Major":0,"Minor":4,"Build":3})"));
  const auto run = RunCorvane({"al", "show", "two words", "--flag", "", "*"});
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.out, "[show]\n[two words]\n[--flag]\n[]\n[*]\n");

  const auto unknown = RunCorvane({"al", "nope"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_THAT(unknown.err, HasSubstr("'nope' is not a command of namespace 'al'"));
}

TEST_F(Corvane, RunsThePluginWithTheTerminalStreamsOfCorvane) {
  Install(
      "reader",
      "#!/bin/sh\n"
      "if [ \"$1\" = SendMetadata ]; then printf '%s' "
      "'{\"Name\":\"reader\",\"Version\":{\"Major\":1,\"Minor\":0,\"Build\":0},"
      "\"MinCliVersion\":{\"Major\":0,\"Minor\":1,\"Build\":0},\"Namespaces\":[{\"Name\":\"rd\",\"Description\":\"\"}],"
      "\"Commands\":[{\"Namespace\":\"rd\",\"Name\":\"ask\",\"Alias\":\"\",\"Description\":\"\",\"Usage\":\"\","
      "\"Flags\":[]}]}'; exit 0; fi\n"
      "read answer; echo \"got $answer\"; echo oops >&2; exit 0\n");
  const auto run =
      e2e::RunInheritingEnvironment({NB_CORVANE_BIN, "rd", "ask"}, {"CORVANE_PLUGIN_PATH=" + folder.string()}, "yes\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "got yes\n");
  EXPECT_EQ(run.err, "oops\n");
}

TEST_F(Corvane, TellsItsOwnVersion) {
  for (const char* flag : {"--version", "-v"}) {
    const auto run = RunCorvane({flag});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "corvane version 1.0.0\n");
    EXPECT_EQ(run.err, "") << "the version needs no plug-in";
  }
}

TEST_F(Corvane, HelpAndVersionWordsReachThePlugin) {
  Install("alpha", FakePlugin("alpha", "al", R"({"Major":0,"Minor":4,"Build":3})"));
  const std::vector<std::vector<std::string>> lines = {{"help"}, {"help", "show"}, {"h", "show"}, {"--help"},
                                                       {"-h"},   {"--version"},    {"-v"}};
  for (const auto& words : lines) {
    std::vector<std::string> args{"al"};
    args.insert(args.end(), words.begin(), words.end());
    const auto run = RunCorvane(args);
    std::string echoed;
    for (const auto& word : words) echoed += "[" + word + "]\n";
    EXPECT_EQ(run.status, 7) << words[0];
    EXPECT_EQ(run.out, echoed);
  }
}

TEST_F(Corvane, SuggestsTheClosestNamesForAMistypedWord) {
  Install("alpha", FakePlugin("alpha", "al", R"({"Major":0,"Minor":4,"Build":3})"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"al", "shwo"}, "corvane: 'shwo' is not a command of namespace 'al'. See 'corvane al'.\nDid you mean 'show'?\n"},
      {{"al", "fial"}, "corvane: 'fial' is not a command of namespace 'al'. See 'corvane al'.\nDid you mean 'fail'?\n"},
      {{"al", "s"}, "corvane: 's' is not a command of namespace 'al'. See 'corvane al'.\nDid you mean 'show'?\n"},
      {{"al", "zzzzzzzz"}, "corvane: 'zzzzzzzz' is not a command of namespace 'al'. See 'corvane al'.\n"},
      {{"la", "show"}, "corvane: 'la' is not a namespace of any plug-in. See 'corvane help'.\nDid you mean 'al'?\n"},
  };
  for (const auto& c : cases) {
    const auto run = RunCorvane(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(Corvane, AnEmptyPluginFolderSaysWhereItLooked) {
  const std::string said = "corvane: no plug-in found in " + folder.string() +
                           ". Put the plug-in executables there, or set CORVANE_PLUGIN_PATH to the folder that holds "
                           "them.\n";
  const auto help = RunCorvane({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, said);
  const auto run = RunCorvane({"nb", "vs-list"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, said + "corvane: 'nb' is not a namespace of any plug-in. See 'corvane help'.\n");
}

}  // namespace
