// Standard output that cannot take what a command writes, as a shell makes it: a full disk
// (>/dev/full) and a closed output (>&-) fail the run with the reason on standard error, for
// tables, sentences and JSON documents alike, run directly and through the host; a reader
// that has gone (| head -n 1) ends the run quietly.
#include <gtest/gtest.h>

#include "e2e/support/commands.h"
#include "paths.h"

namespace {

using e2e::json;

class BrokenOutput : public e2e::CommandsTest {
 protected:
  void StartWithServers(int count) {
    json guests = json::array();
    for (int i = 0; i < count; ++i) guests.push_back(e2e::Guest(1000 + i, "web" + std::to_string(i)));
    json image = {{"id", 456}, {"name", "golden"}, {"globalIdentifier", "guid-456"}, {"accountId", 278444}};
    StartEmulator(e2e::SeedWith(
        {{"virtualGuests", guests}, {"privateImages", {image}}, {"createObjectOptions", json::object()}}));
  }

  // The command line run by bash, with "$@" standing for the program and its arguments.
  e2e::Output Shell(const std::string& script, const std::vector<std::string>& command, bool throughHost) {
    std::vector<std::string> args{"-c", script, "bash"};
    if (throughHost) {
      args.insert(args.end(), {paths::kCorvane, "nb"});
    } else {
      args.push_back(paths::kNimbrel);
    }
    args.insert(args.end(), command.begin(), command.end());
    return e2e::Run("/bin/bash", args, env_);
  }
};

TEST_P(BrokenOutput, AWriteThatFailsFailsTheRun) {
  StartWithServers(3);
  struct Case {
    std::string what;
    std::vector<std::string> command;
    std::vector<std::string> calls;  // REST form; empty: not compared
  };
  const Case commands[] = {
      {"a table", {"vs-list"}, {}},
      {"a table of one server", {"vs-detail", "1000"}, {}},
      {"a table of images", {"image-list"}, {}},
      {"a table of options", {"vs-options"}, {}},
      {"a sentence", {"vs-pause", "1001", "-f"}, {"GET Nimbrel_Virtual_Guest/1001/pause.json"}},
      {"a listing's JSON", {"vs-list", "--output", "json"}, {}},
      {"a server's JSON", {"vs-detail", "1000", "--output", "json"}, {}},
  };
  const std::pair<std::string, std::string> outputs[] = {
      {"exec \"$@\" >/dev/full", "could not write the output: No space left on device\n"},
      {"exec \"$@\" >&-", "could not write the output: standard output is closed\n"},
  };
  for (const bool throughHost : {false, true}) {
    for (const auto& [redirect, message] : outputs) {
      for (const auto& c : commands) {
        emulator_->ResetLog();
        const auto result = Shell(redirect, c.command, throughHost);
        const std::string what = c.what + ", " + redirect + (throughHost ? ", through the host" : "");
        EXPECT_EQ(result.err, message) << what;
        EXPECT_EQ(result.status, 1) << what;
        if (!c.calls.empty()) {
          EXPECT_EQ(ApiCalls(), Sent(c.calls)) << what;
        }
      }
    }
  }
}

TEST_P(BrokenOutput, TheHandshakeOnAFullDiskFails) {
  const auto result =
      e2e::Run("/bin/bash", {"-c", "exec \"$@\" >/dev/full", "bash", paths::kNimbrel, "SendMetadata"}, env_);
  EXPECT_EQ(result.err, "could not write the output: No space left on device\n");
  EXPECT_EQ(result.status, 1);
}

// More than a pipe holds, so that the command is still writing when the reader goes: it ends
// by the signal, or, when the signal is ignored, with the status it had; never with a message.
TEST_P(BrokenOutput, AReaderThatHasGoneEndsTheRunQuietly) {
  StartWithServers(2000);
  struct Case {
    std::vector<std::string> command;
    std::string firstLine;
  };
  const Case commands[] = {
      {{"vs-list"},
       "id     hostname   domain        cpu   memory   primary_ip   backend_ip   datacenter   action   \n"},
      {{"vs-list", "--output", "json"}, "[\n"},
  };
  // The signal's disposition as the command gets it: the default, or ignored (as the test
  // runner leaves it for the programs it starts).
  const std::pair<std::string, int> pipes[] = {
      {"set -o pipefail; env --default-signal=PIPE \"$@\" | head -n 1", 128 + SIGPIPE},
      {"set -o pipefail; env --ignore-signal=PIPE \"$@\" | head -n 1", 0},
  };
  for (const bool throughHost : {false, true}) {
    for (const auto& [script, status] : pipes) {
      for (const auto& c : commands) {
        const auto result = Shell(script, c.command, throughHost);
        const std::string what = c.command.back() + ", " + script + (throughHost ? ", through the host" : "");
        EXPECT_EQ(result.out, c.firstLine) << what;
        EXPECT_EQ(result.err, "") << what;
        EXPECT_EQ(result.status, status) << what;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Over, BrokenOutput, e2e::BothTransports(), e2e::TransportName);

}  // namespace
