// What a user reads when something outside the command goes wrong: answers
// that are not what the API should send, broken configuration and template
// files, unusable endpoints, missing libraries and a missing home folder.
// Each test shows the whole message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/commands.h"

namespace {

namespace fs = std::filesystem;
using e2e::json;

// An API stand-in that answers every request with one status and body.
class FixedAnswer {
 public:
  FixedAnswer(int status, std::string body, std::string type = "application/json", httplib::Headers headers = {}) {
    auto answer = [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      for (const auto& [name, value] : headers) res.set_header(name, value);
      res.set_content(body, type);
    };
    server_.Get(".*", answer);
    server_.Post(".*", answer);
    server_.Put(".*", answer);
    server_.Delete(".*", answer);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  FixedAnswer(const FixedAnswer&) = delete;
  FixedAnswer& operator=(const FixedAnswer&) = delete;
  ~FixedAnswer() {
    server_.stop();
    thread_.join();
  }
  std::string Endpoint(const std::string& path = "/rest/v3.1") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class Messages : public e2e::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartEmulator(e2e::SeedWith({{"virtualGuests", {e2e::Guest(401, "web1")}}}));
  }

  // A folder holding a file that is no library, under the given name.
  std::string BrokenLibrary(const std::string& name) {
    const auto folder = home_ / "broken-libraries";
    fs::create_directories(folder);
    std::ofstream(folder / name) << "not a library";
    return folder.string();
  }
};

// What a user reads of an HTML page answered with the status to the call below the endpoint.
std::string htmlPage(int status, const std::string& call) {
  return "the answer is an HTML page, not the API's (HTTP " + std::to_string(status) + ", URL: 'ENDPOINT/" + call +
         "'): check the endpoint, and whether a proxy or a network's login page stands in the way\n";
}

constexpr const char* kHtmlPage =
    "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head><body>Bad gateway</body></html>\n";

TEST_P(Messages, AnswersThatAreNotWhatTheApiSendsAreDescribed) {
  struct Case {
    int status;
    std::string body;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {502, kHtmlPage, {"vs-list"}, htmlPage(502, "Nimbrel_Account/getVirtualGuests.json")},
      {200, kHtmlPage, {"vs-list"}, htmlPage(200, "Nimbrel_Account/getVirtualGuests.json")},
      {200, kHtmlPage, {"vs-detail", "401"}, htmlPage(200, "Nimbrel_Virtual_Guest/401.json")},
      {200, "", {"vs-detail", "401"}, "the API answered with an empty body, not JSON\n"},
      {200,
       "5",
       {"vs-detail", "401"},
       "the API's answer could not be read: expected an object (Virtual_Guest) at byte 0, found '5'\n"},
      {200,
       R"({"id": 401, "hostname": 42})",
       {"vs-detail", "401"},
       "the API's answer could not be read: expected a text for the member hostname of Virtual_Guest at byte 24, "
       "found '42}'\n"},
      {200,
       R"({"id": 401, "datacenter": {"name": ["dal10"]}})",
       {"vs-detail", "401"},
       "the API's answer could not be read: expected a text for the member datacenter.name of Virtual_Guest at "
       "byte 35, found '[\"dal10\"]}}'\n"},
      {200,
       "[{\"id\": 401, \"hostname\": \"web\x01\n",
       {"vs-list"},
       "the API's answer could not be read: a text that is not closed: the JSON is broken or cut short\n"},
      {200,
       R"([{"id": 401}] [])",
       {"vs-list"},
       "the API's answer could not be read: expected the end of the text at byte 14, found '[]'\n"},
      {200, "maybe", {"vs-pause", "401", "-f"}, "the API answered 'maybe' where true or false was expected\n"},
      {200, kHtmlPage, {"vs-pause", "401", "-f"}, htmlPage(200, "Nimbrel_Virtual_Guest/401/pause.json")},
  };
  for (const auto& c : cases) {
    FixedAnswer api(c.status, c.body);
    env_["NB_ENDPOINT_URL"] = api.Endpoint();
    const auto result = Nimbrel(c.args);
    std::string err = c.err;
    if (const auto at = err.find("ENDPOINT"); at != std::string::npos) err.replace(at, 8, api.Endpoint());
    EXPECT_EQ(result.err, err) << c.body;
    EXPECT_EQ(result.out, "FAILED\n") << c.body;
    EXPECT_EQ(result.status, 1) << c.body;
  }
}

// An answer that asks to come back later says when, the same over either transport.
TEST_P(Messages, AnswersThatAskToWaitSayWhen) {
  struct Case {
    int status;
    std::string body;
    std::string type;
    httplib::Headers headers;
    std::string err;  // URL stands for the request's URL
  };
  const Case cases[] = {
      {429,
       "Too many requests, retry",
       "text/plain",
       {{"Retry-After", "30"}},
       "the API answered 'Too many requests, retry' (HTTP 429, URL: 'URL'): the API limits the rate of requests; try "
       "again in 30 seconds\n"},
      {503, "", "text/plain", {}, "the service is unavailable for now (HTTP 503, URL: 'URL'): try again later\n"},
  };
  for (const auto& c : cases) {
    for (const std::string path : {"/rest/v3.1", "/xmlrpc/v3.1"}) {
      FixedAnswer api(c.status, c.body, c.type, c.headers);
      env_["NB_ENDPOINT_URL"] = api.Endpoint(path);
      const auto result = Nimbrel({"vs-list"});
      const std::string call = path == "/rest/v3.1" ? "/Nimbrel_Account/getVirtualGuests.json" : "/Nimbrel_Account";
      std::string err = c.err;
      err.replace(err.find("URL'"), 3, api.Endpoint(path) + call);
      EXPECT_EQ(result.err, err);
      EXPECT_EQ(result.out, "FAILED\n");
      EXPECT_EQ(result.status, 1);
    }
  }
}

// A successful answer with nothing in it (or only blanks) is no empty list: either transport
// says so with the URL, and the command fails as every failure does ("FAILED" on standard
// output, or on standard error under --output json, whose standard output stays empty).
TEST_P(Messages, AnEmptyAnswerToAListingIsNoList) {
  struct Case {
    std::vector<std::string> args;
    std::string restCall, xmlRpcCall;  // below the endpoint
  };
  const std::string kImages = "Nimbrel_Virtual_Guest_Block_Device_Template_Group";
  const Case cases[] = {
      {{"vs-list"}, "Nimbrel_Account/getVirtualGuests.json", "Nimbrel_Account"},
      {{"vs-list", "--hourly", "--sortby", "id"}, "Nimbrel_Account/getHourlyVirtualGuests.json", "Nimbrel_Account"},
      {{"vs-list", "--output", "json"}, "Nimbrel_Account/getVirtualGuests.json", "Nimbrel_Account"},
      {{"image-list"}, kImages + "/getPublicImages.json", kImages},
      {{"image-list", "--private"}, "Nimbrel_Account/getPrivateBlockDeviceTemplateGroups.json", "Nimbrel_Account"},
      {{"image-list", "--output", "json"}, kImages + "/getPublicImages.json", kImages},
  };
  for (const auto& c : cases) {
    const bool asJson = c.args.back() == "json";
    for (const std::string body : {"", " \r\n\t\n"}) {
      for (const std::string path : {"/rest/v3.1", "/xmlrpc/v3.1"}) {
        const bool rest = path == "/rest/v3.1";
        FixedAnswer api(200, body, rest ? "application/json" : "text/xml");
        env_["NB_ENDPOINT_URL"] = api.Endpoint(path);
        const auto result = Nimbrel(c.args);
        std::string where = path + ", body '" + body + "':";
        for (const auto& arg : c.args) where += " " + arg;
        EXPECT_EQ(result.err, std::string(asJson ? "FAILED\n" : "") +
                                  "the API answered with an empty body where a list was expected (HTTP 200, URL: '" +
                                  api.Endpoint(path) + "/" + (rest ? c.restCall : c.xmlRpcCall) +
                                  "'): try again, and check the endpoint if it goes on\n")
            << where;
        EXPECT_EQ(result.out, asJson ? "" : "FAILED\n") << where;
        EXPECT_EQ(result.status, 1) << where;
      }
    }
  }
}

TEST_P(Messages, TheEmulatorsHtmlFaultIsAnHtmlPage) {
  emulator_->SetFaults({{"htmlRate", 1}});
  const auto result = Nimbrel({"vs-list"});
  std::string expected = htmlPage(500, "Nimbrel_Account/getVirtualGuests.json");
  expected.replace(expected.find("ENDPOINT"), 8, emulator_->RestEndpoint());
  EXPECT_EQ(result.err, expected);
  EXPECT_EQ(result.status, 1);
}

TEST_P(Messages, ATemplateFileNamesItselfAndTheMember) {
  struct Case {
    std::string content;
    std::string error;
    // Where a broken text stops being JSON is the parser's to say: the byte it names, and
    // what it shows from there, move with the JSON library's version and are not compared.
    bool whereIsTheParsers = false;
  };
  const Case cases[] = {
      {"[1, 2]", "expected an object (Virtual_Guest) at byte 0, found '[1, 2]'"},
      {R"({"hostname": "web1", "startCpus": "two"})",
       "expected a whole number for the member startCpus of Virtual_Guest at byte 34, found '\"two\"}'"},
      {R"({"datacenter": "dal10"})",
       "expected an object (Location) for the member datacenter of Virtual_Guest at byte 15, found '\"dal10\"}'"},
      {"{not json", "the JSON is broken or cut short", true},
  };
  const auto file = home_ / "order.json";
  for (const auto& c : cases) {
    std::ofstream(file) << c.content;
    const auto result = Nimbrel({"vs-create", "-t", file.string()});
    const std::string failed =
        "FAILED\nIncorrect Usage.\n The template file " + file.string() + " could not be read: " + c.error;
    ASSERT_THAT(result.out, ::testing::StartsWith(failed));
    std::string rest = result.out.substr(failed.size());
    if (c.whereIsTheParsers) rest = std::regex_replace(rest, std::regex("^ at byte [0-9]+, found '[^']*'"), "");
    EXPECT_THAT(rest, ::testing::StartsWith(". A template written by vs-create --export shows what it holds.\nNAME:\n"))
        << result.out;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ApiCalls(), std::vector<std::string>{});
  }
}

TEST_P(Messages, ABrokenHostConfigurationFileNamesItselfAndTheSetting) {
  const std::string path = (home_ / ".corvane" / "config.json").string();
  struct Case {
    json config;
    std::string error;
  };
  const Case cases[] = {
      {{{"HTTPTimeout", "30"}},
       "has the text \"30\" for the setting HTTPTimeout, which must be a whole number from -2147483648 to "
       "2147483647"},
      {{{"Locale", {{"lang", "de"}}}}, "has an object for the setting Locale, which must be a text"},
  };
  for (const auto& c : cases) {
    WriteHostConfig(c.config);
    const auto result = Nimbrel({"vs-list"});
    EXPECT_EQ(result.err, "Configuration error: The configuration file '" + path + "' " + c.error +
                              ". Correct it, or delete it to start again from the defaults.\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
  }
  std::ofstream(path) << "{\"Locale\": ";
  EXPECT_EQ(Nimbrel({"vs-list"}).err,
            "Configuration error: The configuration file '" + path +
                "' is not valid JSON: parse error at line 1, column 12: syntax error while parsing value - unexpected "
                "end of input; expected '[', '{', or a literal. Correct it, or delete it to start again from the "
                "defaults.\n");
}

TEST_P(Messages, AnEndpointThatCannotBeUsedIsShown) {
  struct Case {
    std::string endpoint;
    std::string err;
  };
  const Case cases[] = {
      {"http://127.0.0.1:PORT/rest/v3.1",
       "Error during HTTP request: the URL is not valid: its port is not a number from 0 to 65535 (URL: "
       "'http://127.0.0.1:PORT/rest/v3.1/Nimbrel_Account/getVirtualGuests.json')\n"},
      {"ftp://127.0.0.1/rest/v3.1",
       "Error during HTTP request: only http:// and https:// URLs can be used (URL: "
       "'ftp://127.0.0.1/rest/v3.1/Nimbrel_Account/getVirtualGuests.json')\n"},
      {"/rest/v3.1",
       "Error during HTTP request: the URL is not valid: it does not start with http:// or https:// (URL: "
       "'/rest/v3.1/Nimbrel_Account/getVirtualGuests.json')\n"},
      {"http://127.0.0.1:PORT/xmlrpc/v3.1",
       "Could not create an xmlrpc client for Nimbrel_Account: the URL is not valid: its port is not a number from 0 "
       "to 65535 (URL: 'http://127.0.0.1:PORT/xmlrpc/v3.1/Nimbrel_Account')\n"},
  };
  for (const auto& c : cases) {
    env_["NB_ENDPOINT_URL"] = c.endpoint;
    const auto result = Nimbrel({"vs-list"});
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1);
  }
}

TEST_P(Messages, AMissingLibraryIsNamedWithItsPackage) {
  env_["LD_LIBRARY_PATH"] = BrokenLibrary("libcurl.so.4");
  // Why the file is no library is the system loader's to say.
  const std::string err = Nimbrel({"vs-list"}).err;
  const std::string named =
      "Error during HTTP request: libcurl.so.4 could not be loaded (" + env_["LD_LIBRARY_PATH"] + "/libcurl.so.4: ";
  EXPECT_THAT(err, ::testing::StartsWith(named));
  EXPECT_THAT(err, ::testing::EndsWith("). It comes with the Debian package libcurl4: sudo apt install libcurl4\n"));
}

TEST_P(Messages, WithoutHomeTheConfigurationFolderIsPrivateWhereverItIsMade) {
  env_.erase("HOME");
  env_["CORVANE_HOME"] = (home_ / "elsewhere").string();
  const auto result = Nimbrel({"vs-list"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  struct stat info {};
  ASSERT_EQ(::stat((home_ / "elsewhere" / ".corvane").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((home_ / "elsewhere" / ".corvane" / "tmp").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_TRUE(fs::exists(home_ / "elsewhere" / ".corvane" / "config.json"));
}

TEST_P(Messages, HelpAndVersionReachThePluginThroughTheHost) {
  const auto version = Corvane({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, ::testing::MatchesRegex("nimbrel version [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  const auto help = Corvane({"help", "vs-list"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, Nimbrel({"help", "vs-list"}).out);
  EXPECT_THAT(help.out, ::testing::HasSubstr("vs-list"));
  EXPECT_EQ(Corvane({"h", "vs-list"}).out, help.out);
  EXPECT_EQ(Corvane({"--help"}).out, Nimbrel({"--help"}).out);
}

// These messages come from the JSON answers of REST endpoints and from the files and libraries
// the plug-in reads; none depends on the transport of the emulator's account.
INSTANTIATE_TEST_SUITE_P(Over, Messages, ::testing::Values(e2e::Transport::Rest), e2e::TransportName);

}  // namespace
