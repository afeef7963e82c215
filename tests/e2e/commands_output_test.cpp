// --output json on the five read commands end to end: the document each prints, over REST
// and XML-RPC from the same account; vs-list's servers in the table's order; colour and
// locale leave it alone; a refused format and a failing API leave standard output empty;
// and the pipelines of the README run through the real jq.
#include <gtest/gtest.h>

#include "e2e/support/commands.h"

namespace {

using e2e::json;

// Servers whose sort keys differ, a price and one that has no exact binary form, a date in UTC and one in a zone west
// of it, an empty tag list, a note with control characters, and passwords.
json OutputSeed() {
  // The servers go in as 101, 100, 102, so the order of the account already differs from the order
  // by id, and a listing that skipped its sort would show.
  json web1 = e2e::Guest(101, "web1");
  e2e::SetAddresses(web1, "10.0.0.9", "10.1.0.3");
  e2e::SetTags(web1, {"web", "prod"});
  web1["billingItem"] = {{"recurringFee", 12.5}, {"orderItem", {{"order", {{"userRecord", {{"username", "dana"}}}}}}}};
  // The second password has no user name. vs-credentials leaves that entry out and vs-detail
  // --passwords keeps it; tests below depend on both.
  web1["operatingSystem"] = {
      {"softwareLicense", {{"softwareDescription", {{"name", "Ubuntu"}, {"version", "22.04"}}}}},
      {"passwords", {{{"username", "root"}, {"password", "s3cr\"t"}}, {{"password", "orphan"}}}}};

  json db1 = e2e::Guest(100, "db1");
  db1["datacenter"]["name"] = "sjc01";
  db1["startCpus"] = 8;
  db1["powerState"] = {{"keyName", "HALTED"}, {"name", "Halted"}};
  // JSON does not allow raw control characters inside a string, so the line break and the escape
  // bytes must come out as escapes for the document to parse.
  db1["notes"] = "line\n\x1b[31mred\x1b[0m";
  db1["billingItem"] = {{"recurringFee", 0.1}};
  e2e::SetAddresses(db1, "", "10.1.0.1");
  db1["tagReferences"] = json::array();

  json api = e2e::Guest(102, "Api");
  // Server 102 is halted like db1 but is not in sjc01, so the README pipeline, which narrows the
  // listing to that datacenter first, must not print its id.
  api["powerState"] = {{"keyName", "HALTED"}, {"name", "Halted"}};
  api["activeTransaction"] = {{"id", 5}, {"transactionStatus", {{"name", "SERVICE_SETUP"}}}};
  e2e::SetAddresses(api, "10.0.0.10", "10.1.0.20");

  // nlohmann turns a braced list into an object when each element is a pair that starts with a
  // string, and into an array otherwise. The extra pair of braces around each option is therefore
  // what makes these members arrays of one object.
  json options = {
      {"datacenters", {{{"template", {{"datacenter", {{"name", "dal10"}}}}}}}},
      {"processors",
       {{{"itemPrice", {{"id", 11}}}, {"template", {{"startCpus", 2}, {"dedicatedAccountHostOnlyFlag", true}}}}}}};
  return e2e::SeedWith(
      {{"virtualGuests", {web1, db1, api}},
       {"createObjectOptions", options},
       {"publicImages", {{{"id", 1800000}, {"name", "Ubuntu 22.04"}, {"imageType", {{"name", "System"}}}}}},
       {"privateImages", {{{"id", 2900001}, {"name", "web-golden"}, {"accountId", 278444}}}}});
}

// The first element of each entry is the command's name: the tests use it to label failures and to
// pick out vs-options, whose errors lack the FAILED line.
const std::vector<std::vector<std::string>> kReadCommands = {
    {"vs-list"}, {"vs-detail", "101"}, {"vs-credentials", "101"}, {"vs-options"}, {"image-list"}};

// Puts the option last, after any identifier, so {"vs-detail", "101"} becomes vs-detail 101
// --output json. The arguments are taken by value, which leaves the shared lists unchanged.
std::vector<std::string> WithOutput(std::vector<std::string> args, const std::string& format) {
  args.insert(args.end(), {"--output", format});
  return args;
}

// The id column of each row below the header.
std::vector<std::string> TableIds(const std::string& table) {
  std::vector<std::string> ids;
  // Starting at the first line break skips the header, and the size check stops at the break that
  // ends the table. In "id   hostname\n100   db1\n" the one pass takes the text between the first
  // break and the next blank, "100". A table with a header alone gives an empty list.
  for (std::size_t line = table.find('\n'); line != std::string::npos && line + 1 < table.size();
       line = table.find('\n', line + 1)) {
    ids.push_back(table.substr(line + 1, table.find(' ', line + 1) - line - 1));
  }
  return ids;
}

// Gives the ids as text so that they compare directly with those of TableIds. Text that does not
// parse, or an element without an id, throws and fails the test, so callers check the exit status
// first.
std::vector<std::string> JsonIds(const std::string& document) {
  std::vector<std::string> ids;
  for (const auto& element : json::parse(document)) ids.push_back(std::to_string(element.at("id").get<long>()));
  return ids;
}

class JsonOutput : public e2e::CommandsTest {
 protected:
  // The base fixture is set up before the emulator starts, and each test gets its own emulator, so
  // powering on a server in one test does not show in another.
  void SetUp() override {
    CommandsTest::SetUp();
    StartEmulator(OutputSeed());
  }
  // Feeds the document to jq on standard input, with the same environment as the commands. The
  // path is fixed, so jq must be installed there for these tests to pass.
  e2e::Output Jq(const std::vector<std::string>& args, const std::string& input) {
    return e2e::Run("/usr/bin/jq", args, env_, input);
  }
};

TEST_P(JsonOutput, TheServersAsTheApiNamedTheirMembers) {
  const auto result = Nimbrel({"vs-list", "--output", "json", "--hostname", "web1"});
  // The text is compared byte for byte: two blanks of indent, members in alphabetical order, a
  // line break at the end. The tags keep the order of the seed, web before prod, and the two dates
  // keep their own zones. The passwords seeded for web1 must not appear in a listing.
  EXPECT_EQ(result.out,
            "[\n"
            "  {\n"
            "    \"billingItem\": {\n"
            "      \"orderItem\": {\n"
            "        \"order\": {\n"
            "          \"userRecord\": {\n"
            "            \"username\": \"dana\"\n"
            "          }\n"
            "        }\n"
            "      },\n"
            "      \"recurringFee\": 12.5\n"
            "    },\n"
            "    \"createDate\": \"2024-01-01T08:00:00-06:00\",\n"
            "    \"datacenter\": {\n"
            "      \"name\": \"dal10\"\n"
            "    },\n"
            "    \"domain\": \"example.com\",\n"
            "    \"fullyQualifiedDomainName\": \"web1.example.com\",\n"
            "    \"globalIdentifier\": \"guid-101\",\n"
            "    \"hostname\": \"web1\",\n"
            "    \"id\": 101,\n"
            "    \"maxCpu\": 2,\n"
            "    \"maxMemory\": 4096,\n"
            "    \"modifyDate\": \"2024-01-02T09:30:00Z\",\n"
            "    \"powerState\": {\n"
            "      \"name\": \"Running\"\n"
            "    },\n"
            "    \"primaryBackendIpAddress\": \"10.1.0.3\",\n"
            "    \"primaryIpAddress\": \"10.0.0.9\",\n"
            "    \"status\": {\n"
            "      \"name\": \"Active\"\n"
            "    },\n"
            "    \"tagReferences\": [\n"
            "      {\n"
            "        \"tag\": {\n"
            "          \"name\": \"web\"\n"
            "        }\n"
            "      },\n"
            "      {\n"
            "        \"tag\": {\n"
            "          \"name\": \"prod\"\n"
            "        }\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "]\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST_P(JsonOutput, CredentialsAndImages) {
  auto result = Nimbrel({"vs-credentials", "101", "--output", "json"});
  // The entry without a user name is missing here, and the quote inside s3cr"t is escaped.
  EXPECT_EQ(result.out,
            "[\n"
            "  {\n"
            "    \"password\": \"s3cr\\\"t\",\n"
            "    \"username\": \"root\"\n"
            "  }\n"
            "]\n");
  EXPECT_EQ(result.status, 0);
  result = Nimbrel({"image-list", "--output=json"});
  // Public images come before private ones. A member that the seed does not give, such as the
  // accountId of 1800000 or the imageType of 2900001, is left out rather than printed as null.
  EXPECT_EQ(result.out,
            "[\n"
            "  {\n"
            "    \"id\": 1800000,\n"
            "    \"imageType\": {\n"
            "      \"name\": \"System\"\n"
            "    },\n"
            "    \"name\": \"Ubuntu 22.04\"\n"
            "  },\n"
            "  {\n"
            "    \"accountId\": 278444,\n"
            "    \"id\": 2900001,\n"
            "    \"name\": \"web-golden\"\n"
            "  }\n"
            "]\n");
  EXPECT_EQ(result.status, 0);
  result = Nimbrel({"image-list", "--output", "json", "--name", "none"});
  // No match still prints a document, an empty array, so a pipeline reads zero elements instead of
  // empty input.
  EXPECT_EQ(result.out, "[]\n");
}

// The sheet shows the passwords only with --passwords; so does the document.
TEST_P(JsonOutput, DetailShowsPasswordsOnlyWhenAsked) {
  const auto plainRun = Nimbrel({"vs-detail", "101", "--output", "json"});
  // Parsing comes after this check because json::parse throws on bad text, which would hide the
  // two streams printed here.
  ASSERT_TRUE(json::accept(plainRun.out)) << plainRun.out << plainRun.err;
  const auto plain = json::parse(plainRun.out);
  EXPECT_EQ(plain.at("operatingSystem").dump(),
            R"({"softwareLicense":{"softwareDescription":{"name":"Ubuntu","version":"22.04"}}})");
  // Here the options stand before the identifier, while the run above has them after it; both
  // orders must be accepted.
  const auto askedRun = Nimbrel({"vs-detail", "--passwords", "--output", "json", "101"});
  ASSERT_TRUE(json::accept(askedRun.out)) << askedRun.out << askedRun.err;
  const auto asked = json::parse(askedRun.out);
  EXPECT_EQ(asked.at("operatingSystem").at("passwords").dump(),
            R"([{"password":"s3cr\"t","username":"root"},{"password":"orphan"}])");
}

// Every document parses, for nlohmann and for jq, and names the servers the table shows in
// the same order, whatever the sort.
TEST_P(JsonOutput, ListsTheTablesServersInTheTablesOrder) {
  for (const auto& args : kReadCommands) {
    const auto result = Nimbrel(WithOutput(args, "json"));
    EXPECT_EQ(result.status, 0) << args[0];
    EXPECT_TRUE(json::accept(result.out)) << args[0] << ":\n" << result.out;
    // With -e, jq also fails when it produces no result, so empty output does not count as a valid
    // document; without the option jq accepts empty input.
    const auto jq = Jq({"-e", "."}, result.out);
    EXPECT_EQ(jq.status, 0) << args[0] << ": " << jq.err;
  }
  // The empty entry is the default sort. The test does not say which order is right for a key,
  // just that table and document agree on it.
  const std::vector<std::vector<std::string>> listings = {{},
                                                          {"--sortby", "id"},
                                                          {"--sortby", "datacenter"},
                                                          {"--sortby", "cpu"},
                                                          {"--sortby", "primary_ip"},
                                                          {"--hourly", "--sortby", "hostname"},
                                                          {"--datacenter", "dal10"}};
  for (const auto& flags : listings) {
    std::vector<std::string> args = {"vs-list"};
    args.insert(args.end(), flags.begin(), flags.end());
    const auto table = Nimbrel(args);
    const auto document = Nimbrel(WithOutput(args, "json"));
    // This has to stop the test, since JsonIds would throw on the empty output of a failed run.
    ASSERT_EQ(document.status, 0) << document.err;
    EXPECT_EQ(JsonIds(document.out), TableIds(table.out)) << testing::PrintToString(flags);
  }
}

// Colour on and a German locale change neither the document nor the table of the default.
TEST_P(JsonOutput, ColourAndLocaleChangeNothing) {
  std::vector<std::string> plain;
  // The reference documents are taken before the environment and the host's settings change, and
  // entry i belongs to command i in the loop below.
  for (const auto& args : kReadCommands) plain.push_back(Nimbrel(WithOutput(args, "json")).out);
  env_["CORVANE_COLOR"] = "true";
  env_["LANG"] = "de_DE.UTF-8";
  WriteHostConfig({{"Locale", "de_DE"}});
  for (std::size_t i = 0; i < kReadCommands.size(); ++i) {
    EXPECT_EQ(Nimbrel(WithOutput(kReadCommands[i], "json")).out, plain[i]) << kReadCommands[i][0];
  }
  // The table is today's: coloured and translated.
  EXPECT_EQ(Nimbrel({"vs-credentials", "101", "--output", "table"}).out, Nimbrel({"vs-credentials", "101"}).out);
  // Shows that the colour setting took effect. Without this check the comparisons above would also
  // pass if the setting were ignored.
  EXPECT_NE(Nimbrel({"vs-credentials", "101"}).out.find("\x1b["), std::string::npos);
}

TEST_P(JsonOutput, ARefusedFormatLeavesStandardOutputEmpty) {
  // The values are matched exactly: capitals are refused, and so is an empty value, which does not
  // fall back to the table.
  for (const auto& format : {std::string("xml"), std::string("JSON"), std::string("")}) {
    for (const auto& args : kReadCommands) {
      const auto result = Nimbrel(WithOutput(args, format));
      EXPECT_EQ(result.out, "") << args[0] << " " << format;
      EXPECT_EQ(result.err, "--output '" + format + "' is not supported. Options are: table,json.\n") << args[0];
      EXPECT_EQ(result.status, 1) << args[0];
    }
  }
  // None of the fifteen runs, three formats by five commands, sent a request: the format is
  // checked before the API is called.
  EXPECT_EQ(ApiCalls(), std::vector<std::string>{});
}

// The command's own refusals and the API's go to standard error with the error.
TEST_P(JsonOutput, AFailureLeavesStandardOutputEmpty) {
  const struct {
    std::vector<std::string> args;
    // An empty text means that the message is not compared, just the empty standard output and the
    // status. FAILED is part of standard error here, whereas with a table it goes to standard
    // output.
    std::string err;
  } refusals[] = {
      {{"vs-list", "--sortby", "name"}, "FAILED\n--sortby 'name' is not supported.\n"},
      {{"vs-detail", "x"}, "FAILED\nIncorrect Usage.\n\nparsing \"x\": invalid syntax\n"},
      {{"vs-credentials", "999"}, ""},
      {{"image-list", "--public", "--private"}, "FAILED\n[--public] is not allowed with [--private]\n"},
  };
  for (const auto& c : refusals) {
    const auto result = Nimbrel(WithOutput(c.args, "json"));
    EXPECT_EQ(result.out, "") << c.args[0];
    if (!c.err.empty()) {
      EXPECT_EQ(result.err, c.err) << c.args[0];
    }
    EXPECT_EQ(result.status, 1) << c.args[0];
  }
  emulator_->SetFaults({{"errorRate", 1}});
  const std::string error = "Nimbrel_Exception_Public: An internal error occurred; try again later. (HTTP 500)\n";
  for (const auto& args : kReadCommands) {
    const auto result = Nimbrel(WithOutput(args, "json"));
    EXPECT_EQ(result.out, "") << args[0];
    EXPECT_EQ(result.err, (args[0] == "vs-options" ? "" : "FAILED\n") + error) << args[0];
    EXPECT_EQ(result.status, 1) << args[0];
  }
  emulator_->SetFaults({{"truncateRate", 1}});
  // An answer cut off midway must not leave half a document behind, which a pipeline could take
  // for a result.
  const auto cut = Nimbrel({"vs-list", "--output", "json"});
  EXPECT_EQ(cut.out, "");
  EXPECT_EQ(cut.status, 1);
}

// The README's pipelines: the ids of the halted servers in one datacenter, powered on (db1 is
// the one halted server there that has no transaction under way).
TEST_P(JsonOutput, TheReadmePipelinesRunThroughJq) {
  const auto listing = Nimbrel({"vs-list", "--datacenter", "sjc01", "--output", "json"});
  const auto halted = Jq({"-r", R"(.[] | select(.powerState.name == "Halted") | .id)"}, listing.out);
  EXPECT_EQ(halted.out, "100\n");
  EXPECT_EQ(halted.status, 0);
  // The -f option skips the question, so the run needs no input. The second listing depends on
  // this change: db1 is then no longer halted and the same filter prints nothing.
  const auto powered = Nimbrel({"vs-power-on", "-f", "100"});
  EXPECT_EQ(powered.status, 0) << powered.err;
  const auto after = Nimbrel({"vs-list", "--datacenter", "sjc01", "--output", "json"});
  EXPECT_EQ(Jq({"-r", R"(.[] | select(.powerState.name == "Halted") | .id)"}, after.out).out, "");
  // The jq delimiter is needed because the program itself contains a parenthesis followed by a
  // quote, which would end a plain raw string. A public image has no accountId, so jq compares
  // null with the number and skips it.
  const auto images = Jq({"-r", R"jq(.[] | select(.accountId == 278444) | "\(.id) \(.name)")jq"},
                         Nimbrel({"image-list", "--output", "json"}).out);
  EXPECT_EQ(images.out, "2900001 web-golden\n");
}

INSTANTIATE_TEST_SUITE_P(Over, JsonOutput, e2e::BothTransports(), e2e::TransportName);

// One account read over REST and over XML-RPC prints the same bytes.
class JsonOverBothTransports : public JsonOutput {};

TEST_P(JsonOverBothTransports, TheSameBytes) {
  const std::vector<std::vector<std::string>> commands = {{"vs-list"},
                                                          {"vs-list", "--sortby", "cpu"},
                                                          {"vs-detail", "100", "--passwords"},
                                                          {"vs-detail", "101", "--passwords"},
                                                          {"vs-detail", "102"},
                                                          {"vs-credentials", "101"},
                                                          {"vs-options"},
                                                          {"image-list"}};
  for (const auto& args : commands) {
    // Both endpoints belong to one emulator, so both runs read the same account. The REST address
    // is set again on each pass because the previous pass left the XML-RPC one in place.
    env_["NB_ENDPOINT_URL"] = emulator_->RestEndpoint();
    const auto rest = Nimbrel(WithOutput(args, "json"));
    env_["NB_ENDPOINT_URL"] = emulator_->XmlRpcEndpoint();
    const auto xmlrpc = Nimbrel(WithOutput(args, "json"));
    EXPECT_EQ(rest.status, 0) << args[0] << rest.err;
    EXPECT_EQ(xmlrpc.out, rest.out) << testing::PrintToString(args);
  }
}

// One instance is enough, because the test switches the endpoint itself; a second would repeat the
// same comparisons.
INSTANTIATE_TEST_SUITE_P(Once, JsonOverBothTransports, ::testing::Values(e2e::Transport::Rest), e2e::TransportName);

}  // namespace
