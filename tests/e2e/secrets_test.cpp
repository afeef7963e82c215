// No credential is ever shown or written: with tracing on, every command of the catalogue
// runs against the emulator (config with an API key and with a portal password among them),
// and neither standard output, standard error, the trace file nor any file under the home
// folder holds the API key, the password, the portal token or the basic-authentication value.
// The plug-in's own store is where the key belongs, and only the key.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#include "e2e/support/commands.h"
#include "e2e/support/terminal.h"
#include "e2e/support/tinyproxy.h"
#include "plugin/metadata/metadata.h"
#include "unit/api_test_server.h"

namespace {

using e2e::json;

const std::string kPassword = "Demo-Portal-2024!";  // the seeded portal password of the user demo
const std::string kProxyPassword = "Pr0xyS3cret";
const std::string kEndpointPassword = "EndpointPw";

std::string Base64(std::string_view text) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, text.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) group = group << 8 | (j < n ? static_cast<unsigned char>(text[i + j]) : 0u);
    for (std::size_t j = 0; j < 4; ++j) out += j <= n ? kDigits[(group >> (18 - 6 * j)) & 63] : '=';
  }
  return out;
}

using e2e::ReadText;

// One run of a command: the catalogue's name and the command line.
struct Run {
  std::string command;
  std::vector<std::string> args;
};

// Every command, each with the options that make it show and send the most, on the
// emulator's own account (web01 is 100000001, batch01 halted, ci-runner2 paused).
const std::vector<Run> kRuns = {
    {"config", {"config", "--list"}},
    {"image-list", {"image-list"}},
    {"vs-cancel", {"vs-cancel", "100000064", "-f"}},
    {"vs-capture", {"vs-capture", "100000001", "--name", "web01-golden", "--note", "before", "--all"}},
    {"vs-create",
     {"vs-create", "-H", "web09", "-D", "example.com", "-c", "2", "-m", "4096", "-d", "dal10", "-o", "UBUNTU_LATEST",
      "--test"}},
    {"vs-create",
     {"vs-create", "-H", "web09",         "-D",    "example.com", "-c", "2",        "-m",     "4096", "-d",
      "dal10",     "-o", "UBUNTU_LATEST", "--tag", "web",         "-u", "role=web", "--wait", "0",    "-f"}},
    {"vs-options", {"vs-options"}},
    {"vs-credentials", {"vs-credentials", "100000001"}},
    {"vs-detail", {"vs-detail", "100000001", "--passwords", "--price"}},
    {"vs-dns-sync", {"vs-dns-sync", "100000001", "-a", "--ptr", "-f"}},
    {"vs-edit", {"vs-edit", "100000001", "--tag", "web", "-u", "role=web", "--public-speed", "100"}},
    {"vs-list", {"vs-list", "--columns", "tags", "--columns", "created_by"}},
    {"vs-pause", {"vs-pause", "100000001", "-f"}},
    {"vs-power-off", {"vs-power-off", "100000001", "--soft", "-f"}},
    {"vs-power-on", {"vs-power-on", "100000057", "-f"}},
    {"vs-ready", {"vs-ready", "100000001"}},
    {"vs-reboot", {"vs-reboot", "100000001", "--hard", "-f"}},
    {"vs-reload", {"vs-reload", "100000001", "-f"}},
    {"vs-rescue", {"vs-rescue", "100000001", "-f"}},
    {"vs-resume", {"vs-resume", "100000078", "-f"}},
    {"vs-upgrade", {"vs-upgrade", "100000001", "--cpu", "4", "--memory", "8192", "-f"}},
};

class Secrets : public e2e::ConfigTest {
 protected:
  // The emulator's own account. The public host, where config logs in with a password, is a
  // relay to the emulator that keeps the portal token the login answered.
  void SetUp() override {
    ConfigTest::SetUp();
    relay_ = std::make_unique<api::testing::TestServer>([this](const httplib::Request& req, httplib::Response& res) {
      httplib::Client client(emulator_->BaseUrl());
      const auto answer = client.Post(req.path, req.body, req.get_header_value("Content-Type"));
      if (!answer) {
        res.status = 502;
        return;
      }
      res.status = answer->status;
      res.set_content(answer->body, answer->get_header_value("Content-Type"));
      static const std::regex hash("<name>hash</name>\\s*<value>\\s*(?:<string>)?([^<]+)<");
      std::smatch found;
      std::lock_guard lock(mutex_);
      if (std::regex_search(answer->body, found, hash)) tokens_.insert(found[1]);
    });
    env_["NB_PUBLIC_BASE_URL"] = relay_->Url();
    // The host file names a trace file; CORVANE_TRACE=true overrides it with standard error.
    WriteHostConfig({{"Trace", TraceFile().string()}});
  }

  void TearDown() override {
    relay_.reset();
    ConfigTest::TearDown();
  }

  std::filesystem::path TraceFile() const { return home_ / "trace.log"; }
  std::string Endpoint() const {
    return GetParam() == e2e::Transport::Rest ? emulator_->RestEndpoint() : emulator_->XmlRpcEndpoint();
  }

  // config on a terminal with the key or password, storing this test's endpoint.
  e2e::TerminalRun Configure(const std::string& secret) {
    return ConfigTest::Configure({{"Username [", "demo\n"},
                                  {"API Key or password [", secret + "\n"},
                                  {"Endpoint (public|private|custom) [", "custom\n"},
                                  {"Endpoint URL [", Endpoint() + "\n"},
                                  {"Are you sure", "y\n"}});
  }

  // The portal tokens that the logins answered.
  std::set<std::string> Tokens() {
    std::lock_guard lock(mutex_);
    return tokens_;
  }

  // The secrets by name.
  std::map<std::string, std::string> SecretsByName() {
    std::map<std::string, std::string> secrets = {
        {"the API key", e2e::Emulator::kApiKey},
        {"the password", kPassword},
        {"the basic-authentication value", Base64(std::string("demo:") + e2e::Emulator::kApiKey)},
        {"the proxy's password", kProxyPassword},
        {"the proxy's basic-authentication value", Base64("puser:" + kProxyPassword)},
        {"the endpoint's password", kEndpointPassword},
        {"the endpoint's basic-authentication value", Base64("u:" + kEndpointPassword)}};
    for (const auto& token : Tokens()) secrets["the portal token " + token] = token;
    return secrets;
  }

  void ExpectNoSecret(const std::string& where, const std::string& text, const std::string& allowed = "") {
    for (const auto& [name, secret] : SecretsByName()) {
      if (secret == allowed) continue;
      EXPECT_EQ(text.find(secret), std::string::npos) << name << " in " << where << ":\n" << text;
    }
  }

  std::unique_ptr<api::testing::TestServer> relay_;
  std::mutex mutex_;
  std::set<std::string> tokens_;
};

TEST_P(Secrets, NoCommandShowsOrStoresACredential) {
  // The table covers the catalogue: a new command cannot be left out.
  std::set<std::string> run;
  for (const auto& r : kRuns) run.insert(r.command);
  const auto commands = plugin::metadata::BuildCatalogue().CLI_COMMANDS;
  for (const auto& entry : commands) {
    EXPECT_TRUE(run.contains(entry.name)) << entry.name << " has no run in this test";
  }
  EXPECT_EQ(run.size(), commands.size()) << "a run names no command of the catalogue";

  // First with the trace on standard error, then as the host file says (a file path, which
  // leaves request dumps off).
  for (const bool toStandardError : {true, false}) {
    SCOPED_TRACE(toStandardError ? "CORVANE_TRACE=true" : "Trace: a file");
    if (toStandardError) {
      env_["CORVANE_TRACE"] = "true";
    } else {
      env_.erase("CORVANE_TRACE");
    }
    emulator_->Reset();

    // A password is exchanged for the user's key; then the key itself is checked.
    const auto password = Configure(kPassword);
    ASSERT_EQ(password.status, 0) << password.screen << password.err;
    ASSERT_FALSE(Tokens().empty()) << "the login answered no portal token";
    ExpectNoSecret("config (password): the terminal", password.screen);
    ExpectNoSecret("config (password): standard error", password.err);
    const auto key = Configure(e2e::Emulator::kApiKey);
    ASSERT_EQ(key.status, 0) << key.screen << key.err;
    ExpectNoSecret("config (key): the terminal", key.screen);
    ExpectNoSecret("config (key): standard error", key.err);
    if (toStandardError) {
      EXPECT_NE(key.err, "") << "config (key) traced nothing";
    }

    // Every command, with the stored credentials.
    for (const auto& r : kRuns) {
      emulator_->Reset();
      const auto result = Nimbrel(r.args, "y\n");
      std::string line = "nimbrel";
      for (const auto& arg : r.args) line += " " + arg;
      EXPECT_EQ(result.status, 0) << line << "\n" << result.out << result.err;
      ExpectNoSecret(line + ": standard output", result.out);
      ExpectNoSecret(line + ": standard error", result.err);
      const bool callsTheApi = r.command != "config";
      if (toStandardError && callsTheApi) {
        EXPECT_NE(result.err, "") << line << " traced nothing";
      } else {
        EXPECT_EQ(result.err, "") << line;
      }
      // The command's JSON document (its progress then on standard error) shows none either.
      emulator_->Reset();
      std::vector<std::string> args = r.args;
      args.insert(args.end(), {"--output", "json"});
      const auto document = Nimbrel(args, "y\n");
      EXPECT_EQ(document.status, 0) << line << " --output json\n" << document.out << document.err;
      ExpectNoSecret(line + " --output json: standard output", document.out);
      ExpectNoSecret(line + " --output json: standard error", document.err);
    }
  }

  // Every file under the home folder, the trace file included when one was written; the
  // plug-in's store holds the key, and nothing else of the kind.
  std::size_t files = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(home_)) {
    if (!file.is_regular_file()) continue;
    ++files;
    const bool store = file.path() == ConfigFile();
    ExpectNoSecret(file.path().string(), ReadText(file.path()), store ? e2e::Emulator::kApiKey : "");
  }
  EXPECT_GE(files, 2u);
  EXPECT_EQ(json::parse(ReadText(ConfigFile())).value("NimbrelApiKey", ""), e2e::Emulator::kApiKey);
  EXPECT_EQ(std::filesystem::status(ConfigFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Credentials in the proxy's URL and in the endpoint's: every command, traced, through a proxy
// that asks for its password, shows neither; nor do the failures that name a proxy or an
// endpoint, nor config --list of a stored endpoint that holds a password.
TEST_P(Secrets, NoProxyOrEndpointCredentialIsShown) {
  const auto folder = home_ / "proxy";
  std::filesystem::create_directories(folder);
  e2e::Tinyproxy proxy(folder, "puser", kProxyPassword);
  const std::string endpoint = Endpoint().replace(Endpoint().find("://") + 3, 0, "u:" + kEndpointPassword + "@");
  env_["http_proxy"] = proxy.Url("puser:" + kProxyPassword + "@");
  env_["NB_USERNAME"] = e2e::Emulator::kUser;
  env_["NB_API_KEY"] = e2e::Emulator::kApiKey;
  env_["NB_ENDPOINT_URL"] = endpoint;
  env_["CORVANE_TRACE"] = "true";
  for (const auto& r : kRuns) {
    emulator_->Reset();
    const auto result = Nimbrel(r.args, "y\n");
    EXPECT_EQ(result.status, 0) << r.command << "\n" << result.out << result.err;
    ExpectNoSecret(r.command + ": standard output", result.out);
    ExpectNoSecret(r.command + ": standard error", result.err);
  }
  EXPECT_FALSE(proxy.Requests().empty()) << "nothing went through the proxy";

  const std::string closed = "127.0.0.1:" + std::to_string(e2e::FreePort());
  const std::vector<e2e::Environment> failures = {
      {{"http_proxy", "http://puser:" + kProxyPassword + "@" + closed}},
      {{"http_proxy", "puser:" + kProxyPassword + "@127.0.0.1:99999"}},
      {{"http_proxy", ""}, {"NB_ENDPOINT_URL", "http://u:" + kEndpointPassword + "@" + closed + "/rest/v3.1"}},
      {{"http_proxy", ""}, {"NB_ENDPOINT_URL", "http://u:" + kEndpointPassword + "@" + closed + "/xmlrpc/v3.1"}},
      {{"http_proxy", ""}, {"NB_ENDPOINT_URL", "http://u:" + kEndpointPassword + "@[::1/xmlrpc/v3.1"}},
  };
  for (const auto& failure : failures) {
    for (const auto& [name, value] : failure) env_[name] = value;
    const auto result = Nimbrel({"vs-detail", "100000001"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("********"), std::string::npos) << result.err;
    ExpectNoSecret("a failure: standard error", result.err);
  }

  std::filesystem::create_directories(ConfigFile().parent_path());
  std::ofstream(ConfigFile()) << json{{"NimbrelApiEndpoint", endpoint}}.dump();
  const auto list = Nimbrel({"config", "--list"});
  EXPECT_NE(list.out.find("http://********@127.0.0.1:"), std::string::npos) << list.out;
  ExpectNoSecret("config --list", list.out);
}

INSTANTIATE_TEST_SUITE_P(Over, Secrets, e2e::BothTransports(), e2e::TransportName);

}  // namespace
