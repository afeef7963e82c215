// Session construction: credential resolution from arguments, environment and
// ~/.nimbrel, the warning for an unreadable file, and transport binding.
#include "api/session/session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "api/session/rest_transport.h"
#include "api/session/xmlrpc_transport.h"
#include "sdk_test_support.h"

namespace fs = std::filesystem;
using api::session::New;

namespace {

// Sets HOME to a fresh folder and clears the credential variables; restores all after.
class SessionEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) env_.Set(name, nullptr);
    home_ = fs::temp_directory_path() / ("nb-session-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home_);
    env_.Set("HOME", home_.string());
  }
  void TearDown() override { fs::remove_all(home_); }
  void writeConfig(const std::string& text) { std::ofstream(home_ / ".nimbrel") << text; }

  static constexpr const char* kNames[] = {"NB_USERNAME",        "NIMBREL_USERNAME",   "NB_API_KEY",
                                           "NIMBREL_API_KEY",    "NB_ENDPOINT_URL",    "NIMBREL_ENDPOINT_URL",
                                           "NB_PUBLIC_BASE_URL", "NB_PRIVATE_BASE_URL"};
  sdk::testing::ScopedEnv env_;
  fs::path home_;
};

TEST_F(SessionEnv, DefaultsWithNothingGiven) {
  auto s = New("", "", "");
  EXPECT_EQ(s.UserName, "");
  EXPECT_EQ(s.APIKey, "");
  EXPECT_EQ(s.Endpoint, "https://api.nimbrel.net/rest/v3");
  EXPECT_EQ(s.UserId, 0);
  EXPECT_EQ(s.AuthToken, "");
  EXPECT_FALSE(s.Debug);
  EXPECT_EQ(s.TransportHandler, nullptr);
  EXPECT_EQ(s.Timeout.count(), 0);
}

TEST_F(SessionEnv, PrecedenceArgumentThenNbThenNimbrelThenFile) {
  writeConfig(
      "[nimbrel]\nusername = file-user\napi_key = file-key\nendpoint_url = https://file/rest\n"
      "[other]\nusername = other-user\n");
  auto fromFile = New("", "", "");
  EXPECT_EQ(fromFile.UserName, "file-user");
  EXPECT_EQ(fromFile.APIKey, "file-key");
  EXPECT_EQ(fromFile.Endpoint, "https://file/rest");

  env_.Set("NIMBREL_USERNAME", "nimbrel-user");
  env_.Set("NIMBREL_API_KEY", "nimbrel-key");
  EXPECT_EQ(New("", "", "").UserName, "nimbrel-user");
  env_.Set("NB_USERNAME", "nb-user");
  auto fromEnv = New("", "", "");
  EXPECT_EQ(fromEnv.UserName, "nb-user");
  EXPECT_EQ(fromEnv.APIKey, "nimbrel-key");
  EXPECT_EQ(fromEnv.Endpoint, "https://file/rest");
  env_.Set("NB_ENDPOINT_URL", "https://env/xmlrpc/v3.1");
  auto given = New("arg-user", "arg-key", "");
  EXPECT_EQ(given.UserName, "arg-user");
  EXPECT_EQ(given.APIKey, "arg-key");
  EXPECT_EQ(given.Endpoint, "https://env/xmlrpc/v3.1");
}

TEST_F(SessionEnv, UnparsableFileWarnsAndIsIgnoredWhole) {
  writeConfig("[nimbrel]\nusername = file-user\nlone\n");
  ::testing::internal::CaptureStderr();
  auto s = New("", "", "");
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.UserName, "");
  std::regex line(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[WARN\] session: Could not parse (.*) : )"
                  R"(invalid INI syntax on line 3: lone\n$)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(log, match, line)) << log;
  EXPECT_EQ(match[1].str(), (home_ / ".nimbrel").string());
}

TEST_F(SessionEnv, TheHostsOfTheEndpointsAreSettings) {
  using namespace api::session;
  struct Case {
    const char* publicBase;   // nullptr: unset
    const char* privateBase;  // nullptr: unset
    std::vector<std::string> endpoints;
  };
  const std::vector<Case> cases = {
      {nullptr,
       nullptr,
       {"https://api.nimbrel.net/rest/v3", "https://api.nimbrel.net/rest/v3.1",
        "https://api.service.nimbrel.net/rest/v3.1", "https://api.nimbrel.net/xmlrpc/v3.1"}},
      {"",
       "",
       {"https://api.nimbrel.net/rest/v3", "https://api.nimbrel.net/rest/v3.1",
        "https://api.service.nimbrel.net/rest/v3.1", "https://api.nimbrel.net/xmlrpc/v3.1"}},
      {"http://127.0.0.1:8765",
       "https://private.example",
       {"http://127.0.0.1:8765/rest/v3", "http://127.0.0.1:8765/rest/v3.1", "https://private.example/rest/v3.1",
        "http://127.0.0.1:8765/xmlrpc/v3.1"}},
      {"https://gw.example/nimbrel//",
       nullptr,
       {"https://gw.example/nimbrel/rest/v3", "https://gw.example/nimbrel/rest/v3.1",
        "https://api.service.nimbrel.net/rest/v3.1", "https://gw.example/nimbrel/xmlrpc/v3.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.publicBase ? c.publicBase : "(unset)") + " " +
                 (c.privateBase ? c.privateBase : "(unset)"));
    env_.Set("NB_PUBLIC_BASE_URL", c.publicBase);
    env_.Set("NB_PRIVATE_BASE_URL", c.privateBase);
    EXPECT_EQ((std::vector<std::string>{PublicRestEndpoint(), PublicRestEndpointV31(), PrivateRestEndpoint(),
                                        PublicXmlRpcEndpoint()}),
              c.endpoints);
    // A session without an endpoint takes the public REST one; a given endpoint is kept.
    EXPECT_EQ(New("", "", "").Endpoint, c.endpoints[0]);
    EXPECT_EQ(New("", "", "https://given/rest/v3.1").Endpoint, "https://given/rest/v3.1");
  }
}

TEST_F(SessionEnv, TransportIsChosenByEndpoint) {
  EXPECT_NE(dynamic_cast<api::session::XmlRpcTransport*>(
                api::session::DefaultTransport("https://api.nimbrel.net/xmlrpc/v3.1").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<api::session::RestTransport*>(
                api::session::DefaultTransport("https://api.nimbrel.net/rest/v3.1").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<api::session::RestTransport*>(api::session::DefaultTransport("https://h/xmlrpc").get()),
            nullptr);
}

}  // namespace
