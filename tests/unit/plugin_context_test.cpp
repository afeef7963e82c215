#include "sdk/plugin/plugin_context.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "sdk/configuration/paths.h"
#include "sdk_test_support.h"

namespace sdk::plugin {
namespace {

using sdk::testing::ReadAll;
using sdk::testing::TempHome;
using sdk::testing::WriteAll;

struct Handler {
  std::vector<std::string> errors;
  configuration::ErrorHandler Get() {
    return [this](const errors::Error& error) { errors.push_back(error.Text()); };
  }
};

TEST(PluginContext, CreationReadsTheTokenEndpointAndCreatesTheCfFile) {
  TempHome home;
  Handler handler;
  auto core = configuration::NewCoreConfig(handler.Get());
  auto context = NewPluginContext("nimbrel", *core);
  EXPECT_TRUE(configuration::FileExists(home / ".cf/config.json"));
  EXPECT_FALSE(configuration::FileExists(home / ".corvane/plugins/nimbrel/config.json")) << "read on first use only";
  EXPECT_EQ(context->PluginDirectory(), home / ".corvane/plugins/nimbrel");
  EXPECT_FALSE(context->IsLoggedIn());
  EXPECT_FALSE(context->HasAPIEndpoint());
  EXPECT_FALSE(context->HasOrganization());
  ASSERT_TRUE(context->PluginConfig().Set("NimbrelUsername", "ann"));
  EXPECT_EQ(ReadAll(home / ".corvane/plugins/nimbrel/config.json"), "{\n  \"NimbrelUsername\": \"ann\"\n}");
  EXPECT_TRUE(handler.errors.empty());
}

TEST(PluginContext, TraceAndColorTakeANonEmptyEnvironmentOverride) {
  TempHome home;
  WriteAll(home / ".corvane/config.json", R"({"Trace": "false", "ColorEnabled": "true", "HTTPTimeout": 12})");
  Handler handler;
  auto core = configuration::NewCoreConfig(handler.Get());
  auto context = NewPluginContext("nimbrel", *core);
  EXPECT_EQ(context->Trace(), "false");
  home.Env().Set("CORVANE_TRACE", "true");
  EXPECT_EQ(context->Trace(), "true");
  home.Env().Set("CORVANE_TRACE", "");
  EXPECT_EQ(context->Trace(), "false");
  EXPECT_EQ(context->ColorEnabled(), "true");
  home.Env().Set("CORVANE_COLOR", "false");
  EXPECT_EQ(context->ColorEnabled(), "false");
  home.Env().Set("CORVANE_HTTP_TIMEOUT", "99");
  EXPECT_EQ(context->HTTPTimeout(), 12);
}

TEST(PluginContext, HostFileErrorsReachTheHandlerEvenWhenOverridden) {
  TempHome home;
  WriteAll(home / ".corvane/config.json", "{oops");
  home.Env().Set("CORVANE_TRACE", "true");
  Handler handler;
  auto core = configuration::NewCoreConfig(handler.Get());
  auto context = NewPluginContext("nimbrel", *core);
  EXPECT_EQ(context->Trace(), "true");
  EXPECT_EQ(handler.errors.size(), 1u);
  EXPECT_EQ(context->HTTPTimeout(), 0);
}

TEST(PluginContext, LoginStateComesFromTheCfFile) {
  TempHome home;
  WriteAll(home / ".cf/config.json", R"({"ConfigVersion": 3, "Target": "https://api", "APIVersion": "3",
    "AccessToken": "bearer t", "LoggregatorEndPoint": "wss://loggregator.x", "AuthorizationEndpoint": "https://login",
    "OrganizationFields": {"GUID": "o", "Name": ""}, "SpaceFields": {"GUID": "s", "Name": "dev"}})");
  Handler handler;
  auto core = configuration::NewCoreConfig(handler.Get());
  auto context = NewPluginContext("nimbrel", *core);
  EXPECT_TRUE(context->HasAPIEndpoint());
  EXPECT_TRUE(context->IsLoggedIn());
  EXPECT_FALSE(context->HasOrganization());
  EXPECT_TRUE(context->HasSpace());
  EXPECT_EQ(context->AuthenticationEndpoint(), "https://login");
  EXPECT_EQ(context->DopplerEndpoint(), "wss://doppler.x");
  EXPECT_EQ(context->CurrentSpace().Name, "dev");
}

// A token endpoint on loopback that answers with the given status and body.
class TokenServer {
 public:
  TokenServer(int status, std::string body) {
    server_.Post("/oauth/token", [status, body](const httplib::Request& request, httplib::Response& response) {
      (void)request;
      response.status = status;
      response.set_content(body, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~TokenServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(PluginContext, TokenRefreshStoresBothTokens) {
  TempHome home;
  TokenServer server(200, R"({"access_token": "A2", "token_type": "bearer", "refresh_token": "R2"})");
  WriteAll(home / ".cf/config.json",
           R"({"ConfigVersion": 3, "UaaEndpoint": ")" + server.Url() + R"(", "RefreshToken": "R1"})");
  Handler handler;
  auto core = configuration::NewCoreConfig(handler.Get());
  auto context = NewPluginContext("nimbrel", *core);
  const auto token = context->TokenRefresh();
  ASSERT_TRUE(token) << token.error().Text();
  EXPECT_EQ(*token, "bearer A2");
  EXPECT_EQ(context->AccessToken(), "bearer A2");
  EXPECT_EQ(configuration::NewCoreConfig(handler.Get())->RefreshToken(), "R2");
  EXPECT_TRUE(handler.errors.empty());
}

TEST(PluginContext, AFailedTokenRefreshStoresNothing) {
  TempHome home;
  TokenServer server(401, R"({"error": "invalid-token", "error_description": "expired"})");
  const std::string cf = R"({"ConfigVersion": 3, "UaaEndpoint": ")" + server.Url() + R"(", "RefreshToken": "R1"})";
  WriteAll(home / ".cf/config.json", cf);
  Handler handler;
  auto core = configuration::NewCoreConfig(handler.Get());
  auto context = NewPluginContext("nimbrel", *core);
  const auto token = context->TokenRefresh();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().Text(), "Invalid auth token: expired");
  EXPECT_EQ(ReadAll(home / ".cf/config.json"), cf);
}

}  // namespace
}  // namespace sdk::plugin
