// corvane, the host stand-in: listing plug-in commands, refusing plug-ins that need a newer
// host, and running a command with its arguments and exit status passed through.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "e2e/support/emulator.h"
#include "paths.h"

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

// Each test has a folder of its own with a copy of corvane in bin/, so that corvane's system
// plug-in folder (lib/corvane/plugins beside bin/) and the plug-in repository folder of its
// CORVANE_HOME are the test's own; the plug-ins of most tests are in CORVANE_PLUGIN_PATH.
class Corvane : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    folder = fs::temp_directory_path() / ("corvane-test-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder / "bin");
    fs::create_directories(folder / "plugins");
    fs::copy_file(paths::kCorvane, host());
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path host() const { return folder / "bin" / "corvane"; }

  // Puts the file straight into the folder that CORVANE_PLUGIN_PATH names. Pass false for
  // executable to plant a file that is no program.
  void Install(const std::string& file, const std::string& text, bool executable = true) {
    WriteFile(folder / "plugins" / file, text, executable);
  }
  static void WriteFile(const fs::path& path, const std::string& text, bool executable = true) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is written and closed at the end of this statement. A
    // script still open for writing could not be started.
    std::ofstream(path) << text;
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }
  // The variables are added to the inherited environment. With withPluginPath false the test
  // passes no CORVANE_PLUGIN_PATH, which leaves the folders under home and lib to supply the
  // plug-ins.
  e2e::ProcessResult RunCorvane(std::vector<std::string> args, bool withPluginPath = true) {
    args.insert(args.begin(), host().string());
    std::vector<std::string> env{"CORVANE_HOME=" + (folder / "home").string()};
    if (withPluginPath) env.push_back("CORVANE_PLUGIN_PATH=" + (folder / "plugins").string());
    return e2e::RunInheritingEnvironment(args, env);
  }

  fs::path folder;
};

TEST_F(Corvane, ListsTheNamespacesAndCommandsOfEveryPlugin) {
  Install("alpha", FakePlugin("alpha", "al", R"({"Major":0,"Minor":4,"Build":3})"));
  // Beta asks for exactly the version that corvane has, 1.0.0, which is the highest one it may ask
  // for.
  Install("beta", FakePlugin("beta", "be", R"({"Major":1,"Minor":0,"Build":0})"));
  Install("notes.txt", "not a plug-in", false);
  const auto help = RunCorvane({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("corvane 1.0.0"));
  EXPECT_THAT(help.out, HasSubstr("al         alpha things (plug-in alpha 0.2.1)"));
  EXPECT_THAT(help.out, HasSubstr("be         beta things (plug-in beta 0.2.1)"));
  EXPECT_THAT(help.out, HasSubstr("al show   Show <things>"));
  EXPECT_EQ(RunCorvane({}).out, help.out);

  // A namespace alone lists its own commands, without starting any of them: FakePlugin would have
  // ended with 7.
  const auto one = RunCorvane({"be"});
  EXPECT_EQ(one.status, 0);
  EXPECT_THAT(one.out, HasSubstr("be show"));
  EXPECT_THAT(one.out, HasSubstr("be fail"));
  EXPECT_THAT(one.out, Not(HasSubstr("al show")));
}

TEST_F(Corvane, RefusesAPluginThatNeedsANewerHost) {
  // Only the last part of the version differs, 1.0.1 against 1.0.0, so all three parts have to be
  // compared.
  Install("future", FakePlugin("future", "fu", R"({"Major":1,"Minor":0,"Build":1})"));
  // This plug-in answers the handshake with text that is not JSON. It costs a message on the error
  // stream, but help still succeeds.
  Install("broken", "#!/bin/sh\necho '{not json'\n");
  const auto help = RunCorvane({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, Not(HasSubstr("fu show")));
  EXPECT_THAT(help.err, HasSubstr("plug-in future 0.2.1 needs corvane 1.0.1 or later (this is 1.0.0)"));
  EXPECT_THAT(help.err, HasSubstr("broken"));
  // A refused plug-in leaves its namespace unknown. The empty output shows that the script was not
  // run for the command, since it echoes its arguments.
  const auto run = RunCorvane({"fu", "show"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, HasSubstr("'fu' is not a namespace"));
}

TEST_F(Corvane, RunsTheCommandWithItsArgumentsAndPassesTheExitStatusThrough) {
  Install("alpha", FakePlugin("alpha", "al", R"({"Major":0,"Minor":4,"Build":3})"));
  const auto run = RunCorvane({"al", "show", "two words", "--flag", "", "*"});
  EXPECT_EQ(run.status, 7);
  // The namespace is taken off and the command name stays as the first argument. The empty
  // argument and the bare asterisk arrive unchanged, so no shell splits or expands the line on the
  // way.
  EXPECT_EQ(run.out, "[show]\n[two words]\n[--flag]\n[]\n[*]\n");

  const auto unknown = RunCorvane({"al", "nope"});
  // Status 1 is corvane's own refusal; had the plug-in run, the status would be 7.
  EXPECT_EQ(unknown.status, 1);
  EXPECT_THAT(unknown.err, HasSubstr("'nope' is not a command of namespace 'al'"));
}

TEST_F(Corvane, RunsThePluginWithTheTerminalStreamsOfCorvane) {
  // This plug-in needs its own script because FakePlugin neither reads its input nor writes to the
  // error stream.
  Install(
      "reader",
      "#!/bin/sh\n"
      "if [ \"$1\" = SendMetadata ]; then printf '%s' "
      "'{\"Name\":\"reader\",\"Version\":{\"Major\":1,\"Minor\":0,\"Build\":0},"
      "\"MinCliVersion\":{\"Major\":0,\"Minor\":1,\"Build\":0},\"Namespaces\":[{\"Name\":\"rd\",\"Description\":\"\"}],"
      "\"Commands\":[{\"Namespace\":\"rd\",\"Name\":\"ask\",\"Alias\":\"\",\"Description\":\"\",\"Usage\":\"\","
      "\"Flags\":[]}]}'; exit 0; fi\n"
      "read answer; echo \"got $answer\"; echo oops >&2; exit 0\n");
  // RunCorvane takes no input text, so the process is started directly with the same two
  // variables.
  const auto run = e2e::RunInheritingEnvironment(
      {host().string(), "rd", "ask"},
      {"CORVANE_HOME=" + (folder / "home").string(), "CORVANE_PLUGIN_PATH=" + (folder / "plugins").string()}, "yes\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "got yes\n");
  EXPECT_EQ(run.err, "oops\n");
}

TEST_F(Corvane, TellsItsOwnVersion) {
  for (const char* flag : {"--version", "-v"}) {
    const auto run = RunCorvane({flag});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "corvane version 1.0.0\n");
    // No plug-in is installed here, and other commands then complain about the empty folders, so a
    // silent error stream shows that the version is answered without that search.
    EXPECT_EQ(run.err, "") << "the version needs no plug-in";
  }
}

TEST_F(Corvane, HelpAndVersionWordsReachThePlugin) {
  Install("alpha", FakePlugin("alpha", "al", R"({"Major":0,"Minor":4,"Build":3})"));
  // Corvane answers some of these words itself when they come first. After a namespace they belong
  // to the plug-in, although its metadata lists no such commands and other unknown words are
  // refused.
  const std::vector<std::vector<std::string>> lines = {{"help"}, {"help", "show"}, {"h", "show"}, {"--help"},
                                                       {"-h"},   {"--version"},    {"-v"}};
  for (const auto& words : lines) {
    std::vector<std::string> args{"al"};
    args.insert(args.end(), words.begin(), words.end());
    const auto run = RunCorvane(args);
    std::string echoed;
    // Rebuilds what the script prints: the words help and show give "[help]\n[show]\n".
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
  // The rows cover two swapped letters, a bare first letter and a misspelt namespace. The row of z
  // letters is close to nothing, so its message ends without a suggestion. The whole error text is
  // compared, so an extra suggestion fails too.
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
  // The folders are named in the order in which they are searched.
  const std::string said = "corvane: no plug-in found in " + (folder / "plugins").string() + ", " +
                           (folder / "home" / ".corvane" / "plugins").string() + ", " +
                           (folder / "lib" / "corvane" / "plugins").string() + ". Install one as " +
                           (folder / "home" / ".corvane" / "plugins").string() +
                           "/NAME/NAME, or set CORVANE_PLUGIN_PATH to a folder of plug-in executables.\n";
  const auto help = RunCorvane({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, said);
  const auto run = RunCorvane({"nb", "vs-list"});
  // Help counts as a success without plug-ins, but a command does not: it adds the message about
  // the namespace and ends with 1.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, said + "corvane: 'nb' is not a namespace of any plug-in. See 'corvane help'.\n");
}

// corvane starts only programs put in a plug-in folder for it: its own folder (installed,
// /usr/bin) holds programs that must never be started to ask whether they are plug-ins. Here the
// folder of corvane holds the plug-in itself and a stranger that records being started; the
// plug-in is found in each of the folders put aside for plug-ins, the stranger never runs.
TEST_F(Corvane, StartsOnlyTheProgramsOfItsPluginFolders) {
  const fs::path record = folder / "stranger-ran";
  // The stranger appends to the record on every start, whatever its arguments, so even a handshake
  // attempt leaves the file behind.
  const std::string stranger = "#!/bin/sh\necho \"$@\" >> " + record.string() + "\n";
  const std::string plugin = FakePlugin("alpha", "al", R"({"Major":0,"Minor":4,"Build":3})");
  WriteFile(folder / "bin" / "stranger", stranger);
  WriteFile(folder / "bin" / "alpha", plugin);
  // Three near misses: a file directly in the repository folder, where a plug-in sits in a folder
  // of its own name; a file whose name differs from its folder's; and a nested file in the system
  // folder, where plug-ins lie flat.
  WriteFile(folder / "home" / ".corvane" / "plugins" / "stranger.sh", stranger);
  WriteFile(folder / "home" / ".corvane" / "plugins" / "beta" / "helper", stranger);
  WriteFile(folder / "lib" / "corvane" / "plugins" / "notes" / "notes", stranger);

  const auto none = RunCorvane({"help"}, false);
  EXPECT_THAT(none.err, HasSubstr("no plug-in found"));
  EXPECT_THAT(none.out, Not(HasSubstr("al show")));

  const fs::path places[] = {folder / "home" / ".corvane" / "plugins" / "alpha" / "alpha",
                             folder / "lib" / "corvane" / "plugins" / "alpha"};
  for (const auto& place : places) {
    WriteFile(place, plugin);
    const auto help = RunCorvane({"help"}, false);
    EXPECT_EQ(help.err, "") << place;
    EXPECT_THAT(help.out, HasSubstr("al show   Show <things>")) << place;
    EXPECT_EQ(RunCorvane({"al", "show", "x"}, false).out, "[show]\n[x]\n") << place;
    // Without this the second round would still find the first copy, and would prove nothing about
    // its own folder.
    fs::remove(place);
  }
  EXPECT_FALSE(fs::exists(record)) << "a program that is not in a plug-in folder was started";
}

// The same plug-in in several folders: the first folder's wins (CORVANE_PLUGIN_PATH, then the
// plug-in repository folder, then the system folder), and it is listed once.
TEST_F(Corvane, APluginInSeveralFoldersIsTakenFromTheFirst) {
  const std::string first = FakePlugin("alpha", "al", R"({"Major":0,"Minor":4,"Build":3})");
  std::string second = first;
  // Changes only the last line of the script, as the handshake branch ends with "exit 0". The exit
  // status then tells which copy ran: 7 for the first, 8 for the second.
  second.replace(second.find("exit 7"), 6, "exit 8");
  WriteFile(folder / "home" / ".corvane" / "plugins" / "alpha" / "alpha", first);
  WriteFile(folder / "lib" / "corvane" / "plugins" / "alpha", second);
  const auto help = RunCorvane({"help"}, false);
  EXPECT_EQ(help.err, "");
  // Equal positions rule out a second listing. They would also be equal if the text were absent,
  // so the run below shows that the plug-in was found.
  EXPECT_EQ(help.out.find("al show"), help.out.rfind("al show")) << help.out;
  EXPECT_EQ(RunCorvane({"al", "show"}, false).status, 7);
}

}  // namespace
