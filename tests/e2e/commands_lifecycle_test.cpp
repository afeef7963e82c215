// The eight commands that change a server's state, end to end: the question
// and its answers, --force, the method each flag combination calls, the reload
// request, and the usage and API failures.
#include <gtest/gtest.h>

#include "e2e/support/commands.h"

namespace {

using e2e::json;

// Fixture shared by the tests below. gtest builds a new fixture object for each test and calls
// SetUp before its body, so each test starts from the same two servers and one image, while runs
// inside one test act on the same emulator and see what earlier runs changed.
class Lifecycle : public e2e::CommandsTest {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so the base preparation happens only because it is
    // called here, before the emulator is started.
    CommandsTest::SetUp();
    json running = e2e::Guest(123, "web1");
    json halted = e2e::Guest(124, "db1");
    // Server 124 starts halted so that the first power-on in the forced table changes something
    // and the second one does not.
    halted["powerState"] = {{"keyName", "HALTED"}, {"name", "Halted"}};
    // The id matches the --image 456 option that the reload test passes.
    json image = {{"id", 456}, {"name", "golden"}, {"globalIdentifier", "guid-456"}, {"accountId", 278444}};
    StartEmulator(e2e::SeedWith({{"virtualGuests", {running, halted}}, {"privateImages", {image}}}));
  }
};

// A confirmed command makes its API call; a declined one prints Aborted., exits with 0 and sends
// nothing.
TEST_P(Lifecycle, AskedQuestionsAreAnsweredOrAborted) {
  auto result = Nimbrel({"vs-pause", "123"}, "Y\n");
  EXPECT_EQ(result.out,
            "\nThis will pause the virtual server instance: 123. Continue?> "
            "Virtual server instance: 123 is paused.\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"GET Nimbrel_Virtual_Guest/123/pause.json"}));

  // Drops the confirmed pause from the log; otherwise the empty-list check at the end of this test
  // would find it.
  emulator_->ResetLog();
  // An empty line, an explicit no and input that ends without any line all count as a refusal.
  for (const char* answer : {"\n", "no\n", ""}) {
    result = Nimbrel({"vs-resume", "123"}, answer);
    EXPECT_EQ(result.out, "\nThis will resume the virtual server instance: 123. Continue?> Aborted.\n") << answer;
    EXPECT_EQ(result.status, 0);
  }
  result = Nimbrel({"vs-cancel", "123"}, "n\n");
  EXPECT_EQ(result.out,
            "\nThis will cancel the virtual server instance: 123 and cannot be undone. Continue?> Aborted.\n");
  // Covers all four declined runs, the three resumes and the cancel, since the log is not reset
  // between them.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

// Each command with --force: what it calls and what it reports, the
// emulator's state changes included (a false answer is not a failure).
TEST_P(Lifecycle, ForcedCommandsCallTheirMethod) {
  struct Case {
    std::vector<std::string> args;
    std::string call;
    std::string out;
  };
  // Order matters, because each row runs against the state left by the rows before it. Server 124
  // starts halted, so its first power-on succeeds and the repeat reports "is not power on"; the
  // hard power-off then stops it, so the soft one reports "is not power off". The cancel of 123
  // comes last because the other rows for 123 need that server.
  const Case cases[] = {
      {{"vs-power-on", "124", "-f"},
       "GET Nimbrel_Virtual_Guest/124/powerOn.json",
       "Virtual server instance: 124 is power on.\n"},
      {{"vs-power-on", "124", "-f"},
       "GET Nimbrel_Virtual_Guest/124/powerOn.json",
       "Virtual server instance: 124 is not power on.\n"},
      {{"vs-power-off", "124", "--hard", "-f"},
       "GET Nimbrel_Virtual_Guest/124/powerOff.json",
       "Virtual server instance: 124 is power off\n"},
      {{"vs-power-off", "124", "--soft", "--force"},
       "GET Nimbrel_Virtual_Guest/124/powerOffSoft.json",
       "Virtual server instance: 124 is not power off\n"},
      {{"vs-power-off", "123", "--soft", "--force"},
       "GET Nimbrel_Virtual_Guest/123/powerOffSoft.json",
       "Virtual server instance: 123 is power off\n"},
      {{"vs-power-on", "-f", "123"},
       "GET Nimbrel_Virtual_Guest/123/powerOn.json",
       "Virtual server instance: 123 is power on.\n"},
      {{"vs-reboot", "123", "-f"},
       "GET Nimbrel_Virtual_Guest/123/rebootDefault.json",
       "Virtual server instance: 123 is rebooted.\n"},
      {{"vs-reboot", "123", "--hard", "-f"},
       "GET Nimbrel_Virtual_Guest/123/rebootHard.json",
       "Virtual server instance: 123 is rebooted.\n"},
      {{"vs-reboot", "123", "--soft", "-f"},
       "GET Nimbrel_Virtual_Guest/123/rebootSoft.json",
       "Virtual server instance: 123 is rebooted.\n"},
      {{"vs-rescue", "123", "-f"},
       "GET Nimbrel_Virtual_Guest/123/executeRescueLayer.json",
       "Virtual server instance: 123 is rebooted.\n"},
      {{"vs-pause", "123", "-f"},
       "GET Nimbrel_Virtual_Guest/123/pause.json",
       "Virtual server instance: 123 is paused.\n"},
      {{"vs-pause", "123", "-f"},
       "GET Nimbrel_Virtual_Guest/123/pause.json",
       "Virtual server instance: 123 is not paused.\n"},
      {{"vs-resume", "123", "-f"},
       "GET Nimbrel_Virtual_Guest/123/resume.json",
       "Virtual server instance: 123 is resumed.\n"},
      {{"vs-cancel", "123", "-f"},
       "DELETE Nimbrel_Virtual_Guest/123.json",
       "Virtual server instance: 123 is cancelled.\n"},
  };
  for (const auto& c : cases) {
    // Clears the recorded calls but keeps the server states, so each row is checked against its
    // own single call while the state still carries over.
    emulator_->ResetLog();
    const auto result = Nimbrel(c.args);
    // The failure message reads args[1], so every row needs at least two arguments.
    EXPECT_EQ(result.out, c.out) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // Comparing the whole list also shows that no extra request, such as a lookup of the server,
    // goes out with the call.
    EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{c.call})) << c.args[0];
  }
}

// The request body is a parameters array: the FORCE token first, then an object holding only the
// options that were given.
TEST_P(Lifecycle, ReloadSendsTheTokenAndTheChosenFields) {
  auto result = Nimbrel({"vs-reload", "123", "-k", "11", "-k", "12", "--image", "456", "-f"});
  EXPECT_EQ(result.out,
            "System reloading for virtual server instance: 123 is in progress. Use 'corvane nb vs-ready' to check "
            "whether it is ready later on.\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"POST Nimbrel_Virtual_Guest/123/reloadOperatingSystem.json"}));
  // The repeated -k values are gathered in order into one array and, like the image id, are sent
  // as numbers: 11 and 12 become [11,12].
  EXPECT_EQ(LastBody(), json::parse(R"({"parameters":["FORCE",{"imageTemplateId":456,"sshKeyIds":[11,12]}]})"));

  // A second reload while the first runs: the API's refusal is the command's failure.
  emulator_->ResetLog();
  result = Nimbrel({"vs-reload", "123", "-f"});
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("transaction in progress"), std::string::npos) << result.err;
  // The refused request was still sent, and with no options chosen the second parameter stays as
  // an empty object.
  EXPECT_EQ(LastBody(), json::parse(R"({"parameters":["FORCE",{}]})"));

  // Runs without -f, yet the body below still carries FORCE: the flag only skips the question and
  // does not decide the token. Server 124 is used because 123 still has its reload running.
  result = Nimbrel({"vs-reload", "124", "-i", "https://example.com/setup.sh"}, "yes\n");
  // The expected text is 92 characters long, counting the leading newline, so only the start of
  // the question is compared and the rest of the output is left open.
  EXPECT_EQ(result.out.substr(0, 92),
            "\nThis will reload operating system of the virtual server instance: 124 and cannot be undone.");
  EXPECT_EQ(LastBody(),
            json::parse(R"({"parameters":["FORCE",{"customProvisionScriptUri":"https://example.com/setup.sh"}]})"));
}

// Bad arguments are caught before any request. The exit status differs by kind: conflicting flags
// and a surplus argument end with 0, a malformed id with 1.
TEST_P(Lifecycle, UsageErrorsCallNothing) {
  auto result = Nimbrel({"vs-reboot", "123", "--hard", "--soft", "-f"});
  EXPECT_EQ(result.out, "FAILED\nIncorrect Usage.\n Can only specify either hard or soft.\n");
  EXPECT_EQ(result.status, 0);
  // An answer is supplied but the output holds no question, so the flag conflict is detected
  // before the user is asked.
  result = Nimbrel({"vs-power-off", "123", "--hard", "--soft"}, "y\n");
  EXPECT_EQ(result.out, "FAILED\nIncorrect Usage.\n Can only specify either hard or soft.\n");

  // A second identifier is a usage error that prints the command's full help after the message.
  result = Nimbrel({"vs-power-off", "123", "abc"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "FAILED\nIncorrect Usage.\n\n"
            "NAME:\n   nimbrel vs-power-off - corvane nb vs-power-off [OPTIONS] IDENTIFIER\n\n"
            "USAGE:\n   nimbrel vs-power-off [command options] [arguments...]\n\n"
            "OPTIONS:\n"
            "   --hard          Perform a hard shutdown\n"
            "   --soft          Perform a soft shutdown\n"
            "   -f, --force     Force operation without confirmation\n"
            "   --output value  Output format. Options are: table,json. Default is: table\n"
            "   \n");

  // An id that is not a number puts the usage line on standard output and the parse error on
  // standard error.
  result = Nimbrel({"vs-rescue", "12a", "-f"});
  EXPECT_EQ(result.out, "FAILED\nIncorrect Usage.\n\n");
  EXPECT_EQ(result.err, "parsing \"12a\": invalid syntax\n");
  EXPECT_EQ(result.status, 1);
  // The log is never reset in this test, so the empty list covers all four runs above.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

// The DELETE is sent without first checking that the server exists, so the 404 comes from the API
// and its exception name, message and HTTP code reach standard error.
TEST_P(Lifecycle, AnUnknownServerFailsWithTheApiError) {
  const auto result = Corvane({"vs-cancel", "999", "-f"});
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.err, "Nimbrel_Exception_NotFound: Unable to find object with id of '999'. (HTTP 404)\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"DELETE Nimbrel_Virtual_Guest/999.json"}));
}

// TEST_P only defines a pattern; this line turns each test above into one run per transport, with
// TransportName supplying the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Over, Lifecycle, e2e::BothTransports(), e2e::TransportName);

}  // namespace
