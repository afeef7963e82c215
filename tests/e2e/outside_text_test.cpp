// Text from outside (API answers, API error messages, arguments, configuration files, the
// environment) on the terminal, end to end over both transports: a server whose names carry
// escape sequences and text-direction controls is shown with every one of them escaped, in
// table cells, detail values, message arguments, error texts, configuration errors and
// traces, whether colour is on or off; colour marks only our own text. On a
// pseudo-terminal colour follows CORVANE_COLOR, NO_COLOR and TERM.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/commands.h"
#include "e2e/support/terminal.h"
#include "paths.h"

namespace {

using e2e::json;

// Erase the line and hide what follows, black on black, retitle the window, and a
// right-to-left override: each would hide or rewrite what the row shows.
const std::string kHostname = "web01\x1b[2K\x1b[8mhidden";
const std::string kDomain = "ex\x1b[30;40mample.com";
const std::string kDatacenter = "dal\u202e01";
const std::string kNotes = "rack\x1b]0;pwned\a 12\u2066";
const std::string kStatus = "Act\x1b[Kive";

json HostileSeed() {
  json guest = e2e::Guest(301, kHostname);
  guest["domain"] = kDomain;
  guest["datacenter"]["name"] = kDatacenter;
  guest["notes"] = kNotes;
  guest["status"]["name"] = kStatus;
  e2e::SetAddresses(guest, "169.60.1.5", "10.1.2.3");
  return e2e::SeedWith({{"virtualGuests", {guest}}});
}

// The text with our colour around it when colour is on.
std::string Colour(bool on, const std::string& code, const std::string& text) {
  return on ? "\x1b[1;" + code + "m" + text + "\x1b[0m" : text;
}

std::string ListOutput(bool on) {
  const auto h = [on](const std::string& text) { return Colour(on, "38", text); };
  return h("id") + "    " + h("hostname") + "                    " + h("domain") + "                   " + h("cpu") +
         "   " + h("memory") + "   " + h("primary_ip") + "   " + h("backend_ip") + "   " + h("datacenter") + "    " +
         h("action") + "   \n" + Colour(on, "36", "301") +
         "   web01\\x1b[2K\\x1b[8mhidden   ex\\x1b[30;40mample.com   2     4096     169.60.1.5   10.1.2.3     "
         "dal\\u202e01      \n";
}

std::string DetailOutput(bool on) {
  const auto h = [on](const std::string& text) { return Colour(on, "38", text); };
  const auto row = [on](const std::string& label, const std::string& value) {
    return Colour(on, "36", label) + std::string(13 - label.size(), ' ') + value + "   \n";
  };
  return h("Name") + "         " + h("Value") + "   \n" + row("id", "301") + row("guid", "guid-301") +
         row("hostname", "web01\\x1b[2K\\x1b[8mhidden") + row("domain", "ex\\x1b[30;40mample.com") +
         row("fqdn", "web01\\x1b[2K\\x1b[8mhidden.ex\\x1b[30;40mample.com") + row("status", "Act\\x1b[Kive") +
         row("state", "Running") + row("datacenter", "dal\\u202e01") + row("cpu cores", "2") + row("memory", "4096") +
         row("public ip", "169.60.1.5") + row("private ip", "10.1.2.3") + row("created", "2024-01-01T08:00:00-06:00") +
         row("modified", "2024-01-02T09:30:00Z") + row("notes", "rack\\x1b]0;pwned\\x07 12\\u2066");
}

class OutsideText : public e2e::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartEmulator(HostileSeed());
  }
};

TEST_P(OutsideText, IsShownEscapedWhereverItEntersWithColourOnAndOff) {
  const std::string failed = "FAILED\n";
  const struct Case {
    const char* place;
    std::vector<std::string> args;
    std::string (*out)(bool on);
    std::string err;
    int status;
  } cases[] = {
      {"vs-list cells", {"vs-list"}, ListOutput, "", 0},
      {"vs-detail values", {"vs-detail", "301"}, DetailOutput, "", 0},
      {"a message argument on standard error",
       {"vs-list", "--sortby", "cpu\x1b[2K\u202e"},
       [](bool on) { return Colour(on, "31", "FAILED") + "\n"; },
       "--sortby 'cpu\\x1b[2K\\u202e' is not supported.\n",
       1},
  };
  for (const bool on : {false, true}) {
    env_["CORVANE_COLOR"] = on ? "true" : "false";
    for (const Case& c : cases) {
      const auto result = Nimbrel(c.args);
      EXPECT_EQ(result.out, c.out(on)) << c.place << (on ? ", colour on" : ", colour off");
      EXPECT_EQ(result.err, c.err) << c.place << (on ? ", colour on" : ", colour off");
      EXPECT_EQ(result.status, c.status) << c.place << (on ? ", colour on" : ", colour off");
    }
  }
}

// A message argument on standard output: the path of a template that does not exist, in
// the usage message that ends with the command's help (status 0).
TEST_P(OutsideText, AMessageArgumentIsEscapedBesideTheColouredFailure) {
  std::ifstream golden(std::filesystem::path(paths::kSourceDir) / "tests/e2e/golden/vs_create_help.txt");
  const std::string help((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
  for (const bool on : {false, true}) {
    env_["CORVANE_COLOR"] = on ? "true" : "false";
    const auto result = Nimbrel({"vs-create", "-t", "/nonexistent/\x1b[8m\u202et.json"});
    EXPECT_EQ(result.out, Colour(on, "31", "FAILED") +
                              "\nIncorrect Usage.\n Template file: /nonexistent/\\x1b[8m\\u202et.json does not "
                              "exist.\n" +
                              help);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

// On a terminal, colour is on unless CORVANE_COLOR says otherwise or, when it does not
// decide, NO_COLOR or a dumb terminal turns it off; the hostile names stay escaped.
TEST_P(OutsideText, ColourOnATerminalFollowsCorvaneColorNoColorAndTerm) {
  const struct {
    const char* corvaneColor;
    const char* noColor;
    const char* term;
    bool on;
  } cases[] = {
      {nullptr, nullptr, "xterm", true},  {nullptr, "1", "xterm", false},    {nullptr, "", "xterm", true},
      {nullptr, nullptr, "dumb", false},  {nullptr, nullptr, nullptr, true}, {"true", "1", "dumb", true},
      {"false", nullptr, "xterm", false}, {"TRUE", "1", "xterm", false},
  };
  for (const auto& c : cases) {
    auto env = env_;
    env.erase("CORVANE_COLOR");
    if (c.corvaneColor) env["CORVANE_COLOR"] = c.corvaneColor;
    if (c.noColor) env["NO_COLOR"] = c.noColor;
    if (c.term) env["TERM"] = c.term;
    const auto run = e2e::RunOnTerminal(paths::kNimbrel, {"vs-list"}, env, {});
    EXPECT_EQ(run.screen, ListOutput(c.on)) << (c.corvaneColor ? c.corvaneColor : "-") << " "
                                            << (c.noColor ? c.noColor : "-") << " " << (c.term ? c.term : "-");
    EXPECT_EQ(run.status, 0);
  }
}

// An API error whose message carries escape sequences, over REST (a JSON error) and
// XML-RPC (a fault), from a server that refuses every call.
TEST_P(OutsideText, AnApiErrorTextIsEscapedOnStandardError) {
  const std::string message = "boom \x1b[2K\x1b[8mhidden\u202e";
  httplib::Server api;
  api.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(json{{"error", message}, {"code", "Nimbrel_Exception_Public"}}.dump(), "application/json");
  });
  api.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(
        "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode</name><value>"
        "<string>Nimbrel_Exception_Public</string></value></member><member><name>faultString</name><value><string>"
        "boom &#27;[2K&#27;[8mhidden\u202e</string></value></member></struct></value></fault></methodResponse>",
        "text/xml");
  });
  const int port = api.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { api.listen_after_bind(); });
  env_["NB_ENDPOINT_URL"] =
      "http://127.0.0.1:" + std::to_string(port) + (GetParam() == e2e::Transport::Rest ? "/rest/v3.1" : "/xmlrpc/v3.1");
  for (const bool on : {false, true}) {
    env_["CORVANE_COLOR"] = on ? "true" : "false";
    const auto result = Nimbrel({"vs-detail", "301"});
    EXPECT_EQ(result.out, Colour(on, "31", "FAILED") + "\n");
    EXPECT_EQ(result.err, "Nimbrel_Exception_Public: boom \\x1b[2K\\x1b[8mhidden\\u202e (HTTP 500)\n");
    EXPECT_EQ(result.status, 1);
  }
  api.stop();
  serving.join();
}

// A configuration file's value, a folder named in the environment and a line of ~/.nimbrel,
// each quoted in the error or the warning about its file.
TEST_P(OutsideText, AConfigurationFileIsQuotedEscaped) {
  const auto hostile = home_ / "corvane\x1b[2K\x1b[8m";
  const std::string hostileShown = (home_ / "corvane\\x1b[2K\\x1b[8m").string();
  const auto write = [](const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << content;
  };
  const std::string restOfHostError = ". Correct it, or delete it to start again from the defaults.\n";
  const struct {
    const char* what;
    std::function<void()> setUp;
    std::string err;
    int status;
  } cases[] = {
      {"a host setting's value",
       [&] { write(home_ / ".corvane" / "config.json", "{\"HTTPTimeout\": \"30\u202e\u009b[8m\\u001b[2K\"}"); },
       "Configuration error: The configuration file '" + (home_ / ".corvane" / "config.json").string() +
           "' has the text \"30\\u202e\\u009b[8m\\u001b[2K\" for the setting HTTPTimeout, which must be a whole "
           "number from -2147483648 to 2147483647" +
           restOfHostError,
       1},
      {"the folder of the host file",
       [&] {
         env_["CORVANE_HOME"] = hostile.string();
         write(hostile / ".corvane" / "config.json", "[]");
       },
       "Configuration error: The configuration file '" + hostileShown +
           "/.corvane/config.json' holds a list, not an object of settings" + restOfHostError,
       1},
      {"the folder of the plug-in file",
       [&] {
         env_["CORVANE_HOME"] = hostile.string();
         write(hostile / ".corvane" / "plugins" / "nimbrel" / "config.json", "[]");
       },
       "The configuration file '" + hostileShown +
           "/.corvane/plugins/nimbrel/config.json' does not hold a JSON object\n",
       1},
      {"a line of ~/.nimbrel", [&] { write(home_ / ".nimbrel", "[nimbrel]\nbroken\x1b[2K\x1b[8m\u202e line\n"); },
       "DATE [WARN] session: Could not parse " + (home_ / ".nimbrel").string() +
           " : invalid INI syntax on line 2: broken\\x1b[2K\\x1b[8m\\u202e line\n",
       0},
  };
  const std::regex date(R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  for (const auto& c : cases) {
    std::filesystem::remove_all(home_ / ".corvane");
    std::filesystem::remove_all(hostile);
    std::filesystem::remove(home_ / ".nimbrel");
    env_["CORVANE_HOME"] = home_.string();
    c.setUp();
    const auto result = Nimbrel({"vs-list"});
    EXPECT_EQ(std::regex_replace(result.err, date, "$1DATE "), c.err) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
  }
}

// With the trace on, what a hostile server answers and what the user typed are dumped
// escaped, their lines kept: an HTTP head's lines end as they do on the wire.
TEST_P(OutsideText, TracesShowRequestsAndAnswersEscapedWithTheirLinesKept) {
  const bool rest = GetParam() == e2e::Transport::Rest;
  httplib::Server api;
  const auto answer = [&](const httplib::Request&, httplib::Response& res) {
    if (rest) {
      res.set_content("{\"id\": 301, \"hostname\": \"web01\x1b[2K\x1b[8mhidden\u202e\"}", "application/json");
    } else {
      res.set_content(
          "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>hostname</name>"
          "<value><string>web01\x1b[2K\x1b[8mhidden\u202e</string></value></member></struct></value></param>"
          "</params></methodResponse>",
          "text/xml");
    }
  };
  api.Get(".*", answer);
  api.Post(".*", answer);
  api.Put(".*", answer);
  const int port = api.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { api.listen_after_bind(); });
  env_["NB_ENDPOINT_URL"] = "http://127.0.0.1:" + std::to_string(port) + (rest ? "/rest/v3.1" : "/xmlrpc/v3.1");
  env_["CORVANE_TRACE"] = "true";
  // A line of each dump as it is written: the answer on its own entry over REST, the
  // request's head line over XML-RPC.
  const std::string kept = rest ? " [DEBUG] Response:  {\"id\": 301, \"hostname\": \"web01\\x1b[2K"
                                : "->>>Request:\nPOST /xmlrpc/v3.1/Nimbrel_Virtual_Guest HTTP/1.1\r\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string shown;  // escaped in the trace
  } cases[] = {
      {"an answer", {"vs-detail", "301"}, "web01\\x1b[2K\\x1b[8mhidden\\u202e"},
      {"a request", {"vs-edit", "301", "--tag", "web\u202e01\u2066"}, "web\\u202e01\\u2066"},
  };
  for (const auto& c : cases) {
    const auto result = Nimbrel(c.args);
    EXPECT_NE(result.err.find(c.shown), std::string::npos) << c.what << "\n" << result.err;
    EXPECT_NE(result.err.find(kept), std::string::npos) << c.what << "\n" << result.err;
    for (const std::string raw : {"\x1b", "\u202e", "\u2066"}) {
      EXPECT_EQ(result.err.find(raw), std::string::npos) << c.what << "\n" << result.err;
    }
  }
  api.stop();
  serving.join();
}

INSTANTIATE_TEST_SUITE_P(Over, OutsideText, e2e::BothTransports(), e2e::TransportName);

}  // namespace
