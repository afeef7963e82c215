// The network as users meet it: one connection for all the calls of a command,
// compressed answers, and a real forward proxy (tinyproxy) on loopback, with the
// variables that choose it or leave it out, and its failures named.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "e2e/support/commands.h"
#include "e2e/support/tinyproxy.h"
#include "paths.h"

namespace {

using e2e::FreePort;
using e2e::json;
using e2e::Tinyproxy;

class Network : public e2e::CommandsTest {
 protected:
  void StartWith(std::vector<std::string> args = {}) {
    json guest = e2e::Guest(123, "web1");
    e2e::SetAddresses(guest, "169.60.130.13", "10.1.1.13");
    json dnsDomains = {{{"id", 500}, {"name", "example.com"}, {"resourceRecords", json::array()}}};
    json reverseDomains = {{{"id", 600}, {"name", "130.60.169.in-addr.arpa"}, {"resourceRecords", json::array()}}};
    StartEmulator(
        e2e::SeedWith({{"virtualGuests", {guest}}, {"dnsDomains", dnsDomains}, {"reverseDomains", reverseDomains}}),
        std::move(args));
  }

  // The client ports of the logged requests: one per connection.
  std::set<int> Connections() {
    std::set<int> ports;
    for (const auto& entry : emulator_->Requests()) ports.insert(entry.value("clientPort", 0));
    return ports;
  }
};

TEST_P(Network, EveryCallOfACommandGoesOverOneConnection) {
  StartWith();
  // Each command with the calls it makes at least; vs-dns-sync makes six.
  const std::vector<std::pair<std::vector<std::string>, std::size_t>> commands = {
      {{"vs-dns-sync", "123", "-a", "--ptr", "-f"}, 6},
      {{"vs-detail", "123", "--passwords", "--price"}, 1},
  };
  for (const auto& [command, calls] : commands) {
    emulator_->ResetLog();
    const auto result = Nimbrel(command);
    EXPECT_EQ(result.status, 0) << command[0] << ": " << result.err;
    EXPECT_GE(ApiCalls().size(), calls) << command[0];
    EXPECT_EQ(Connections().size(), 1u) << command[0];
  }
}

TEST_P(Network, AnswersAreAskedForCompressed) {
  StartWith();
  const auto result = Nimbrel({"vs-list"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("web1"), std::string::npos);
  for (const auto& entry : emulator_->Requests()) {
    const std::string accepted = entry["headers"].value("Accept-Encoding", "");
    EXPECT_NE(accepted.find("gzip"), std::string::npos) << accepted;
  }
}

// Through tinyproxy as curl would go: the variable of the endpoint's scheme chooses the proxy,
// no_proxy or NO_PROXY leave it out; the proxy's password travels, and is never shown.
TEST_P(Network, AProxyIsUsedAsCurlUsesIt) {
  const std::string password = "Pr0xyS3cret";
  struct Case {
    std::string name;
    bool tls;
    e2e::Environment variables;  // PROXY stands for the proxy's URL with its credentials
    bool throughTheProxy;
  };
  const Case cases[] = {
      {"http_proxy", false, {{"http_proxy", "PROXY"}}, true},
      {"https_proxy", true, {{"https_proxy", "PROXY"}}, true},
      {"HTTPS_PROXY", true, {{"HTTPS_PROXY", "PROXY"}}, true},
      {"https_proxy for a plain endpoint", false, {{"https_proxy", "PROXY"}}, false},
      {"NO_PROXY", false, {{"http_proxy", "PROXY"}, {"NO_PROXY", "127.0.0.1"}}, false},
      {"no_proxy", true, {{"https_proxy", "PROXY"}, {"no_proxy", "localhost, 127.0.0.0/8"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = home_ / ("proxy-" + std::to_string(&c - cases));
    std::filesystem::create_directories(folder);
    Tinyproxy proxy(folder, "puser", password);
    StartWith(c.tls ? std::vector<std::string>{"--tls"} : std::vector<std::string>{});
    auto env = env_;
    if (c.tls) env["CURL_CA_BUNDLE"] = emulator_->CertFile();
    for (const auto& [name, value] : c.variables)
      env[name] = value == "PROXY" ? proxy.Url("puser:" + password + "@") : value;
    env["CORVANE_TRACE"] = "true";
    const auto result = e2e::Run(paths::kNimbrel, {"vs-detail", "123"}, env);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("web1.example.com"), std::string::npos) << result.out;
    // Over HTTPS one tunnel (CONNECT) carries every call; plain HTTP is passed on request by request.
    EXPECT_EQ(proxy.Requests().empty(), !c.throughTheProxy) << proxy.Requests().size();
    EXPECT_GT(ApiCalls().size(), 0u);
    for (const auto& text : {result.out, result.err}) {
      EXPECT_EQ(text.find(password), std::string::npos) << text;
      EXPECT_EQ(text.find("cHVzZXI6UHIweHlTM2NyZXQ"), std::string::npos) << text;  // puser:Pr0xyS3cret, Base64
    }
  }
}

// A proxy that cannot be used is named, without its credentials.
TEST_P(Network, AProxyThatCannotBeUsedIsNamed) {
  StartWith();
  const int closed = FreePort();
  const std::string port = std::to_string(closed);
  struct Case {
    std::string proxy;
    std::string err;
  };
  const std::string named =
      "(proxy: 'http://********@127.0.0.1:PORT', from http_proxy; check the proxy, or list the "
      "API's host in no_proxy)\n";
  const Case cases[] = {
      {"http://puser:Pr0xyS3cret@127.0.0.1:" + port,
       "Error during HTTP request: cannot connect to the proxy: nothing accepts connections at its address and port " +
           std::regex_replace(named, std::regex("PORT"), port)},
      {"puser:Pr0xyS3cret@127.0.0.1:99999",
       "Error during HTTP request: the proxy's URL is not valid: its port is not a number from 0 to 65535 " +
           std::regex_replace(named, std::regex("PORT"), "99999")},
  };
  for (const auto& c : cases) {
    env_["http_proxy"] = c.proxy;
    const auto result = Nimbrel({"vs-detail", "123"});
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Over, Network, e2e::BothTransports(), e2e::TransportName);

}  // namespace
