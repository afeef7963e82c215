// --output json on every command end to end, against the emulator's built-in account over
// both transports: one table of command lines, each run for its table or sentence and for its
// document. Each document parses, passes through jq, holds what the table or sentence holds
// and is the same over REST and XML-RPC; a failure, a usage message, a command line that does
// not parse and a declined question leave standard output empty and fail; the id that
// vs-create prints is the one vs-list then shows.
#include <algorithm>
#include <set>
#include <sstream>

#include "e2e/support/commands.h"
#include "plugin/metadata/metadata.h"

namespace e2e {
namespace {

struct Case {
  std::vector<std::string> args;  // without --output
  std::string input;              // the answers to its question
  // Renders the document as lines that its table or sentence holds (blanks between cells
  // taken as one).
  std::string jq;
  // What the emulator makes up anew on every call (a GUID, the time), left out when the
  // transports are compared.
  std::string varying;
};

std::string Sentence(const std::string& verb) {
  return R"jq("Virtual server instance: \(.id) is \(if .result then "" else "not " end))jq" + verb + "\"";
}

const std::string kOrder[] = {"-H", "web09", "-D", "example.com", "-c", "2",
                              "-m", "4096",  "-d", "dal10",       "-o", "UBUNTU_LATEST"};

std::vector<std::string> Order(std::vector<std::string> more) {
  std::vector<std::string> args = {"vs-create"};
  args.insert(args.end(), std::begin(kOrder), std::end(kOrder));
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {{"config", "--list"},
       "",
       R"jq("API endpoint: \(.endpoint.value) \(.endpoint.source)", "User name: \(.username.value) \(.username.source)",
            "API key: \(.apiKey.value) \(.apiKey.source)", "Timeout(s): \(.timeout.value) \(.timeout.source)")jq",
       ".endpoint.value"},
      {{"image-list", "--name", "*= CentOS"}, "", R"jq(.[] | "\(.id) \(.name) \(.imageType.name)")jq", ""},
      {{"vs-cancel", "100000064"}, "y\n", Sentence("cancelled."), ""},
      {{"vs-capture", "100000001", "--name", "web01-golden", "--all"},
       "",
       R"jq("vs_id \(.transaction.guestId)", "transaction \(.transaction.transactionStatus.name)",
            "transaction_id \(.transaction.id)", "all_disks \(.allDisks)",
            (select(.id == .transaction.guestId) | "vs_id"))jq",
       ".transaction.createDate"},
      {Order({"--test"}), "",
       R"jq(select(.order.hostname == "web09" and .order.maxMemory == 4096) | "The order is correct.")jq", ""},
      {Order({"--tag", "new", "--wait", "0"}), "y\n",
       R"jq("id \(.id)", "FQDN \(.server.fullyQualifiedDomainName)", "ready \(.ready)",
            (select(.id == .server.id and .order.hostname == "web09" and .server.operatingSystem.passwords == null) |
               "id"))jq",
       ".server.globalIdentifier, .server.createDate, .server.modifyDate"},
      {Order({"--export", "web09.json"}), "",
       R"jq(select(.order.startCpus == 2) | "Virtual server template is exported to: \(.template).")jq", ""},
      {{"vs-options"}, "", R"jq("datacenter \(.datacenters[0].template.datacenter.name)")jq", ""},
      {{"vs-credentials", "100000001"}, "", R"jq(.[] | "\(.username) \(.password)")jq", ""},
      {{"vs-detail", "100000001"},
       "",
       R"jq("id \(.id)", "guid \(.globalIdentifier)", "hostname \(.hostname)", "state \(.powerState.name)")jq",
       ""},
      {{"vs-dns-sync", "100000001", "-a", "--ptr", "--aaaa-record", "--ttl", "3600", "-f"},
       "",
       R"jq((select(.aRecord.type == "a" and .aRecord.host == "web01" and .aRecord.ttl == 3600) |
               "Synchronized A record for virtual server instance: \(.id)."),
            (select(.ptrRecord.data == "web01.example.com") |
               "Synchronized PTR record for virtual server instance: \(.id)."),
            (select(.aaaaRecord.type == "aaaa") | "Synchronized AAAA record for virtual server instance: \(.id)."))jq",
       ""},
      {{"vs-edit", "100000001", "--tag", "web", "--tag", "prod"}, "", Sentence("updated."), ""},
      {{"vs-list", "-d", "dal10", "--sortby", "cpu", "--columns", "tags"},
       "",
       R"jq(.[] | "\(.id) \(.hostname) \(.domain) \(.maxCpu) \(.maxMemory)")jq",
       ""},
      {{"vs-pause", "100000001", "-f"}, "", Sentence("paused."), ""},
      {{"vs-power-off", "100000001", "--soft"}, "y\n", Sentence("power off"), ""},
      {{"vs-power-on", "100000057"}, "y\n", Sentence("power on."), ""},
      {{"vs-ready", "100000001"},
       "",
       R"jq("Virtual server instance: \(.id) is \(if .ready then "" else "not " end)ready.")jq",
       ""},
      {{"vs-ready", "100000176"},
       "",
       R"jq("Virtual server instance: \(.id) is \(if .ready then "" else "not " end)ready.")jq",
       ""},
      {{"vs-reboot", "100000001", "--hard"}, "y\n", Sentence("rebooted."), ""},
      {{"vs-reload", "100000001", "-f"},
       "",
       R"jq(select(.result == "1") | "System reloading for virtual server instance: \(.id) is in progress.")jq",
       ""},
      {{"vs-rescue", "100000001"}, "y\n", Sentence("rebooted."), ""},
      {{"vs-resume", "100000078"}, "y\n", Sentence("resumed."), ""},
      {{"vs-upgrade", "100000001", "--cpu", "4", "--memory", "8192"},
       "y\n",
       R"jq("Order: \(.receipt.orderId) to upgrade virtual server instance: \(.id) is placed.")jq",
       ""},
  };
  return cases;
}

std::vector<std::string> WithJson(std::vector<std::string> args) {
  args.insert(args.end(), {"--output", "json"});
  return args;
}

// The text with every run of blanks made one blank.
std::string OneBlank(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Scripting : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartEmulator(BuiltInSeed());
  }
  Output Jq(const std::vector<std::string>& args, const std::string& input) {
    return e2e::Run("/usr/bin/jq", args, env_, input);
  }
  // The command line run on the account as seeded; a file it names is in the home folder.
  Output Fresh(const std::vector<std::string>& args, const std::string& input) {
    emulator_->Reset();
    std::vector<std::string> inHome = args;
    for (auto& arg : inHome) {
      if (arg.ends_with(".json")) arg = (home_ / arg).string();
    }
    return Nimbrel(inHome, input);
  }
};

// Every command of the catalogue has its line in the table, so every one prints a document.
TEST(ScriptingCases, CoverEveryCommand) {
  std::set<std::string> covered;
  for (const Case& c : Cases()) covered.insert(c.args.front());
  std::set<std::string> commands;
  for (const auto& entry : plugin::metadata::BuildCatalogue().CLI_COMMANDS) commands.insert(entry.name);
  EXPECT_EQ(covered, commands);
}

TEST_P(Scripting, EachDocumentHoldsWhatItsTableOrSentenceHolds) {
  for (const Case& c : Cases()) {
    const std::string line = testing::PrintToString(c.args);
    const Output table = Fresh(c.args, c.input);
    ASSERT_EQ(table.status, 0) << line << "\n" << table.out << table.err;
    const Output document = Fresh(WithJson(c.args), c.input);
    ASSERT_EQ(document.status, 0) << line << "\n" << document.out << document.err;
    EXPECT_TRUE(json::accept(document.out)) << line << "\n" << document.out;
    EXPECT_EQ(document.out.find("\x1b"), std::string::npos) << line;
    EXPECT_EQ(Jq({"-e", "."}, document.out).status, 0) << line;
    const Output rendered = Jq({"-r", c.jq}, document.out);
    ASSERT_EQ(rendered.status, 0) << line << "\n" << rendered.err;
    ASSERT_FALSE(rendered.out.empty()) << line << "\n" << document.out;
    const std::string shown = OneBlank(table.out);
    for (const std::string& held : Lines(rendered.out)) {
      EXPECT_NE(shown.find(held), std::string::npos) << line << ": the table or sentence lacks '" << held << "'\n"
                                                     << table.out << "\n"
                                                     << document.out;
    }
    // The sentences are on standard error, with the questions.
    if (!c.input.empty()) {
      EXPECT_NE(document.err.find("Continue?"), std::string::npos) << line;
    }
  }
}

// A failure, a usage message, a command line that does not parse and a declined question:
// standard output empty, the message on standard error, status 1. Without --output json the
// same lines end as they always have.
TEST_P(Scripting, WhatEndsWithoutAResultLeavesStandardOutputEmpty) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string err;  // a part of standard error
    int tableStatus;  // the status without --output json
  } endings[] = {
      {{"vs-pause"}, "", "Incorrect Usage.\n\nNAME:", 0},
      {{"vs-detail"}, "", "Incorrect Usage.\n\nNAME:", 0},
      {{"vs-credentials", "1", "2"}, "", "Incorrect Usage.\n\nNAME:", 0},
      {{"vs-ready", "x"}, "", "parsing \"x\": invalid syntax", 1},
      {{"vs-reboot", "100000001", "--hard", "--soft", "-f"}, "", "Can only specify either hard or soft.", 0},
      {{"vs-upgrade", "100000001"}, "", "Must provide [--cpu], [--memory], or [--network] to upgrade.", 0},
      {{"vs-capture", "100000001"}, "", "[-n|--name] is required.", 0},
      {{"vs-create", "-H", "web09"}, "", "[-D|--domain] is required.", 0},
      {{"vs-list", "--cpu", "x"}, "", "Incorrect Usage.\n\nNAME:", 0},
      {{"vs-edit", "--bogus", "100000001"}, "", "FAILED", 0},
      {{"vs-cancel", "100000064"}, "n\n", "Aborted.", 0},
      {{"vs-dns-sync", "100000001"}, "\n", "Aborted.", 0},
      {{"vs-upgrade", "100000001", "--cpu", "4"}, "no\n", "Aborted.", 0},
      {Order({}), "", "Aborted.", 0},
      {{"vs-pause", "999", "-f"}, "", "FAILED\n", 1},
      {{"vs-edit", "100000001", "--public-speed", "5"}, "", "speed must be in", 1},
      {{"vs-dns-sync", "100000099", "--aaaa-record", "-f"}, "", "No IP V6 address", 1},
  };
  for (const auto& e : endings) {
    const std::string line = testing::PrintToString(e.args);
    const Output table = Fresh(e.args, e.input);
    EXPECT_EQ(table.status, e.tableStatus) << line << "\n" << table.out << table.err;
    const Output document = Fresh(WithJson(e.args), e.input);
    EXPECT_EQ(document.out, "") << line;
    EXPECT_NE(document.err.find(e.err), std::string::npos) << line << "\n" << document.err;
    EXPECT_EQ(document.status, 1) << line;
  }
  // What a declined question leaves: no order, no change.
  emulator_->Reset();
  emulator_->ResetLog();
  EXPECT_EQ(Nimbrel(WithJson({"vs-cancel", "100000064"}), "n\n").status, 1);
  EXPECT_EQ(ApiCalls(), std::vector<std::string>{});
}

// The script of the README: the new server's id, then the same server in the listing.
TEST_P(Scripting, TheNewServersIdIsTheOneVsListShows) {
  const Output created = Nimbrel(Order({"-f", "--output", "json"}));
  ASSERT_EQ(created.status, 0) << created.err;
  const Output id = Jq({"-r", ".id"}, created.out);
  ASSERT_EQ(id.status, 0);
  const Output listed = Jq({"-r", R"jq(.[] | select(.hostname == "web09") | .id)jq"},
                           Nimbrel({"vs-list", "--hostname", "web09", "--output", "json"}).out);
  EXPECT_EQ(listed.out, id.out);
  EXPECT_NE(Nimbrel({"vs-list", "--hostname", "web09"}).out.find(id.out.substr(0, id.out.size() - 1) + " "),
            std::string::npos);
  const Output ready = Nimbrel({"vs-ready", id.out.substr(0, id.out.size() - 1), "--output", "json"});
  EXPECT_EQ(ready.out, "{\n  \"id\": " + id.out.substr(0, id.out.size() - 1) + ",\n  \"ready\": false\n}\n");
}

// The interactive order: its six questions and the confirmation go to standard error under a
// document; --output alone, either format, still counts as no option and asks.
TEST_P(Scripting, TheQuestionsGoToStandardError) {
  const std::string answers = "web09\nexample.com\n2\n4096\ndal10\nUBUNTU_LATEST\ny\n";
  const Output document = Nimbrel({"vs-create", "--output", "json"}, answers);
  ASSERT_EQ(document.status, 0) << document.err;
  ASSERT_TRUE(json::accept(document.out)) << document.out;
  EXPECT_EQ(json::parse(document.out).at("server").at("fullyQualifiedDomainName"), "web09.example.com");
  for (const char* question : {"Hostname: ", "Operating System Code: ", "Continue?"}) {
    EXPECT_NE(document.err.find(question), std::string::npos) << question;
  }
  const Output table = Nimbrel({"vs-create", "--output", "table"}, answers);
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("Hostname: "), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("web09.example.com"), std::string::npos) << table.out;
}

INSTANTIATE_TEST_SUITE_P(Over, Scripting, BothTransports(), TransportName);

// The same command lines over REST and over XML-RPC print the same bytes, but for what the
// emulator makes up anew on each call.
class ScriptingOverBothTransports : public Scripting {};

TEST_P(ScriptingOverBothTransports, TheSameBytes) {
  for (const Case& c : Cases()) {
    const std::string line = testing::PrintToString(c.args);
    env_["NB_ENDPOINT_URL"] = emulator_->RestEndpoint();
    const Output rest = Fresh(WithJson(c.args), c.input);
    env_["NB_ENDPOINT_URL"] = emulator_->XmlRpcEndpoint();
    const Output xmlrpc = Fresh(WithJson(c.args), c.input);
    ASSERT_EQ(rest.status, 0) << line << rest.err;
    ASSERT_EQ(xmlrpc.status, 0) << line << xmlrpc.err;
    if (c.varying.empty()) {
      EXPECT_EQ(xmlrpc.out, rest.out) << line;
      continue;
    }
    const std::string steady = "del(" + c.varying + ")";
    EXPECT_EQ(Jq({steady}, xmlrpc.out).out, Jq({steady}, rest.out).out) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Once, ScriptingOverBothTransports, ::testing::Values(Transport::Rest), TransportName);

}  // namespace
}  // namespace e2e
