// vs-list end to end: the real plug-in against the emulator, whole outputs, exit statuses and
// the exact requests (method, path, mask, filter) compared.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/support/commands.h"

namespace {

using e2e::json;

// Requests are compared as text, so the spaces after the commas and the order of the fields are
// part of the expectation. A change to the mask in the command must be repeated here.
const std::string kMask =
    "mask[id, globalIdentifier, hostname, domain, fullyQualifiedDomainName, status.name, powerState.name, "
    "activeTransaction, datacenter.name, maxCpu, maxMemory, primaryIpAddress, primaryBackendIpAddress, "
    "privateNetworkOnlyFlag, dedicatedAccountHostOnlyFlag, createDate, modifyDate, "
    "billingItem[orderItem.order.userRecord.username, recurringFee], notes, tagReferences.tag.name]";

// Gives the expected request line for a listing method. With an empty filter the filter part is
// left out altogether, since a listing without filter flags sends none.
std::string Listing(const std::string& method, const std::string& filter = "") {
  return "GET Nimbrel_Account/" + method + ".json mask=" + kMask + (filter.empty() ? "" : " filter=" + filter);
}

// Four servers whose every sort key differs, listed by the API in id order 101, 102, 100, 103.
// Public addresses 10.0.0.9, 10.0.0.10 and 10.0.0.100 sort as text; db1 has none (private only).
json ListSeed() {
  json web1 = e2e::Guest(101, "web1");
  // web1 keeps the defaults of Guest for domain and data center, example.com and dal10, which the
  // expected tables and the combined filter test rely on.
  web1["startCpus"] = 4;
  web1["maxMemory"] = 8192;
  e2e::SetAddresses(web1, "10.0.0.9", "10.1.0.3");
  e2e::SetTags(web1, {"web", "prod"});
  // Only web1 has an order with a user name, so created_by shows dana in its row and stays blank
  // in the other three.
  web1["billingItem"] = {{"recurringFee", 0}, {"orderItem", {{"order", {{"userRecord", {{"username", "dana"}}}}}}}};

  json api = e2e::Guest(102, "Api");
  api["domain"] = "nimbrel.dev";
  api["startCpus"] = 1;
  api["maxMemory"] = 1024;
  api["datacenter"]["name"] = "fra02";
  // Api and db1 are billed monthly, web1 and cache hourly, which splits the list in half for the
  // billing flags.
  api["hourlyBillingFlag"] = false;
  e2e::SetAddresses(api, "10.0.0.10", "10.1.0.20");
  // The name of the running transaction is what the action column prints; the other servers have
  // none and show a blank there.
  api["activeTransaction"] = {{"id", 5}, {"transactionStatus", {{"name", "SERVICE_SETUP"}}}};

  json db1 = e2e::Guest(100, "db1");
  db1["domain"] = "corp.internal";
  db1["startCpus"] = 8;
  db1["maxMemory"] = 16384;
  db1["datacenter"]["name"] = "sjc01";
  db1["hourlyBillingFlag"] = false;
  db1["powerState"] = {{"keyName", "HALTED"}, {"name", "Halted"}};
  // An empty public address makes db1 the server with a missing sort key for primary_ip.
  e2e::SetAddresses(db1, "", "10.1.0.1");
  e2e::SetTags(db1, {"db"});

  json cache = e2e::Guest(103, "cache");
  cache["domain"] = "lab.example.net";
  cache["maxMemory"] = 2048;
  cache["datacenter"]["name"] = "dal13";
  e2e::SetAddresses(cache, "10.0.0.100", "10.1.0.100");
  // cache is the only server found by --network 100, and the combined filter test finds web1 with
  // 1000.
  cache["primaryBackendNetworkComponent"]["maxSpeed"] = 100;
  e2e::SetTags(cache, {"web"});
  return e2e::SeedWith({{"virtualGuests", {web1, api, db1, cache}}});
}

// The id column of each row below the header.
std::vector<std::string> Ids(const std::string& table) {
  std::vector<std::string> ids;
  std::size_t line = table.find('\n');
  while (line != std::string::npos && line + 1 < table.size()) {
    ids.push_back(table.substr(line + 1, table.find(' ', line + 1) - line - 1));
    line = table.find('\n', line + 1);
  }
  return ids;
}

class VsList : public e2e::CommandsTest {
 protected:
  // The base SetUp is called first because this override hides it. Every test then starts with the
  // four servers; a test that needs more starts the emulator again.
  void SetUp() override {
    CommandsTest::SetUp();
    StartEmulator(ListSeed());
  }
};

TEST_P(VsList, WithoutFlagsListsEveryServerSortedByHostname) {
  const auto result = Nimbrel({"vs-list"});
  // Columns are as wide as their longest cell plus three spaces: id takes 3 + 3 = 6 characters.
  // The last column is not padded to a common width, it just gets three spaces, so rows end in
  // blanks that must be kept here.
  EXPECT_EQ(
      result.out,
      "id    hostname   domain            cpu   memory   primary_ip   backend_ip   datacenter   action   \n"
      "102   Api        nimbrel.dev       1     1024     10.0.0.10    10.1.0.20    fra02        SERVICE_SETUP   \n"
      "103   cache      lab.example.net   2     2048     10.0.0.100   10.1.0.100   dal13           \n"
      "100   db1        corp.internal     8     16384                 10.1.0.1     sjc01           \n"
      "101   web1       example.com       4     8192     10.0.0.9     10.1.0.3     dal10           \n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{Listing("getVirtualGuests")}));
}

TEST_P(VsList, OptionalColumnsFollowTheStandardOnesInTheOrderNamed) {
  // id is already a standard column and tags is named twice; neither is printed a second time, and
  // tags keeps the place of its first mention.
  const auto result = Nimbrel({"vs-list", "--columns", "tags", "--columns", "guid", "--columns", "created_by",
                               "--columns", "power_state", "--columns", "id", "--columns", "tags"});
  // action is no longer the last column, so it is now padded to SERVICE_SETUP, 13 + 3 = 16
  // characters, and power_state ends the rows unpadded instead.
  EXPECT_EQ(result.out,
            "id    hostname   domain            cpu   memory   primary_ip   backend_ip   datacenter   action          "
            "tags       guid       created_by   power_state   \n"
            "102   Api        nimbrel.dev       1     1024     10.0.0.10    10.1.0.20    fra02        SERVICE_SETUP   "
            "           guid-102                Running   \n"
            "103   cache      lab.example.net   2     2048     10.0.0.100   10.1.0.100   dal13                        "
            "web        guid-103                Running   \n"
            "100   db1        corp.internal     8     16384                 10.1.0.1     sjc01                        "
            "db         guid-100                Halted   \n"
            "101   web1       example.com       4     8192     10.0.0.9     10.1.0.3     dal10                        "
            "web,prod   guid-101   dana         Running   \n");
  EXPECT_EQ(result.status, 0);
}

TEST_P(VsList, SortsByEachColumnWithMissingKeysLast) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"id", {"100", "101", "102", "103"}},         {"hostname", {"102", "103", "100", "101"}},
      {"domain", {"100", "101", "103", "102"}},     {"datacenter", {"101", "103", "102", "100"}},
      {"cpu", {"102", "103", "101", "100"}},        {"memory", {"102", "103", "101", "100"}},
      {"primary_ip", {"102", "103", "101", "100"}}, {"backend_ip", {"100", "103", "102", "101"}},
  };
  for (const auto& [column, ids] : cases) {
    const auto result = Nimbrel({"vs-list", "--sortby", column});
    // The column name is added to the message because a failure in a loop would not otherwise tell
    // which case it was.
    EXPECT_EQ(Ids(result.out), ids) << column;
    EXPECT_EQ(result.status, 0) << column;
  }
}

TEST_P(VsList, EveryFilterFlagGoesIntoOneFilterInAFixedOrder) {
  // The flags are given in a different order from the filter keys, and the two tags are split
  // around the others. The filter order is fixed by the command; only the tags keep their order
  // relative to each other.
  const auto result = Nimbrel({"vs-list", "--tag", "web", "-n", "1000", "-m", "8192", "-d", "dal10", "-H", "web1", "-D",
                               "example.com", "-c", "4", "--tag", "prod"});
  EXPECT_EQ(result.out,
            "id    hostname   domain        cpu   memory   primary_ip   backend_ip   datacenter   action   \n"
            "101   web1       example.com   4     8192     10.0.0.9     10.1.0.3     dal10           \n");
  EXPECT_EQ(result.status, 0);
  // The filter repeats the key tagReferences, once for each tag. Parsing it into a json object
  // would keep just one of them, so the comparison is made on the text. Numeric flags appear
  // without quotes, the others as strings.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{Listing(
                            "getVirtualGuests",
                            R"({"virtualGuests":{"maxCpu":{"operation":4},"domain":{"operation":"example.com"},)"
                            R"("hostname":{"operation":"web1"},"datacenter":{"name":{"operation":"dal10"}},)"
                            R"("maxMemory":{"operation":8192},"networkComponents":{"maxSpeed":{"operation":1000}},)"
                            R"("tagReferences":{"tag":{"name":{"operation":"web"}}},)"
                            R"("tagReferences":{"tag":{"name":{"operation":"prod"}}}}})")}));
}

TEST_P(VsList, EachFilterFlagAlone) {
  // filter holds only the inner object; the loop wraps it in virtualGuests. ids are in host name
  // order, so the tag web gives 103 (cache) before 101 (web1). The last two cases match no server,
  // and what counts there is the escaping in the request.
  const struct {
    std::vector<std::string> args;
    std::string filter;
    std::vector<std::string> ids;
  } cases[] = {
      {{"--cpu=8"}, R"({"maxCpu":{"operation":8}})", {"100"}},
      {{"--domain", "nimbrel.dev"}, R"({"domain":{"operation":"nimbrel.dev"}})", {"102"}},
      {{"--hostname", "cache"}, R"({"hostname":{"operation":"cache"}})", {"103"}},
      {{"--datacenter", "sjc01"}, R"({"datacenter":{"name":{"operation":"sjc01"}}})", {"100"}},
      {{"--memory", "2048"}, R"({"maxMemory":{"operation":2048}})", {"103"}},
      {{"--network", "100"}, R"({"networkComponents":{"maxSpeed":{"operation":100}}})", {"103"}},
      {{"--tag", "web"}, R"({"tagReferences":{"tag":{"name":{"operation":"web"}}}})", {"103", "101"}},
      // A double quote stays inside a valid JSON string.
      {{"-H", "we\"b1"}, R"({"hostname":{"operation":"we\"b1"}})", {}},
      {{"-D", "a\\b"}, R"({"domain":{"operation":"a\\b"}})", {}},
  };
  for (const auto& c : cases) {
    // The log is cleared on each pass because the check below expects exactly one request.
    emulator_->ResetLog();
    std::vector<std::string> args = {"vs-list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = Nimbrel(args);
    EXPECT_EQ(Ids(result.out), c.ids) << c.filter;
    EXPECT_EQ(result.status, 0) << c.filter;
    EXPECT_EQ(ApiCalls(),
              Sent(std::vector<std::string>{Listing("getVirtualGuests", R"({"virtualGuests":)" + c.filter + "}")}));
  }
}

TEST_P(VsList, BillingFlagsChooseTheListingMethod) {
  // Each flag picks its own API method, while the filter stays under virtualGuests even for the
  // monthly one. Api is monthly too, but its single cpu keeps it out of the second result.
  auto result = Nimbrel({"vs-list", "--hourly"});
  EXPECT_EQ(Ids(result.out), (std::vector<std::string>{"103", "101"}));
  result = Nimbrel({"vs-list", "--monthly", "-c", "8"});
  EXPECT_EQ(Ids(result.out), (std::vector<std::string>{"100"}));
  EXPECT_EQ(result.status, 0);
  // The log is not cleared between the two runs, so both requests are expected here, in order.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{
                            Listing("getHourlyVirtualGuests"),
                            Listing("getMonthlyVirtualGuests", R"({"virtualGuests":{"maxCpu":{"operation":8}}})")}));
}

TEST_P(VsList, RefusedOptionsMakeNoRequest) {
  // guid can be shown but not sorted by, and a comma does not separate column names. With several
  // bad values the first one is named, and --sortby is checked before --columns. The clash of
  // --hourly and --monthly is the one case here that prints no FAILED.
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--hourly", "--monthly"}, "", "[--hourly] is not allowed with [--monthly].\n"},
      {{"--sortby", "name"}, "FAILED\n", "--sortby 'name' is not supported.\n"},
      {{"--sortby", "guid"}, "FAILED\n", "--sortby 'guid' is not supported.\n"},
      {{"--columns", "guid,tags"}, "FAILED\n", "--columns 'guid,tags' is not supported.\n"},
      {{"--columns", "tags", "--columns", "bogus", "--columns", "x"},
       "FAILED\n",
       "--columns 'bogus' is not supported.\n"},
      {{"--sortby", "x", "--columns", "y"}, "FAILED\n", "--sortby 'x' is not supported.\n"},
      // Bytes a Latin-1 terminal sends once ended the process with an uncaught exception (status 134).
      {{"--tag", "web", "--tag", "caf\xe9"}, "FAILED\n", "[--tag] is not valid UTF-8 text.\n"},
      {{"-H", "\x85"}, "FAILED\n", "[-H|--hostname] is not valid UTF-8 text.\n"},
      {{"--domain", "a\xc3"}, "FAILED\n", "[-D|--domain] is not valid UTF-8 text.\n"},
      {{"-d", "\xed\xa0\x80"}, "FAILED\n", "[-d|--datacenter] is not valid UTF-8 text.\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"vs-list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = Nimbrel(args);
    EXPECT_EQ(result.out, c.out) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1) << c.err;
  }
  // Checked after the whole loop: a request from any of the cases would show up here.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

TEST_P(VsList, AnAccountWithoutServersPrintsTheHeaderLine) {
  // No server has the tag none. With no rows, the widths come from the titles alone, so id is
  // followed by three spaces instead of the four seen when ids are listed.
  const auto result = Nimbrel({"vs-list", "--tag", "none"});
  EXPECT_EQ(result.out, "id   hostname   domain   cpu   memory   primary_ip   backend_ip   datacenter   action   \n");
  EXPECT_EQ(result.status, 0);
}

TEST_P(VsList, AOneServerListAnsweredAsTheBareServer) {
  // The filter leaves a single server, the situation this fault is about. The output must be the
  // same as for a normal list of one.
  emulator_->SetFaults({{"bareSingle", true}});
  const auto result = Nimbrel({"vs-list", "-H", "web1"});
  EXPECT_EQ(result.out,
            "id    hostname   domain        cpu   memory   primary_ip   backend_ip   datacenter   action   \n"
            "101   web1       example.com   4     8192     10.0.0.9     10.1.0.3     dal10           \n");
  EXPECT_EQ(result.status, 0);
}

TEST_P(VsList, ThroughTheHost) {
  // Runs the command through Corvane instead of Nimbrel. Output, error text and status are
  // compared exactly, so anything the host added or dropped would fail the test, for a listing as
  // well as for a refusal.
  const auto result = Corvane({"vs-list", "-d", "dal13", "--columns", "tags"});
  EXPECT_EQ(
      result.out,
      "id    hostname   domain            cpu   memory   primary_ip   backend_ip   datacenter   action   tags   \n"
      "103   cache      lab.example.net   2     2048     10.0.0.100   10.1.0.100   dal13                 web   \n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  const auto refused = Corvane({"vs-list", "--sortby", "name"});
  EXPECT_EQ(refused.out, "FAILED\n");
  EXPECT_EQ(refused.err, "--sortby 'name' is not supported.\n");
  EXPECT_EQ(refused.status, 1);
}

TEST_P(VsList, ColourMarksHeadersRowLabelsAndFailure) {
  // Set before the first run and kept for the second, so both the table and the refusal are
  // coloured.
  env_["CORVANE_COLOR"] = "true";
  const auto result = Nimbrel({"vs-list", "-H", "web1"});
  // Wraps a title in the header style and resets it right after, leaving the padding outside.
  // Widths count only visible characters: domain is followed by 8 spaces, to reach 11 for
  // example.com plus 3.
  const auto h = [](const std::string& text) { return "\x1b[1;38m" + text + "\x1b[0m"; };
  EXPECT_EQ(result.out, h("id") + "    " + h("hostname") + "   " + h("domain") + "        " + h("cpu") + "   " +
                            h("memory") + "   " + h("primary_ip") + "   " + h("backend_ip") + "   " + h("datacenter") +
                            "   " + h("action") + "   \n" +
                            "\x1b[1;36m101\x1b[0m   web1       example.com   4     8192     10.0.0.9     10.1.0.3     "
                            "dal10           \n");
  // Only the word FAILED is bold red; the message on standard error stays plain.
  const auto refused = Nimbrel({"vs-list", "--sortby", "name"});
  EXPECT_EQ(refused.out, "\x1b[1;31mFAILED\x1b[0m\n");
  EXPECT_EQ(refused.err, "--sortby 'name' is not supported.\n");
}

// A listing long enough to arrive in many pieces and be decoded a window at a time prints the
// same table over either transport.
TEST_P(VsList, ALongListingPrintsTheSameTableOverEitherTransport) {
  // Replaces the emulator started by SetUp with one that serves a much longer list.
  StartEmulator(ListSeed(), {"--servers", "4000"});
  const auto here = Nimbrel({"vs-list", "--columns", "tags"});
  // Points the second run at the endpoint of the transport this test is not parameterised with,
  // while the emulator and its data stay the same. Any difference between the tables then comes
  // from the transport.
  env_["NB_ENDPOINT_URL"] =
      GetParam() == e2e::Transport::Rest ? emulator_->XmlRpcEndpoint() : emulator_->RestEndpoint();
  const auto there = Nimbrel({"vs-list", "--columns", "tags"});
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(there.status, 0) << there.err;
  // Guards the comparison below, which two equally short tables would also pass. A header and 4000
  // rows give 4001 line breaks.
  EXPECT_GT(std::ranges::count(here.out, '\n'), 4000);
  // Compared inside EXPECT_TRUE so that a failure prints one short message and not two tables of
  // thousands of lines.
  EXPECT_TRUE(here.out == there.out) << "the tables differ";
}

// Each test runs once per transport; the long listing test thus makes its comparison starting from
// either side.
INSTANTIATE_TEST_SUITE_P(Over, VsList, e2e::BothTransports(), e2e::TransportName);

}  // namespace
