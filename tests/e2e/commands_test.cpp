// vs-options, image-list and vs-ready end to end, and how the listing commands end when the
// API fails: a refused key, an internal error, an HTML page, a broken or cut body, a dropped
// connection and a time-out.
#include "e2e/support/commands.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <regex>

namespace {

using e2e::json;

// Wraps the template members the way an option is listed, next to a price. The price is the same
// for each option and does not appear in the table that vs-options prints.
json Option(json templateMembers) { return {{"itemPrice", {{"recurringFee", 1.5}}}, {"template", templateMembers}}; }

// Builds a disk option with a single block device. The flag sits beside the device list, and
// together with the device it decides the row: Disk("0", 25, true) ends up under "local disk (0)",
// the same device with false under "san disk (0)".
json Disk(const std::string& device, int capacity, bool local) {
  return Option(
      {{"localDiskFlag", local}, {"blockDevices", {{{"device", device}, {"diskImage", {{"capacity", capacity}}}}}}});
}

// The entries are mixed on purpose for grouping: the two CENTOS codes have UBUNTU between them,
// device 2 comes before device 0, and a processor count appears with the private flag set, absent
// and explicitly false. An absent flag and a false one both mean standard, so the counts split
// into 1,2,4 standard and 2,4 private.
json OptionsSeed() {
  json options = {
      {"datacenters",
       {Option({{"datacenter", {{"name", "dal10"}}}}), Option({{"datacenter", {{"name", "fra02"}}}}),
        Option({{"datacenter", {{"name", "tok02"}}}})}},
      {"processors",
       {Option({{"startCpus", 1}}), Option({{"startCpus", 2}, {"dedicatedAccountHostOnlyFlag", true}}),
        Option({{"startCpus", 2}}), Option({{"startCpus", 4}, {"dedicatedAccountHostOnlyFlag", true}}),
        Option({{"startCpus", 4}, {"dedicatedAccountHostOnlyFlag", false}})}},
      {"memory", {Option({{"maxMemory", 1024}}), Option({{"maxMemory", 4096}})}},
      {"operatingSystems",
       {Option({{"operatingSystemReferenceCode", "CENTOS_6_64"}}),
        Option({{"operatingSystemReferenceCode", "UBUNTU_14_64"}}),
        Option({{"operatingSystemReferenceCode", "CENTOS_7_64"}}),
        Option({{"operatingSystemReferenceCode", "WINDOWS"}})}},
      {"blockDevices",
       {Disk("2", 100, false), Disk("0", 25, true), Disk("2", 250, true), Disk("0", 100, false), Disk("0", 50, true)}},
      {"networkComponents",
       {Option({{"networkComponents", {{{"maxSpeed", 10}}}}}),
        Option({{"networkComponents", {{{"maxSpeed", 1000}}}}})}},
  };
  return e2e::SeedWith({{"createObjectOptions", options}});
}

json ImageSeed() {
  return e2e::SeedWith(
      {{"publicImages",
        {{{"id", 1800000},
          {"name", "Ubuntu 22.04"},
          {"imageType", {{"keyName", "SYSTEM"}, {"name", "System"}}},
          {"accountId", 1}},
         {{"id", 1800001}, {"name", "Win \"Server\""}, {"imageType", {{"keyName", "SYSTEM"}}}, {"accountId", 1}}}},
       {"privateImages",
        {{{"id", 2900001},
          {"name", "web-golden"},
          {"imageType", {{"keyName", "SYSTEM"}, {"name", "System"}}},
          {"accountId", 278444}},
         {{"id", 2900002}, {"name", "Win \"Server\""}}}}});
}

class VsOptions : public e2e::CommandsTest {};

TEST_P(VsOptions, ShowsEveryListInItsRow) {
  StartEmulator(OptionsSeed());
  const auto result = Nimbrel({"vs-options"});
  // Datacenters and system codes take a line each, with the name shown on the first one of a
  // group, while counts and sizes share a line with commas. A code is grouped by the part before
  // its first underscore, and WINDOWS, which has none, is its own group. The name column is as
  // wide as "cpu (standard)", 14 characters, plus 3 blanks; the last column is not padded.
  EXPECT_EQ(result.out,
            "Name             Value   \n"
            "datacenter       dal10   \n"
            "                 fra02   \n"
            "                 tok02   \n"
            "cpu (standard)   1,2,4   \n"
            "cpu (private)    2,4   \n"
            "memory           1024,4096   \n"
            "os (CENTOS)      CENTOS_6_64   \n"
            "                 CENTOS_7_64   \n"
            "os (UBUNTU)      UBUNTU_14_64   \n"
            "os (WINDOWS)     WINDOWS   \n"
            "local disk (0)   25,50   \n"
            "local disk (2)   250   \n"
            "san disk (0)     100   \n"
            "san disk (2)     100   \n"
            "nic              10,1000   \n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // One request supplies the whole table. The expected call is spelled as a REST request in both
  // runs of this test and passes through Sent before it is compared.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"GET Nimbrel_Virtual_Guest/getCreateObjectOptions.json"}));
}

TEST_P(VsOptions, NothingOnOfferThroughTheHost) {
  StartEmulator(e2e::SeedWith({{"createObjectOptions", json::object()}}));
  const auto result = Corvane({"vs-options"});
  // The cpu, memory and nic rows are fixed and stay with an empty value. Datacenter, system and
  // disk rows come from the entries themselves, so with no entries they disappear.
  EXPECT_EQ(result.out,
            "Name             Value   \n"
            "cpu (standard)      \n"
            "cpu (private)       \n"
            "memory              \n"
            "nic                 \n");
  EXPECT_EQ(result.status, 0);
}

class ImageList : public e2e::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartEmulator(ImageSeed());
  }
  // Builds the line that the emulator's log should hold for one image request: the path, the mask
  // with the four members the table needs and, when one is given, the name filter. An empty filter
  // adds nothing, not even the word.
  static std::string Call(const std::string& what, const std::string& filter = "") {
    return "GET " + what + ".json mask=mask[id, name, imageType, accountId]" +
           (filter.empty() ? "" : " filter=" + filter);
  }
  const std::string publicCall = "Nimbrel_Virtual_Guest_Block_Device_Template_Group/getPublicImages";
  const std::string privateCall = "Nimbrel_Account/getPrivateBlockDeviceTemplateGroups";
};

TEST_P(ImageList, WithoutFlagsListsPublicThenPrivateImages) {
  const auto result = Nimbrel({"image-list"});
  // The type comes from the name of the image type: 1800001 has just a keyName there and gets a
  // blank cell. 2900002 has neither type nor account, and both of its cells stay blank.
  EXPECT_EQ(result.out,
            "id        name           type     visibility   account   \n"
            "1800000   Ubuntu 22.04   System   Public       1   \n"
            "1800001   Win \"Server\"            Public       1   \n"
            "2900001   web-golden     System   Private      278444   \n"
            "2900002   Win \"Server\"            Private         \n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // The order of the calls matters too, since the public images are fetched and printed first.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{Call(publicCall), Call(privateCall)}));
}

TEST_P(ImageList, OneVisibilityAndANameWithAQuote) {
  auto result = Nimbrel({"image-list", "--public"});
  EXPECT_EQ(result.out,
            "id        name           type     visibility   account   \n"
            "1800000   Ubuntu 22.04   System   Public       1   \n"
            "1800001   Win \"Server\"            Public       1   \n");
  // The private images are a member of the account, so their filter is nested under that member's
  // name; the public call takes the bare name condition. The last check of this test shows both
  // forms.
  result = Nimbrel({"image-list", "--private", "--name", "web-golden"});
  EXPECT_EQ(result.out,
            "id        name         type     visibility   account   \n"
            "2900001   web-golden   System   Private      278444   \n");
  result = Nimbrel({"image-list", "--name", "Win \"Server\""});
  EXPECT_EQ(result.out,
            "id        name           type   visibility   account   \n"
            "1800001   Win \"Server\"          Public       1   \n"
            "2900002   Win \"Server\"          Private         \n");
  // An empty name counts as no name: the two calls it makes carry no filter, as if the option were
  // absent.
  result = Nimbrel({"image-list", "--name="});
  EXPECT_EQ(result.status, 0);
  // The log is not reset between the runs, so this compares the calls of all four in order: one,
  // one, two and two, six in total.
  EXPECT_EQ(ApiCalls(),
            Sent(std::vector<std::string>{
                Call(publicCall),
                Call(privateCall, R"({"privateBlockDeviceTemplateGroups":{"name":{"operation":"web-golden"}}})"),
                Call(publicCall, R"({"name":{"operation":"Win \"Server\""}})"),
                Call(privateCall, R"({"privateBlockDeviceTemplateGroups":{"name":{"operation":"Win \"Server\""}}})"),
                Call(publicCall), Call(privateCall)}));
}

TEST_P(ImageList, BothVisibilitiesAreRefused) {
  const auto result = Nimbrel({"image-list", "--public", "--private"});
  // In the table format FAILED goes to standard output and the reason to standard error. The empty
  // log below shows that the conflict is found before a request is sent.
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.err, "[--public] is not allowed with [--private]\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

TEST_P(ImageList, ANameThatIsNotUtf8IsRefused) {
  // The byte 0x85 can only continue a UTF-8 sequence, and here nothing starts one. The name would
  // go into a JSON filter, which has to be valid UTF-8, so it is refused before a request is made.
  const auto result = Nimbrel({"image-list", "--name", "Windows\x85"});
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.err, "[--name] is not valid UTF-8 text.\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

TEST_P(ImageList, NoImagesPrintTheHeaderLine) {
  const auto result = Nimbrel({"image-list", "--name", "nothing"});
  // With no rows, each column is as wide as its title plus three blanks.
  EXPECT_EQ(result.out, "id   name   type   visibility   account   \n");
  EXPECT_EQ(result.status, 0);
}

// Servers for the readiness test: ready, provisioning forever, and one to reload.
class VsReady : public e2e::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    json provisioning = e2e::Guest(302, "new1");
    // Server 302 lacks the provision date and has a transaction under way that is not a reload, so
    // it stays unready however long a test waits. Server 301 keeps what Guest gives it and counts
    // as ready.
    provisioning.erase("provisionDate");
    provisioning["activeTransaction"] = {{"id", 77}, {"transactionStatus", {{"name", "SERVICE_SETUP"}}}};
    StartEmulator(e2e::SeedWith({{"virtualGuests", {e2e::Guest(301, "ok1"), provisioning, e2e::Guest(303, "re1")}}}),
                  {"--provision-delay", "1"});
  }
  // The log line of one readiness query. Its mask names what the answer is decided from: the last
  // reload, the active transaction and the provision date.
  static std::string Query(int id) {
    return "GET Nimbrel_Virtual_Guest/" + std::to_string(id) +
           ".json mask=mask[id, lastOperatingSystemReload.id, activeTransaction.id, provisionDate]";
  }
};

TEST_P(VsReady, AProvisionedServerIsReadyAfterOneQuery) {
  // The wait is an upper limit. A ready server ends the command after the first query, so this
  // test does not take thirty seconds.
  const auto result = Nimbrel({"vs-ready", "301", "--wait", "30"});
  EXPECT_EQ(result.out, "Virtual server instance: 301 is ready.\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{Query(301)}));
}

TEST_P(VsReady, AProvisioningServerIsNotReady) {
  auto result = Nimbrel({"vs-ready", "302"});
  EXPECT_EQ(result.out, "Virtual server instance: 302 is not ready.\n");
  // Not being ready is an answer and not a failure: the status is 0, and the sentence is what
  // tells the two cases apart.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{Query(302)}));
  // A wait queries once more, at the deadline.
  emulator_->ResetLog();
  // Without the reset above, the query of the first run would be counted here as a third one.
  result = Corvane({"vs-ready", "--wait", "1", "302"});
  EXPECT_EQ(result.out, "Virtual server instance: 302 is not ready.\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{Query(302), Query(302)}));
}

TEST_P(VsReady, AReloadingServerIsReadyAtTheDeadlineOnceTheReloadEnds) {
  // The reload is ordered straight from the emulator over REST, in both runs of the test, so
  // preparing the server does not depend on the transport or on another command.
  httplib::Client api(emulator_->BaseUrl());
  api.set_basic_auth(e2e::Emulator::kUser, e2e::Emulator::kApiKey);
  const auto reload = api.Post("/rest/v3.1/Nimbrel_Virtual_Guest/303/reloadOperatingSystem.json",
                               R"({"parameters":["FORCE",{}]})", "application/json");
  // The result is tested before its status is read, because there is no response to read when the
  // connection itself fails.
  ASSERT_TRUE(reload && reload->status == 200) << (reload ? reload->body : "no answer");
  emulator_->ResetLog();

  // The first query sees the reload running (its transaction is the last reload), the
  // second, at the deadline, sees it finished.
  const auto start = std::chrono::steady_clock::now();
  const auto result = Nimbrel({"vs-ready", "303", "--wait", "2"});
  // A wait of 2 seconds must really last until the deadline. The limit of 1900 ms leaves 100 ms of
  // tolerance, and the steady clock is not moved by changes to the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_EQ(result.out, "Virtual server instance: 303 is ready.\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{Query(303), Query(303)}));
}

TEST_P(VsReady, WrongArgumentsAndUnknownServers) {
  auto result = Nimbrel({"vs-ready"});
  EXPECT_EQ(result.out,
            "FAILED\nIncorrect Usage.\n\n"
            "NAME:\n"
            "   nimbrel vs-ready - corvane nb vs-ready [OPTIONS] IDENTIFIER\n\n"
            "USAGE:\n"
            "   nimbrel vs-ready [command options] [arguments...]\n\n"
            "OPTIONS:\n"
            "   --wait value    Wait until the virtual server is finished provisioning for up to X seconds before "
            "returning (default: 0)\n"
            "   --output value  Output format. Options are: table,json. Default is: table\n"
            "   \n");
  // A missing identifier prints the usage and still ends with 0, whereas the malformed identifier
  // below ends with 1.
  EXPECT_EQ(result.status, 0);
  result = Nimbrel({"vs-ready", "12a"});
  EXPECT_EQ(result.out, "FAILED\nIncorrect Usage.\n\n");
  EXPECT_EQ(result.err, "parsing \"12a\": invalid syntax\n");
  EXPECT_EQ(result.status, 1);
  // Checked before the third run, since neither a missing nor a malformed identifier may reach the
  // API. Number 9 is well formed, so it takes a query to learn that the server does not exist.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
  result = Nimbrel({"vs-ready", "9"});
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.err, "Nimbrel_Exception_NotFound: Unable to find object with id of '9'. (HTTP 404)\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{Query(9)}));
}

// A negative wait is no wait: a server that is not ready is queried once, not again after a while.
TEST_P(VsReady, ANegativeWaitIsNoWait) {
  // The value starts with a dash but must still be read as the value of --wait, not as another
  // option.
  const auto result = Nimbrel({"vs-ready", "302", "--wait", "-5"});
  EXPECT_EQ(result.out, "Virtual server instance: 302 is not ready.\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{Query(302)}));
}

// The API failing: every command says FAILED (vs-options only returns the error) and exits 1.
class ApiFailure : public e2e::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // The server has to exist, so that a failure in these tests comes from the fault being set and
    // not from an unknown id.
    json guest = e2e::Guest(401, "web1");
    StartEmulator(e2e::SeedWith({{"virtualGuests", {guest}}, {"publicImages", json::array()}}));
  }

  // Runs each listing command and checks the common shape; returns the error texts.
  std::vector<std::string> RunAll() {
    std::vector<std::string> errors;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"vs-list"},
                                                                                      {"vs-detail", "401"},
                                                                                      {"vs-credentials", "401"},
                                                                                      {"vs-ready", "401"},
                                                                                      {"image-list"},
                                                                                      {"vs-options"}}) {
      const auto result = Nimbrel(args);
      // Checks here do not stop the function: the ASSERT macros return without a value and cannot
      // be used in a function that returns one. The command's name is added so that a failure
      // shows which of the six it was.
      EXPECT_EQ(result.out, args[0] == "vs-options" ? "" : "FAILED\n") << args[0];
      EXPECT_EQ(result.status, 1) << args[0];
      // A failing API must end the command by itself, not leave it hanging until the test gives up
      // on it.
      EXPECT_FALSE(result.timedOut) << args[0];
      errors.push_back(result.err);
    }
    return errors;
  }
};

// A refused key (HTTP 401) ends with the way to set the account.
TEST_P(ApiFailure, AWrongKeyIsRefusedWithTheWayToSetTheAccount) {
  // Changing the key alone keeps the user name and endpoint valid, so the request reaches the API
  // and is refused there.
  env_["NB_API_KEY"] = "0000";
  const std::string refused =
      "Nimbrel_Exception_InvalidCredentials: Invalid API token: the user name and API key do not match. (HTTP 401)\n"
      "Run 'corvane nb config' to set the account, or set NB_USERNAME, NB_API_KEY and NB_ENDPOINT_URL.\n";
  EXPECT_EQ(RunAll(), std::vector<std::string>(6, refused));
}

// With no account anywhere (nb config, NB_*, NIMBREL_*, ~/.nimbrel) a request goes out without
// credentials; its failure, whatever it is, says that no account is configured and how to set
// one. Here once refused by the API, and once at the built-in endpoint where nothing listens.
TEST_P(ApiFailure, WithoutAnAccountTheErrorSaysSo) {
  const std::string hint =
      "No Nimbrel account is configured. Run 'corvane nb config' to set the account, or set NB_USERNAME, NB_API_KEY "
      "and NB_ENDPOINT_URL.\n";
  env_.erase("NB_USERNAME");
  env_.erase("NB_API_KEY");
  // The hint has to follow the API's own error as the last line, so the refusal stays visible as
  // well.
  for (const auto& error : RunAll()) EXPECT_TRUE(error.ends_with("(HTTP 401)\n" + hint)) << error;

  // Without an endpoint setting the built-in address is used, which the next line moves to a local
  // port with no listener. The text of a connection error can differ between systems, so the
  // checks cover just its start and its end.
  env_.erase("NB_ENDPOINT_URL");
  env_["NB_PUBLIC_BASE_URL"] = "http://127.0.0.1:9";
  const auto unreachable = Nimbrel({"vs-list"});
  EXPECT_TRUE(unreachable.err.starts_with("Error during HTTP request: ")) << unreachable.err;
  EXPECT_TRUE(unreachable.err.ends_with(hint)) << unreachable.err;
  EXPECT_EQ(unreachable.status, 1);

  // A user name alone counts as an account: the failure is not blamed on a missing one.
  env_["NB_USERNAME"] = e2e::Emulator::kUser;
  EXPECT_EQ(Nimbrel({"vs-list"}).err.find("No Nimbrel account"), std::string::npos);
}

TEST_P(ApiFailure, AnInternalErrorIsShownWithItsStatus) {
  emulator_->SetFaults({{"errorRate", 1}});
  const std::string error = "Nimbrel_Exception_Public: An internal error occurred; try again later. (HTTP 500)\n";
  // The six commands must report the same text, with the API's exception name, its message and the
  // HTTP status.
  EXPECT_EQ(RunAll(), std::vector<std::string>(6, error));
}

TEST_P(ApiFailure, UnreadableAnswersEndWithOneLineOfError) {
  for (const char* fault : {"htmlRate", "malformedRate", "truncateRate", "dropRate"}) {
    emulator_->SetFaults({{fault, 1}});
    for (const auto& error : RunAll()) {
      // The expression has to match the whole text, so the error is one line that is not empty and
      // ends with a line break. Four faults by six commands make 24 runs, and a stack trace or a
      // page of HTML in any of them would fail.
      EXPECT_TRUE(std::regex_match(error, std::regex("[^\n]+\n"))) << fault << ": " << error;
      // The memory checkers of the compilers put this word in their reports, so a memory error in
      // such a build is not mistaken for an ordinary message.
      EXPECT_EQ(error.find("Sanitizer"), std::string::npos) << error;
    }
  }
  emulator_->SetFaults({{"dropRate", 1}});
  // Here the full wording is compared, including the number of missing bytes, so a change to what
  // the emulator sends before dropping the connection can change the expected text.
  EXPECT_EQ(Nimbrel({"vs-list"}).err,
            HttpFailure("the connection was cut short before the whole answer came (64 bytes missing)",
                        "Nimbrel_Account/getVirtualGuests.json"));
}

TEST_P(ApiFailure, ASlowAnswerTimesOutAfterTheHostSetting) {
  WriteHostConfig({{"HTTPTimeout", 1}});
  // The answer takes 2500 ms against a limit of 1 second, so the time-out comes well before it and
  // a slow machine does not change the outcome.
  emulator_->SetFaults({{"latencyMs", 2500}});
  const auto result = Nimbrel({"vs-list"});
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.err, HttpFailure("the request timed out: no whole answer within 1 second",
                                    "Nimbrel_Account/getVirtualGuests.json"));
  EXPECT_EQ(result.status, 1);
}

// Each fixture needs its own line here, because a parameterised test runs just for the values it
// is instantiated with. A new fixture without one would not be run over either transport.
INSTANTIATE_TEST_SUITE_P(Over, VsOptions, e2e::BothTransports(), e2e::TransportName);
INSTANTIATE_TEST_SUITE_P(Over, ImageList, e2e::BothTransports(), e2e::TransportName);
INSTANTIATE_TEST_SUITE_P(Over, VsReady, e2e::BothTransports(), e2e::TransportName);
INSTANTIATE_TEST_SUITE_P(Over, ApiFailure, e2e::BothTransports(), e2e::TransportName);

}  // namespace
