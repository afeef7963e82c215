// config end to end: the listing, and the interactive configuration on a
// pseudo-terminal against the emulator (the public and private hosts pointed
// at it), with an API key or a portal password, and every way it can fail:
// what the terminal showed, the exit status, the requests on the wire, the
// terminal's echo afterwards and the plug-in file, written or left as it was.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "e2e/support/commands.h"
#include "e2e/support/terminal.h"

namespace {

using e2e::json;

const std::string kDemoKey = e2e::Emulator::kApiKey;
// Neither password is 64 characters long, so config takes both for passwords and logs in with
// them.
const std::string kDemoPassword = "Demo-Portal-2024!";
const std::string kKeylessPassword = "Keyless-Portal-2024!";
const std::string kOpsKey = "a9c3e7f1b5d8024c6e0a4f8b2d6c1e5a9f3b7d0c4e8a2f6b1d5c9e3a7f0b4d8c";
// It has the length of a key, so it is checked as a key and refused by the API instead of being
// tried as a password at the login.
const std::string kWrongKey(64, 'f');

// A plug-in file as an earlier configuration left it (spacing of its own, so that a
// rewrite would show).
const std::string kPreviousFile =
    "{\"NimbrelApiEndpoint\":\"https://old.example/rest/v3.1\",  \"NimbrelApiKey\":\"old-key-0123456789\","
    "\"NimbrelUsername\":\"olduser\"}";

using e2e::ReadText;

// A loopback port on which nothing listens.
int ClosedPort() {
  // The kernel picks the port: the address is bound with port 0 and getsockname reads back the
  // number. The socket is never set to listen and is closed before the number is returned, so a
  // connection to it is refused.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// The questions in the order config asks them, each with the keys typed in answer.
std::vector<e2e::Answer> Answers(const std::string& user, const std::string& secret, const std::string& endpoint,
                                 const std::string& confirm, std::optional<std::string> url = std::nullopt) {
  // Each question is recognised by its opening words up to the bracket, so the same answers work
  // whatever default stands inside it. The line feed added to each answer is the Enter key.
  std::vector<e2e::Answer> answers = {{"Username [", user + "\n"},
                                      {"API Key or password [", secret + "\n"},
                                      {"Endpoint (public|private|custom) [", endpoint + "\n"}};
  // The URL is asked between the endpoint and the confirmation, and only after "custom". No value
  // means that the question is not expected; an empty string means that it is answered with Enter
  // alone.
  if (url) answers.push_back({"Endpoint URL [", *url + "\n"});
  answers.push_back({"Are you sure", confirm + "\n"});
  return answers;
}

// Fixture for the config tests. Its helpers build the expected text from scratch: the questions,
// the summary and the listing as the terminal shows them, the stored file, and one line for each
// request in the emulator's log. Tests compare whole texts with these, so an extra line, blank or
// request fails them too.
class Config : public e2e::ConfigTest {
 protected:
  // The endpoint that config stores for "public". It ends in v3.1, while the built-in default that
  // the listing shows when nothing is stored ends in v3.
  std::string Public() const { return emulator_->BaseUrl() + "/rest/v3.1"; }

  // An earlier configuration's file, and the host's files that every run reads.
  void StorePrevious() {
    // A failed ASSERT returns from this helper only; the test that called it goes on.
    ASSERT_EQ(Nimbrel({"config", "--list"}).status, 0);
    std::ofstream(ConfigFile(), std::ios::binary | std::ios::trunc) << kPreviousFile;
  }

  // The file as config writes it: sorted keys, two blanks of indentation, no final line feed.
  static std::string Stored(const std::string& endpoint, const std::string& key, const std::string& user) {
    // The values are pasted in without JSON escaping, so they must not contain quotation marks or
    // backslashes.
    return "{\n  \"NimbrelApiEndpoint\": \"" + endpoint + "\",\n  \"NimbrelApiKey\": \"" + key +
           "\",\n  \"NimbrelUsername\": \"" + user + "\"\n}";
  }

  // The requests the emulator received, one line each: transport, path, API method,
  // the object id, the authentication sent, the login's parameters and the status.
  static std::vector<std::string> Wire(e2e::Emulator& emulator) {
    std::vector<std::string> lines;
    const json log = emulator.Requests();
    // The placeholder keeps a missing log from passing as "no requests": it makes a comparison
    // with an empty list fail.
    if (!log.is_array()) return {"(no request log)"};
    for (const auto& entry : log) {
      const std::string protocol = entry.value("protocol", "");
      std::string line = protocol + " " + entry.value("method", "") + " " + entry.value("path", "") + " " +
                         entry.value("apiMethod", "");
      // Calls without an object id get no id part, so the login line has none while the key calls
      // made with its token do.
      if (entry.contains("id") && !entry["id"].is_null()) line += " id=" + entry["id"].dump();
      // REST carries the user in the Authorization header. XML-RPC carries its authentication in
      // the headers member of the request body, so the two are read from different places of the
      // log entry.
      if (protocol == "rest") {
        line += entry["headers"].contains("Authorization") ? " basic:" + entry.value("user", "") : " anonymous";
      } else {
        const json headers = entry["xmlrpc"].value("headers", json::object());
        line += " authenticate=" + (headers.contains("authenticate") ? headers["authenticate"].dump() : "none");
        // Parameters are shown for the login only, where they tell which user name was sent.
        if (entry.value("apiMethod", "") == "getPortalLoginToken")
          line += " params=" + entry["xmlrpc"]["params"].dump();
      }
      lines.push_back(line + " " + std::to_string(entry.value("status", 0)));
    }
    return lines;
  }
  std::vector<std::string> Wire() { return Wire(*emulator_); }

  // The login is sent before there is a token, hence authenticate=none. The log holds "(not
  // logged)" where the password was, so these lines prove the user name and the status but not
  // which password was typed.
  static std::string LoginLine(const std::string& user, int status) {
    return "xmlrpc POST /xmlrpc/v3.1/Nimbrel_User_Customer getPortalLoginToken authenticate=none params=[\"" + user +
           "\",\"(not logged)\",null,null] " + std::to_string(status);
  }
  // A call made with the token from the login. The user id appears twice, as the object the method
  // is called on and inside the token's authentication, and both must be the same user.
  static std::string TokenLine(const std::string& method, int userId) {
    return "xmlrpc POST /xmlrpc/v3.1/Nimbrel_User_Customer " + method + " id=" + std::to_string(userId) +
           " authenticate={\"authToken\":\"(not logged)\",\"complexType\":\"PortalLoginToken\",\"userId\":" +
           std::to_string(userId) + "} 200";
  }

  // What the terminal shows up to the summary, for answers typed with echo on.
  static std::string Questions(const std::string& user, const std::string& existingUser, const std::string& maskedKey,
                               const std::string& type, const std::string& endpoint) {
    // The key is typed with echo off, so its line holds nothing after the prompt. The bracketed
    // texts are the defaults offered: existingUser, maskedKey and type; user and endpoint are what
    // was typed.
    return "\nUsername [" + existingUser + "]> " + user + "\n" + "\nAPI Key or password [" + maskedKey + "]> \n" +
           "\nEndpoint (public|private|custom) [" + type + "]> " + endpoint + "\n";
  }

  // A table of names and values as the terminal prints it: the first column padded to its
  // widest cell, every cell followed by three blanks.
  static std::string Table(const std::vector<std::pair<std::string, std::string>>& rows) {
    // In the summary the widest name is "Endpoint URL" with 12 characters, so "Name" is followed
    // by 12 - 4 + 3 = 11 blanks.
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    std::string text;
    for (const auto& [name, value] : rows) text += name + std::string(width - name.size() + 3, ' ') + value + "   \n";
    return text;
  }

  // The endpoint is the resolved URL, not the word typed: "public" appears here as the address
  // from Public().
  static std::string Summary(const std::string& user, const std::string& maskedKey, const std::string& endpoint) {
    return Table({{"Name", "Value"}, {"User name", user}, {"API key", maskedKey}, {"Endpoint URL", endpoint}});
  }

  // A setting as "config --list" shows it: the value and where it comes from.
  struct Shown {
    std::string value, source;
  };

  // The listing: what a command would use, each value with its source; the time-out from the
  // host file. Every column but the last padded to its widest cell, every cell followed by
  // three blanks.
  std::string Listing(const Shown& endpoint, const Shown& user, const Shown& key, const std::string& timeout) const {
    const std::vector<std::vector<std::string>> rows = {
        {"Name", "Value", "Source"},
        {"API endpoint: ", endpoint.value, endpoint.source},
        {"User name: ", user.value, user.source},
        {"API key: ", key.value, key.source},
        {"Timeout(s): ", timeout, (home_ / ".corvane" / "config.json").string()}};
    // The last column has no width because it is not padded. The labels' trailing blank counts:
    // "API endpoint: " is 14 characters, so "Name" is followed by 14 - 4 + 3 = 13 blanks.
    std::size_t widths[2] = {0, 0};
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < 2; ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    std::string text;
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < 2; ++i) text += row[i] + std::string(widths[i] - row[i].size() + 3, ' ');
      text += row[2] + "   \n";
    }
    return text;
  }
  std::string StoreFile() const { return ConfigFile().string(); }
  // A setting that no place provides has an empty value, and its source column says so.
  static Shown NotSet() { return {"", "not set"}; }

  // It has no line feed at the end because the typed answer is echoed on the same line.
  static constexpr const char* kConfirm = "\nAre you sure you want to write settings to configurations?> ";
};

TEST_F(Config, ListsTheDefaultsWhenNothingIsStoredAndCallsNoApi) {
  // The time-out is the one value taken from the host's own file, so 45 must come back in the last
  // row.
  WriteHostConfig({{"HTTPTimeout", 45}});
  const auto result = Nimbrel({"config", "--list"});
  EXPECT_EQ(result.status, 0);
  // The endpoint a command would use: the built-in one, of the older API version.
  EXPECT_EQ(result.out, Listing({emulator_->BaseUrl() + "/rest/v3", "built-in default"}, NotSet(), NotSet(), "45"));
  EXPECT_EQ(result.err, "");
  // The listing only reads settings; one request to the emulator would fail this.
  EXPECT_EQ(Wire(), std::vector<std::string>{});

  // Without the variables (or with them empty), the real service's hosts.
  const Shown builtIn{"https://api.nimbrel.net/rest/v3", "built-in default"};
  env_.erase("NB_PUBLIC_BASE_URL");
  EXPECT_EQ(Nimbrel({"config", "--list"}).out, Listing(builtIn, NotSet(), NotSet(), "45"));
  env_["NB_PUBLIC_BASE_URL"] = "";
  EXPECT_EQ(Nimbrel({"config", "--list"}).out, Listing(builtIn, NotSet(), NotSet(), "45"));
}

// Each value is shown as a command would use it, from the first place that has one: what nb
// config stored, NB_*, NIMBREL_*, ~/.nimbrel; the key masked wherever it comes from.
TEST_F(Config, ListsWhatACommandWouldUseAndWhereEachValueComesFrom) {
  // The places are filled from the weakest to the strongest, so each later listing shows a new
  // place winning over those already there. The lowest, the file in the home directory, starts
  // with all three values.
  std::ofstream(home_ / ".nimbrel") << "[nimbrel]\nusername = file-user\napi_key = " << kDemoKey
                                    << "\nendpoint_url = https://file.example/rest/v3.1\n";
  const std::string file = (home_ / ".nimbrel").string();
  EXPECT_EQ(Nimbrel({"config", "--list"}).out,
            Listing({"https://file.example/rest/v3.1", file}, {"file-user", file}, {"********1e5f", file}, "0"));

  // The variables replace the file's values one by one. The time-out stays "0" throughout, as this
  // test writes no host configuration.
  env_["NIMBREL_USERNAME"] = "nimbrel-user";
  env_["NIMBREL_API_KEY"] = "nimbrel-variable-key-0000";
  env_["NB_ENDPOINT_URL"] = "https://nb.example/xmlrpc/v3.1";
  EXPECT_EQ(Nimbrel({"config", "--list"}).out,
            Listing({"https://nb.example/xmlrpc/v3.1", "NB_ENDPOINT_URL"}, {"nimbrel-user", "NIMBREL_USERNAME"},
                    {"********0000", "NIMBREL_API_KEY"}, "0"));

  // NB_USERNAME is set together with a stored user name, and the stored one must win. The stored
  // file has no other member, so the endpoint and the key still come from the variables: each
  // value is looked up by itself, not taken with the rest of its source.
  env_["NB_USERNAME"] = "nb-user";
  std::filesystem::create_directories(ConfigFile().parent_path());
  std::ofstream(ConfigFile()) << R"({"NimbrelUsername": "stored-user"})";
  const auto result = Nimbrel({"config", "--list"});
  EXPECT_EQ(result.out, Listing({"https://nb.example/xmlrpc/v3.1", "NB_ENDPOINT_URL"}, {"stored-user", StoreFile()},
                                {"********0000", "NIMBREL_API_KEY"}, "0"));
  // The key from the file was replaced before this run, so it must not appear even as a leftover.
  EXPECT_EQ(result.out.find(kDemoKey), std::string::npos);
  EXPECT_EQ(Wire(), std::vector<std::string>{});
}

TEST_F(Config, ListsTheStoredSettingsWithTheKeyMasked) {
  StorePrevious();
  // Replaces the earlier settings with a full set, so every source in the listing is the stored
  // file.
  std::ofstream(ConfigFile(), std::ios::trunc) << Stored("https://gw.example/rest/v3.1", kDemoKey, "demo");
  const auto result = Nimbrel({"config", "--list"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, Listing({"https://gw.example/rest/v3.1", StoreFile()}, {"demo", StoreFile()},
                                {"********1e5f", StoreFile()}, "0"));
  EXPECT_EQ(result.out.find(kDemoKey), std::string::npos);

  // A short key shows no characters of its own.
  std::ofstream(ConfigFile(), std::ios::trunc) << Stored("", "short-key", "demo");
  // "short-key" has 9 characters and shows as asterisks only, while the 18-character key of the
  // earlier file shows its last four. The empty stored endpoint counts as not stored, so the
  // built-in default is listed.
  EXPECT_EQ(Nimbrel({"config", "--list"}).out, Listing({emulator_->BaseUrl() + "/rest/v3", "built-in default"},
                                                       {"demo", StoreFile()}, {"********", StoreFile()}, "0"));
}

TEST_F(Config, StoresAKeyCheckedOverRestWithoutEverShowingIt) {
  const auto run = Configure(Answers("demo", kDemoKey, "public", "y"));
  EXPECT_EQ(run.status, 0) << run.screen << run.err;
  // The screen is compared whole, so the key would be noticed wherever it was printed. Only its
  // last four characters may appear, in the summary.
  EXPECT_EQ(run.screen, Questions("demo", "", "", "public", "public") + Summary("demo", "********1e5f", Public()) +
                            kConfirm + "y\nConfiguration is updated successfully.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.echoOn);
  // One request is expected: the key is checked once, and storing it calls nothing.
  EXPECT_EQ(Wire(), std::vector<std::string>{"rest GET /rest/v3.1/Nimbrel_Account/getCurrentUser.json getCurrentUser "
                                             "basic:demo 200"});
  EXPECT_EQ(ReadText(ConfigFile()), Stored(Public(), kDemoKey, "demo"));
  struct stat info {};
  ASSERT_EQ(stat(ConfigFile().c_str(), &info), 0);
  // The file holds the key in plain text, so only its owner may read or write it. The mask drops
  // the file type bits from the mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The listing shows what was stored, and the next command runs with it.
  EXPECT_EQ(Nimbrel({"config", "--list"}).out,
            Listing({Public(), StoreFile()}, {"demo", StoreFile()}, {"********1e5f", StoreFile()}, "0"));
  // Clears the requests of the configuration, so that the count below is that of vs-list alone.
  emulator_->ResetLog();
  const auto list = Nimbrel({"vs-list"});
  EXPECT_EQ(list.status, 0) << list.out << list.err;
  EXPECT_EQ(Wire().size(), 1u);
  // Status 200 for this user shows that the stored name and key were sent and accepted.
  EXPECT_NE(Wire().at(0).find("basic:demo 200"), std::string::npos);
}

TEST_F(Config, TheEndpointAnswerIsComparedExactlyAndAnythingElseIsPublic) {
  // "Private" differs from the accepted word in one capital, "garbage" matches nothing, and the
  // empty answer is Enter alone. All three must end at the public endpoint.
  for (const std::string answer : {"Private", "garbage", ""}) {
    SCOPED_TRACE(answer);
    emulator_->ResetLog();
    // Without this the second pass would offer the stored user and masked key in its brackets, and
    // the expected questions have them empty.
    std::filesystem::remove(ConfigFile());
    // "yes" confirms as "y" does in other tests.
    const auto run = Configure(Answers("ops", kOpsKey, answer, "yes"));
    EXPECT_EQ(run.status, 0) << run.screen << run.err;
    EXPECT_EQ(run.screen, Questions("ops", "", "", "public", answer) + Summary("ops", "********4d8c", Public()) +
                              kConfirm + "yes\nConfiguration is updated successfully.\n");
    EXPECT_EQ(Wire(), std::vector<std::string>{"rest GET /rest/v3.1/Nimbrel_Account/getCurrentUser.json "
                                               "getCurrentUser basic:ops 200"});
    EXPECT_EQ(ReadText(ConfigFile()), Stored(Public(), kOpsKey, "ops"));
  }
}

TEST_F(Config, PrivateChecksTheKeyOnThePrivateHost) {
  // A second emulator plays the private network, so that the two logs show which host was called.
  e2e::Emulator privateNetwork;
  ASSERT_TRUE(privateNetwork.Start()) << privateNetwork.Error();
  // The variable ends in a slash but the expected endpoint has no double slash, so config must
  // join the two cleanly.
  env_["NB_PRIVATE_BASE_URL"] = privateNetwork.BaseUrl() + "/";
  const std::string endpoint = privateNetwork.BaseUrl() + "/rest/v3.1";
  const auto run = Configure(Answers("demo", kDemoKey, "private", "Y"));
  EXPECT_EQ(run.status, 0) << run.screen << run.err;
  EXPECT_EQ(run.screen, Questions("demo", "", "", "public", "private") + Summary("demo", "********1e5f", endpoint) +
                            kConfirm + "Y\nConfiguration is updated successfully.\n");
  // The public host must not be contacted when the private endpoint is chosen.
  EXPECT_EQ(Wire(), std::vector<std::string>{});
  EXPECT_EQ(Wire(privateNetwork),
            std::vector<std::string>{"rest GET /rest/v3.1/Nimbrel_Account/getCurrentUser.json getCurrentUser "
                                     "basic:demo 200"});
  EXPECT_EQ(ReadText(ConfigFile()), Stored(endpoint, kDemoKey, "demo"));

  // Stored, the private endpoint is offered as such.
  const auto again = Configure(Answers("", "", "", "n"));
  EXPECT_NE(again.screen.find("\nEndpoint (public|private|custom) [private]> "), std::string::npos) << again.screen;
}

TEST_F(Config, ACustomXmlRpcEndpointChecksTheKeyOverXmlRpc) {
  // The earlier endpoint is neither the public nor the private one, so it is offered as "custom"
  // and its address becomes the default of the URL question.
  StorePrevious();
  const std::string endpoint = emulator_->XmlRpcEndpoint();
  const auto run = Configure(Answers("demo", kDemoKey, "custom", "y", endpoint));
  EXPECT_EQ(run.status, 0) << run.screen << run.err;
  EXPECT_EQ(run.screen, Questions("demo", "olduser", "********6789", "custom", "custom") +
                            "\nEndpoint URL [https://old.example/rest/v3.1]> " + endpoint + "\n" +
                            Summary("demo", "********1e5f", endpoint) + kConfirm +
                            "y\nConfiguration is updated successfully.\n");
  // The same check as over REST, but the address decides the protocol: the user name and key
  // travel in the authenticate header of the XML-RPC call.
  EXPECT_EQ(Wire(), std::vector<std::string>{"xmlrpc POST /xmlrpc/v3.1/Nimbrel_Account getCurrentUser "
                                             "authenticate={\"apiKey\":\"(not logged)\",\"username\":\"demo\"} 200"});
  EXPECT_EQ(ReadText(ConfigFile()), Stored(endpoint, kDemoKey, "demo"));
}

TEST_F(Config, AnEmptyCustomUrlIsStoredEmptyAndCheckedAtTheDefaultEndpoint) {
  // Here the empty string is a given answer: the URL question is asked and answered with Enter
  // alone.
  const auto run = Configure(Answers("demo", kDemoKey, "custom", "y", ""));
  EXPECT_EQ(run.status, 0) << run.screen << run.err;
  // The bracket offers the public address, yet Enter does not take it: the summary shows an empty
  // endpoint, and that is what gets stored.
  EXPECT_EQ(run.screen, Questions("demo", "", "", "public", "custom") + "\nEndpoint URL [" + Public() + "]> \n" +
                            Summary("demo", "********1e5f", "") + kConfirm +
                            "y\nConfiguration is updated successfully.\n");
  // An empty endpoint falls back as every session's does: to the public REST endpoint.
  EXPECT_EQ(Wire(), std::vector<std::string>{"rest GET /rest/v3/Nimbrel_Account/getCurrentUser.json getCurrentUser "
                                             "basic:demo 200"});
  // The address used for the check is not written back; the file keeps the empty endpoint.
  EXPECT_EQ(ReadText(ConfigFile()), Stored("", kDemoKey, "demo"));
}

TEST_F(Config, APasswordIsExchangedForTheUsersFirstKey) {
  StorePrevious();
  // The empty endpoint answer does not keep the "custom" offered in the bracket: the summary and
  // the file have the public endpoint.
  const auto run = Configure(Answers("demo", kDemoPassword, "", "y"));
  EXPECT_EQ(run.status, 0) << run.screen << run.err;
  EXPECT_EQ(run.screen, Questions("demo", "olduser", "********6789", "custom", "") +
                            Summary("demo", "********1e5f", Public()) + kConfirm +
                            "y\nConfiguration is updated successfully.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.echoOn);
  // The login and the key calls go to the public XML-RPC endpoint; the chosen one is stored.
  EXPECT_EQ(Wire(), (std::vector<std::string>{LoginLine("demo", 200), TokenLine("getApiAuthenticationKeys", 7001)}));
  EXPECT_EQ(ReadText(ConfigFile()), Stored(Public(), kDemoKey, "demo"));
  // The password serves only to obtain the key and must leave no trace in the file.
  EXPECT_EQ(ReadText(ConfigFile()).find(kDemoPassword), std::string::npos);
}

TEST_F(Config, APasswordOfAUserWithoutKeysCreatesOne) {
  // This user can log in but has no key yet, so config has to add one before it can store
  // anything.
  const auto run = Configure(Answers("keyless", kKeylessPassword, "public", "y"));
  EXPECT_EQ(run.status, 0) << run.screen << run.err;
  // The key is made during the run, so the test learns its value from the emulator's state.
  const json users = emulator_->State()["users"];
  std::string created;
  for (const auto& user : users) {
    // Exactly one key is accepted. If none or two were created, the text stays empty and the
    // length check below fails.
    if (user["username"] == "keyless" && user["apiAuthenticationKeys"].size() == 1) {
      created = user["apiAuthenticationKeys"][0]["authenticationKey"];
    }
  }
  // This must stop the test on failure: substr(60) further down throws when the text is shorter
  // than 60 characters. With 64 it gives the last four.
  ASSERT_EQ(created.size(), 64u);
  EXPECT_EQ(run.screen, Questions("keyless", "", "", "public", "public") +
                            Summary("keyless", "********" + created.substr(60), Public()) + kConfirm +
                            "y\nConfiguration is updated successfully.\n");
  // Three calls in this order: log in, find no keys, add one. A user who has a key needs only the
  // first two.
  EXPECT_EQ(Wire(), (std::vector<std::string>{LoginLine("keyless", 200), TokenLine("getApiAuthenticationKeys", 7002),
                                              TokenLine("addApiAuthenticationKey", 7002)}));
  EXPECT_EQ(ReadText(ConfigFile()), Stored(Public(), created, "keyless"));
  EXPECT_EQ(run.screen.find(created), std::string::npos);
}

TEST_F(Config, TracesShowNeitherKeyNorPasswordNorToken) {
  // Turns the trace on; it goes to standard error, which the run returns apart from the screen.
  env_["CORVANE_TRACE"] = "true";
  const auto key = Configure(Answers("demo", kDemoKey, "public", "y"));
  EXPECT_EQ(key.status, 0) << key.screen << key.err;
  // Proves first that the request was traced. With an empty trace the searches for the key would
  // pass without testing anything.
  EXPECT_NE(key.err.find("Nimbrel_Account/getCurrentUser.json"), std::string::npos) << key.err;
  EXPECT_EQ(key.err.find(kDemoKey), std::string::npos) << key.err;
  EXPECT_EQ(key.screen.find(kDemoKey), std::string::npos) << key.screen;

  const auto password = Configure(Answers("keyless", kKeylessPassword, "public", "y"));
  EXPECT_EQ(password.status, 0) << password.screen << password.err;
  // This key is created by the run, so it is read back from the stored file.
  const std::string created = json::parse(ReadText(ConfigFile()))["NimbrelApiKey"];
  for (const std::string& secret : {kKeylessPassword, created}) {
    EXPECT_EQ(password.err.find(secret), std::string::npos) << password.err;
    EXPECT_EQ(password.screen.find(secret), std::string::npos) << password.screen;
  }
}

// A run of config that stores nothing: the plug-in file stays as an earlier
// configuration left it, and the terminal's echo is on again afterwards.
struct Unstored {
  std::string what;
  std::vector<e2e::Answer> answers;
  int status;
  std::string screen;
  std::string err;
  // The request lines expected in the emulator's log, in the form Wire gives them.
  std::vector<std::string> wire;
  std::size_t answered;  // how many of the answers were asked for
  // The largest file the run may write. Zero makes the write of the plug-in file fail, as the last
  // case needs.
  std::optional<rlim_t> fileSizeLimit = std::nullopt;
};

TEST_F(Config, EveryRunThatStoresNothingLeavesThePluginFileAsItWas) {
  // The key is checked before the confirmation is asked, so a run that is declined afterwards has
  // made this request too.
  const std::string checked = "rest GET /rest/v3.1/Nimbrel_Account/getCurrentUser.json getCurrentUser basic:demo 200";
  const std::string loginFailed =
      "Nimbrel_Exception_User_Customer_LoginFailed: Invalid username/password combination. (HTTP 401)\n";
  const auto asked = [](const std::string& user) {
    return Questions(user, "olduser", "********6789", "custom", "public");
  };
  // The screen up to the confirmation, without the answer: each case adds what was typed and what
  // followed.
  const std::string confirmed = asked("demo") + Summary("demo", "********1e5f", Public()) + kConfirm;
  auto endOfInputAtConfirmation = Answers("demo", kDemoKey, "public", "");
  // Replaces the whole answer, its line feed included. An empty answer echoes a line feed before
  // "Aborted.", while Ctrl-D echoes nothing, so the two screens differ.
  endOfInputAtConfirmation.back().keys = "\x04";

  // The number that closes most cases is 4 when the confirmation was reached and 3 when the check
  // failed before it. Declining is not a failure and ends with status 0, a refused key or login
  // with 1, and Ctrl-C with 128 + 2 = 130.
  const std::vector<Unstored> cases = {
      {"declined with n", Answers("demo", kDemoKey, "public", "n"), 0, confirmed + "n\nAborted.\n", "", {checked}, 4},
      {"declined with an empty answer",
       Answers("demo", kDemoKey, "public", ""),
       0,
       confirmed + "\nAborted.\n",
       "",
       {checked},
       4},
      {"declined with ye",
       Answers("demo", kDemoKey, "public", "ye"),
       0,
       confirmed + "ye\nAborted.\n",
       "",
       {checked},
       4},
      {"a key the API rejects",
       Answers("demo", kWrongKey, "public", "y"),
       1,
       asked("demo") + "FAILED\n",
       "Nimbrel_Exception_InvalidCredentials: Invalid API token: the user name and API key do not match. "
       "(HTTP 401)\n",
       {"rest GET /rest/v3.1/Nimbrel_Account/getCurrentUser.json getCurrentUser basic:demo 401"},
       3},
      // Only 64 characters make a key; anything else is a password.
      {"63 characters",
       Answers("demo", kDemoKey.substr(1), "public", "y"),
       1,
       asked("demo") + "FAILED\n",
       loginFailed,
       {LoginLine("demo", 401)},
       3},
      {"65 characters",
       Answers("demo", kDemoKey + "0", "public", "y"),
       1,
       asked("demo") + "FAILED\n",
       loginFailed,
       {LoginLine("demo", 401)},
       3},
      {"a wrong password",
       Answers("demo", "not-the-password", "public", "y"),
       1,
       asked("demo") + "FAILED\n",
       loginFailed,
       {LoginLine("demo", 401)},
       3},
      {"an empty user name",
       Answers("", kDemoPassword, "public", "y"),
       1,
       asked("") + "FAILED\n",
       loginFailed,
       {LoginLine("", 401)},
       3},
      {"an empty password",
       Answers("demo", "", "public", "y"),
       1,
       asked("demo") + "FAILED\n",
       loginFailed,
       {LoginLine("demo", 401)},
       3},
      // Ctrl-D ends the input: every answer after it is empty, and the empty password fails at the login.
      {"end of input at the first question",
       {{"Username [", "\x04"}},
       1,
       "\nUsername [olduser]> \nAPI Key or password [********6789]> \n"
       "\nEndpoint (public|private|custom) [custom]> FAILED\n",
       loginFailed,
       {LoginLine("", 401)},
       1},
      {"end of input at the key question",
       {{"Username [", "demo\n"}, {"API Key or password [", "\x04"}},
       1,
       "\nUsername [olduser]> demo\n\nAPI Key or password [********6789]> \n"
       "\nEndpoint (public|private|custom) [custom]> FAILED\n",
       loginFailed,
       {LoginLine("demo", 401)},
       2},
      {"end of input at the confirmation", endOfInputAtConfirmation, 0, confirmed + "Aborted.\n", "", {checked}, 4},
      {"Ctrl-C at the key question",
       {{"Username [", "demo\n"}, {"API Key or password [", "half-typed\x03"}},
       128 + SIGINT,
       "\nUsername [olduser]> demo\n\nAPI Key or password [********6789]> \n",
       "",
       {},
       2},
      {"a plug-in file that cannot be written",
       Answers("demo", kDemoKey, "public", "y"),
       1,
       confirmed + "y\nFAILED\n",
       "Failed to set the value of 'NimbrelApiEndpoint' -  write " + ConfigFile().string() + ": File too large\n",
       {checked},
       4,
       0},
  };
  for (const Unstored& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the same file, so one that changed it cannot affect the next.
    StorePrevious();
    emulator_->ResetLog();
    // A case without a limit passes an empty optional.
    const auto run = Configure(c.answers, c.fileSizeLimit);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.screen, c.screen);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Wire(), c.wire);
    EXPECT_EQ(run.answered, c.answered);
    // Checked for every case, as the key question turns echo off and even the run that Ctrl-C ends
    // there must turn it on again.
    EXPECT_TRUE(run.echoOn);
    EXPECT_EQ(ReadText(ConfigFile()), kPreviousFile);
  }
}

TEST_F(Config, WithoutATerminalNoPasswordIsReadAndTheLoginFails) {
  StorePrevious();
  // The input is a pipe with a line for each question, as a script might feed it.
  const auto result = Nimbrel({"config"}, "demo\n" + kDemoKey + "\npublic\ny\n");
  EXPECT_EQ(result.status, 1);
  // The key question is not asked; the key line answers the endpoint question.
  EXPECT_EQ(result.out, "\nUsername [olduser]> \nEndpoint (public|private|custom) [custom]> FAILED\n");
  EXPECT_EQ(result.err,
            "Nimbrel_Exception_User_Customer_LoginFailed: Invalid username/password combination. (HTTP 401)\n");
  // Without a key the run takes the password path, and the login is refused.
  EXPECT_EQ(Wire(), std::vector<std::string>{LoginLine("demo", 401)});
  EXPECT_EQ(ReadText(ConfigFile()), kPreviousFile);
}

// Every signal that ends the process at the key question (echo off) restores the
// terminal first: Ctrl-\\ typed, and SIGTERM and SIGHUP sent as kill and a closed
// terminal would send them.
TEST_F(Config, EverySignalThatEndsThePromptRestoresEchoFirst) {
  StorePrevious();
  rlimit core{};  // SIGQUIT would leave a core file
  // The limit is inherited by the programs the test starts. Only the soft limit is lowered: the
  // hard one stays as it was, so the old value can be set again at the end.
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  const rlimit noCore{0, core.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
  const struct {
    e2e::Answer answer;
    int signal;
  } cases[] = {
      {{"API Key or password [", "half-typed\x1c"}, SIGQUIT},
      {{"API Key or password [", "", SIGTERM}, SIGTERM},
      {{"API Key or password [", "", SIGHUP}, SIGHUP},
  };
  for (const auto& c : cases) {
    const auto run = Configure({{"Username [", "demo\n"}, c.answer});
    // For example, SIGTERM is 15, so the status is 143.
    EXPECT_EQ(run.status, 128 + c.signal) << strsignal(c.signal);
    // "half-typed" is missing from the screen because echo was off while it was typed.
    EXPECT_EQ(run.screen, "\nUsername [olduser]> demo\n\nAPI Key or password [********6789]> \n")
        << strsignal(c.signal);
    EXPECT_TRUE(run.echoOn) << strsignal(c.signal);
  }
  // The loop uses EXPECT, which goes on after a failure, so the limit is restored for later tests
  // even when a case fails.
  setrlimit(RLIMIT_CORE, &core);
  // The process ends before the endpoint is known, so nothing can have been sent.
  EXPECT_EQ(Wire(), std::vector<std::string>{});
  EXPECT_EQ(ReadText(ConfigFile()), kPreviousFile);
}

TEST_F(Config, ALoginAnswerWithoutUserIdOrTokenIsAnAuthenticationFailure) {
  StorePrevious();
  // Each answer is well-formed and has one of the two members the login needs: first the user id
  // without the token, then the token without the user id.
  for (const std::string member : {"<member><name>userId</name><value><int>7001</int></value></member>",
                                   "<member><name>hash</name><value><string>abc</string></value></member>"}) {
    // A small server stands in for the emulator, to give a login answer that is incomplete.
    httplib::Server portal;
    portal.Post("/xmlrpc/v3.1/Nimbrel_User_Customer", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content("<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>" + member +
                          "</struct></value></param></params></methodResponse>",
                      "text/xml");
    });
    // The port is bound before the thread starts, so its number is known when the variable is set.
    const int port = portal.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { portal.listen_after_bind(); });
    env_["NB_PUBLIC_BASE_URL"] = "http://127.0.0.1:" + std::to_string(port);
    const auto run = Configure(Answers("demo", kDemoPassword, "public", "y"));
    // The order matters: stop ends the serving loop, without which join would wait for ever. The
    // join must come before the end of the block, since destroying a thread that is still joinable
    // ends the process.
    portal.stop();
    serving.join();
    EXPECT_EQ(run.status, 1);
    // The screen ends after the questions: unlike a refused login, this failure prints no "FAILED"
    // and only the message on standard error.
    EXPECT_EQ(run.screen, Questions("demo", "olduser", "********6789", "custom", "public"));
    EXPECT_EQ(run.err, "Authentication failed.\n");
    EXPECT_TRUE(run.echoOn);
    EXPECT_EQ(ReadText(ConfigFile()), kPreviousFile);
  }
}

TEST_F(Config, AnUnreachableEndpointFails) {
  StorePrevious();
  // Nothing listens on this port, so the connection is refused at once and the test need not wait
  // for a time-out.
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
  const auto key = Configure(Answers("demo", kDemoKey, "custom", "y", closed + "/rest/v3.1"));
  EXPECT_EQ(key.status, 1);
  // There is no summary or confirmation: the failed check ends the run before them.
  EXPECT_EQ(key.screen, Questions("demo", "olduser", "********6789", "custom", "custom") +
                            "\nEndpoint URL [https://old.example/rest/v3.1]> " + closed + "/rest/v3.1\nFAILED\n");
  // The refusal names the URL that was used.
  const auto refused = [&](const std::string& url) {
    return "Error during HTTP request: cannot connect: nothing accepts connections at that address and port (URL: '" +
           url + "')\n";
  };
  EXPECT_EQ(key.err, refused(closed + "/rest/v3.1/Nimbrel_Account/getCurrentUser.json"));
  EXPECT_EQ(ReadText(ConfigFile()), kPreviousFile);

  // The login goes to the public endpoint and not to a custom one, so the password path is cut off
  // by pointing the public host at the closed port.
  env_["NB_PUBLIC_BASE_URL"] = closed;
  const auto password = Configure(Answers("demo", kDemoPassword, "public", "y"));
  EXPECT_EQ(password.status, 1);
  EXPECT_EQ(password.screen, Questions("demo", "olduser", "********6789", "custom", "public") + "FAILED\n");
  // The path shows that the login was tried over XML-RPC, where the key above was checked over
  // REST.
  EXPECT_EQ(password.err, refused(closed + "/xmlrpc/v3.1/Nimbrel_User_Customer"));
  EXPECT_TRUE(password.echoOn);
  EXPECT_EQ(ReadText(ConfigFile()), kPreviousFile);
}

}  // namespace
