// The session factories of the plug-in, with a small fake context.
#include "plugin/client/client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

class FakeConfig : public sdk::plugin::PluginConfig {
 public:
  std::map<std::string, std::string, std::less<>> values;

  sdk::errors::Result<nlohmann::json> Get(std::string_view) override { return sdk::errors::Fail("unused"); }
  sdk::plugin::Valued<bool> GetBool(std::string_view) override { return {}; }
  sdk::plugin::Valued<bool> GetBoolWithDefault(std::string_view, bool d) override { return {d, {}}; }
  sdk::plugin::Valued<double> GetFloat(std::string_view) override { return {}; }
  sdk::plugin::Valued<double> GetFloatWithDefault(std::string_view, double d) override { return {d, {}}; }
  sdk::plugin::Valued<std::int64_t> GetInt(std::string_view) override { return {}; }
  sdk::plugin::Valued<std::int64_t> GetIntWithDefault(std::string_view, std::int64_t d) override { return {d, {}}; }
  sdk::plugin::Valued<std::string> GetString(std::string_view path) override {
    auto it = values.find(path);
    if (it == values.end()) return {"", sdk::errors::Error::New("path not found")};
    return {it->second, {}};
  }
  sdk::plugin::Valued<std::string> GetStringWithDefault(std::string_view path, std::string_view d) override {
    auto v = GetString(path);
    return {v.error ? std::string(d) : v.value, {}};
  }
  bool IsNotExist(const sdk::errors::Error&) override { return true; }
  sdk::errors::Status Set(std::string_view, nlohmann::json) override { return {}; }
};

class FakeContext : public sdk::plugin::PluginContext {
 public:
  FakeConfig config;
  std::string trace;
  int timeout = 0;

  std::string APIEndpoint() override { return ""; }
  std::string APIVersion() override { return ""; }
  std::string AccessToken() override { return ""; }
  std::string AuthenticationEndpoint() override { return ""; }
  std::string ColorEnabled() override { return ""; }
  sdk::configuration::Organization CurrentOrg() override { return {}; }
  sdk::configuration::Space CurrentSpace() override { return {}; }
  std::string DopplerEndpoint() override { return ""; }
  int HTTPTimeout() override { return timeout; }
  bool HasAPIEndpoint() override { return false; }
  bool HasOrganization() override { return false; }
  bool HasSpace() override { return false; }
  bool IsLoggedIn() override { return false; }
  bool IsSSLDisabled() override { return false; }
  std::string Locale() override { return ""; }
  std::string LoggregatorEndpoint() override { return ""; }
  sdk::plugin::PluginConfig& PluginConfig() override { return config; }
  std::string PluginDirectory() override { return ""; }
  sdk::errors::Result<std::string> TokenRefresh() override { return std::string(); }
  std::string Trace() override { return trace; }
  std::string UaaEndpoint() override { return ""; }
  std::string UserEmail() override { return ""; }
  std::string UserGUID() override { return ""; }
  std::string Username() override { return ""; }
};

TEST(Client, SessionFromStoredConfiguration) {
  setenv("NB_USERNAME", "env-user", 1);
  FakeContext context;
  context.config.values = {{"NimbrelApiEndpoint", "https://api.example/rest/v3.1"}, {"NimbrelApiKey", "stored-key"}};
  context.trace = "True";
  context.timeout = 30;
  auto s = plugin::client::NewNimbrelClientSessionFromConfig(context);
  unsetenv("NB_USERNAME");
  EXPECT_EQ(s.Endpoint, "https://api.example/rest/v3.1");
  EXPECT_EQ(s.UserName, "env-user");  // empty in the store: the environment fills it
  EXPECT_EQ(s.APIKey, "stored-key");
  EXPECT_TRUE(s.Debug);
  EXPECT_EQ(s.Timeout, std::chrono::seconds{30});
}

TEST(Client, NegativeHostTimeoutMeansTheDefault) {
  // A negative value once removed the time-out entirely, so a stalled server hung the command.
  FakeContext context;
  for (const int timeout : {-1, -60, INT32_MIN}) {
    context.timeout = timeout;
    EXPECT_EQ(plugin::client::NewNimbrelClientSessionFromConfig(context).Timeout, std::chrono::seconds{0}) << timeout;
  }
}

TEST(Client, ExplicitSessionAndTraceSpellings) {
  auto s = plugin::client::NewNimbrelClientSession("https://x/xmlrpc/v3.1", "u", "k", "1", 60);
  EXPECT_EQ(s.Endpoint, "https://x/xmlrpc/v3.1");
  EXPECT_EQ(s.UserName, "u");
  EXPECT_EQ(s.APIKey, "k");
  EXPECT_TRUE(s.Debug);
  EXPECT_EQ(s.Timeout, std::chrono::seconds{60});
  for (const char* on : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_TRUE(plugin::client::ParseTrace(on)) << on;
  for (const char* off : {"0", "f", "false", "False", "yes", "", "/tmp/trace.log", "tRUE"}) {
    EXPECT_FALSE(plugin::client::ParseTrace(off)) << off;
  }
}

}  // namespace
