// Session construction: credential resolution from arguments, environment and
// ~/.nimbrel, the warning for an unreadable file, transport binding, and the
// warning for a secret about to go out unencrypted.
#include "api/session/session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "api/datatypes/record.h"
#include "api/session/cleartext.h"
#include "api/session/rest_transport.h"
#include "api/session/result_ref.h"
#include "api/session/xmlrpc_transport.h"
#include "sdk_test_support.h"

namespace fs = std::filesystem;
using api::session::New;

namespace {

// Sets HOME to a fresh folder and clears the credential variables; restores all after.
class SessionEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null value unsets the variable and `env_` remembers what it held, so settings of the
    // developer's shell can't leak into a test.
    for (const char* name : kNames) env_.Set(name, nullptr);
    // The process id and the test name keep test programs running at the same time out of each
    // other's folders.
    home_ = fs::temp_directory_path() / ("nb-session-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home_);
    env_.Set("HOME", home_.string());
  }
  // Only the folder goes here. The variables come back when `env_` is destroyed with the fixture,
  // which happens after TearDown.
  void TearDown() override { fs::remove_all(home_); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // test calls New. A second call replaces the file.
  void writeConfig(const std::string& text) { std::ofstream(home_ / ".nimbrel") << text; }

  // The proxy variables are in the list because a proxy changes whether a request leaves the
  // machine, and so which warnings the tests below expect.
  static constexpr const char* kNames[] = {
      "NB_USERNAME",          "NIMBREL_USERNAME",   "NB_API_KEY",          "NIMBREL_API_KEY", "NB_ENDPOINT_URL",
      "NIMBREL_ENDPOINT_URL", "NB_PUBLIC_BASE_URL", "NB_PRIVATE_BASE_URL", "http_proxy",      "https_proxy",
      "HTTPS_PROXY",          "all_proxy",          "ALL_PROXY",           "no_proxy",        "NO_PROXY"};
  sdk::testing::ScopedEnv env_;
  fs::path home_;
};

// Relies on the fixture: HOME has no .nimbrel file and the variables are unset, so only built-in
// defaults are left.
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
  // The [other] section comes last, so a reader that ignored section names would end up with
  // "other-user".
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
  // Each setting is resolved by itself: here the user name comes from the NB_ variable, the key
  // from the NIMBREL_ one and the endpoint still from the file.
  auto fromEnv = New("", "", "");
  EXPECT_EQ(fromEnv.UserName, "nb-user");
  EXPECT_EQ(fromEnv.APIKey, "nimbrel-key");
  EXPECT_EQ(fromEnv.Endpoint, "https://file/rest");
  env_.Set("NB_ENDPOINT_URL", "https://env/xmlrpc/v3.1");
  // The empty third argument counts as not given, so the endpoint falls to NB_ENDPOINT_URL, which
  // wins over the file.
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
  // The match holds iterators into `log`, so that string must stay alive and unchanged while the
  // match is read.
  std::smatch match;
  // regex_match has to cover the whole captured text, so any further output on standard error
  // fails the test too.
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
    // Both variables are set or unset in every round, so no case sees the values of the one
    // before.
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
  // A path that ends in /xmlrpc, with no version after it, still gets the REST transport.
  EXPECT_NE(dynamic_cast<api::session::RestTransport*>(api::session::DefaultTransport("https://h/xmlrpc").get()),
            nullptr);
}

TEST(Cleartext, LoopbackHostsAreThisMachine) {
  for (const char* host : {"localhost", "LocalHost", "localhost.", "api.localhost", "127.0.0.1", "127.8.9.10", "127.1",
                           "0x7f000001", "::1", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1", "::1%lo"}) {
    EXPECT_TRUE(api::session::IsLoopback(host)) << host;
  }
  for (const char* host : {"api.nimbrel.net", "localhost.example.com", "mylocalhost", "128.0.0.1", "10.0.0.1",
                           "0.0.0.0", "::2", "::ffff:10.0.0.1", "", "127.0.0.1.example.com"}) {
    EXPECT_FALSE(api::session::IsLoopback(host)) << host;
  }
}

// A transport that only counts the calls that reach it: nothing is sent.
class Counting final : public api::session::TransportHandler {
 public:
  sdk::errors::Status DoRequest(api::session::Session&, std::string_view, std::string_view,
                                const std::vector<api::session::Param>&, const api::nb::Options&,
                                const api::session::ResultRef&) override {
    ++calls;
    // The default status counts as success, which WarningsOf relies on. The result is left
    // untouched.
    return {};
  }
  int calls = 0;
};

// What the calls of one session write on standard error, dates taken out.
std::string WarningsOf(api::session::Session& session, const std::vector<std::string>& methods) {
  ::testing::internal::CaptureStderr();
  api::datatypes::Void none;
  for (const std::string& method : methods) {
    EXPECT_TRUE(session.DoRequest("Nimbrel_Account", method, {}, {}, api::session::ResultRef::Of(none)));
  }
  // The group keeps the line break in front of a date and $1 puts it back, so several warnings
  // would stay on separate lines and the count of lines can be compared.
  const std::regex date(R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  return std::regex_replace(::testing::internal::GetCapturedStderr(), date, "$1DATE ");
}

// A secret going to another machine over plain http is told of once per session and host,
// naming the host (and the proxy that carries it), never the secret.
TEST_F(SessionEnv, ASecretSentUnencryptedToAnotherMachineIsToldOfOnce) {
  const std::string key = "k3y-that-must-never-show";
  // Builds the complete expected output, line end included. As the log is compared for equality, a
  // repeated warning fails as surely as a missing one.
  const auto warning = [](const std::string& secret, const std::string& where) {
    return "DATE [WARN] session: " + secret + " goes to " + where +
           " unencrypted, over plain http: anyone on the network between can read it. Use an https:// endpoint.\n";
  };
  struct Case {
    std::string endpoint;
    const char* httpProxy;  // nullptr: unset
    std::string apiKey, authToken;
    std::vector<std::string> methods;
    std::string expected;
  };
  // The first case makes two calls and expects one line. The second shows that the scheme is
  // matched without regard to case and that user, password and port stay out of the message.
  // getPortalLoginToken warns although the session holds no secret, because the call itself
  // carries a password. A loopback endpoint warns only if the proxy in front of it is on another
  // machine.
  const std::vector<Case> cases = {
      {"http://api.example.com/rest/v3.1",
       nullptr,
       key,
       "",
       {"getObject", "getVirtualGuests"},
       warning("the API key", "api.example.com")},
      {"HTTP://user:pw@api.example.com:8080/xmlrpc/v3.1",
       nullptr,
       key,
       "",
       {"getObject"},
       warning("the API key", "api.example.com")},
      {"http://10.0.0.7/rest/v3.1", nullptr, key, "", {"getObject"}, warning("the API key", "10.0.0.7")},
      {"http://api.example.com/xmlrpc/v3.1",
       nullptr,
       "",
       "",
       {"getPortalLoginToken", "getObject"},
       warning("the portal password", "api.example.com")},
      {"http://api.example.com/xmlrpc/v3.1",
       nullptr,
       "",
       "t0ken",
       {"getApiAuthenticationKeys"},
       warning("the login token", "api.example.com")},
      {"http://127.0.0.1:8080/rest/v3.1",
       "http://proxy.example.com:3128",
       key,
       "",
       {"getObject"},
       warning("the API key", "127.0.0.1 through the proxy proxy.example.com")},
      // Nothing secret, encrypted, or on this machine: nothing to tell.
      {"http://api.example.com/rest/v3.1", nullptr, "", "", {"getObject"}, ""},
      {"https://api.example.com/rest/v3.1", nullptr, key, "", {"getObject"}, ""},
      {"http://127.0.0.1:8080/rest/v3.1", nullptr, key, "", {"getObject"}, ""},
      {"http://localhost:8080/rest/v3.1", nullptr, key, "", {"getObject"}, ""},
      {"http://[::1]:8080/rest/v3.1", nullptr, key, "", {"getObject"}, ""},
      {"http://127.0.0.1:8080/rest/v3.1", "http://127.0.0.1:3128", key, "", {"getObject"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint + (c.httpProxy ? std::string(" via ") + c.httpProxy : ""));
    env_.Set("http_proxy", c.httpProxy);
    // A new session for each case, because what has already been told is remembered per session; a
    // shared one would stay silent on the later cases for api.example.com.
    api::session::Session session{.APIKey = c.apiKey, .Endpoint = c.endpoint, .AuthToken = c.authToken};
    // Kept in a variable of its own so that the counter can be read after the session has used it.
    auto transport = std::make_shared<Counting>();
    session.TransportHandler = transport;
    const std::string log = WarningsOf(session, c.methods);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(log.find(key), std::string::npos);
    // The warning doesn't hold anything back: every call still reaches the transport.
    EXPECT_EQ(transport->calls, static_cast<int>(c.methods.size()));
  }

  // The same session sent to another host later (nb config after a portal login) tells again.
  api::session::Session session{.APIKey = key, .Endpoint = "http://one.example.com/rest/v3.1"};
  session.TransportHandler = std::make_shared<Counting>();
  EXPECT_EQ(WarningsOf(session, {"getObject"}), warning("the API key", "one.example.com"));
  // Changing the host brings one new warning for two calls, so the memory is tied to the host and
  // not just to the session.
  session.Endpoint = "http://two.example.com/rest/v3.1";
  EXPECT_EQ(WarningsOf(session, {"getObject", "getObject"}), warning("the API key", "two.example.com"));
}

}  // namespace
