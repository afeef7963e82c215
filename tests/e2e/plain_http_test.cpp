// The API key sent over plain http:// to another machine travels unencrypted: the user is told
// once, with the host named and never the key; on this machine (loopback) nothing is said.
// The other machine is only named: its requests go to a proxy on loopback where nothing
// listens, so nothing leaves this machine, not even a name to resolve.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/support/commands.h"
#include "e2e/support/tinyproxy.h"

namespace {

class PlainHttp : public e2e::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartEmulator(e2e::SeedWith({{"virtualGuests", {e2e::Guest(123, "web1")}}}));
  }

  static std::string Dated(const std::string& text) {
    static const std::regex date(R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    return std::regex_replace(text, date, "$1DATE ");
  }

  // The endpoint of this test's transport on the given host.
  std::string EndpointOn(const std::string& host) const {
    return "http://" + host + (GetParam() == e2e::Transport::Rest ? "/rest/v3.1" : "/xmlrpc/v3.1");
  }
};

TEST_P(PlainHttp, AKeySentToAnotherMachineIsToldOfOnce) {
  env_["http_proxy"] = "http://127.0.0.1:" + std::to_string(e2e::FreePort());
  env_["NB_ENDPOINT_URL"] = EndpointOn("api.nimbrel.invalid");
  for (const bool throughHost : {false, true}) {
    const auto result = throughHost ? Corvane({"vs-list"}) : Nimbrel({"vs-list"});
    const std::string err = Dated(result.err);
    EXPECT_TRUE(err.starts_with(
        "DATE [WARN] session: the API key goes to api.nimbrel.invalid unencrypted, over plain http: anyone on the "
        "network between can read it. Use an https:// endpoint.\n"))
        << err;
    EXPECT_EQ(err.find("[WARN]", err.find("[WARN]") + 1), std::string::npos) << err;
    EXPECT_EQ(err.find(e2e::Emulator::kApiKey), std::string::npos) << err;
    EXPECT_EQ(result.status, 1);
  }
}

TEST_P(PlainHttp, NothingIsSaidOnThisMachine) {
  const std::string port = std::to_string(emulator_->Port());
  for (const std::string& host : {"127.0.0.1:" + port, "localhost:" + port, "[::1]:" + port}) {
    env_["NB_ENDPOINT_URL"] = EndpointOn(host);
    const auto result = Nimbrel({"vs-list"});
    EXPECT_EQ(result.err.find("[WARN]"), std::string::npos) << host << ": " << result.err;
    // The emulator listens on 127.0.0.1, which localhost names too.
    if (!host.starts_with('[')) {
      EXPECT_EQ(result.status, 0) << host << ": " << result.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Over, PlainHttp, e2e::BothTransports(), e2e::TransportName);

}  // namespace
