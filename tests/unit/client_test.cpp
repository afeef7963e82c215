// The session factories of the plug-in, with a small fake context.
#include "plugin/client/client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "fake_host.h"
#include "sdk_test_support.h"

namespace {

TEST(Client, SessionFromStoredConfiguration) {
  sdk::testing::ScopedEnv env;
  env.Set("NB_USERNAME", "env-user");
  fake::Context context;
  context.config.values = {{"NimbrelApiEndpoint", "https://api.example/rest/v3.1"}, {"NimbrelApiKey", "stored-key"}};
  context.host.trace = "True";
  context.host.timeout = 30;
  auto s = plugin::client::NewNimbrelClientSessionFromConfig(context);
  EXPECT_EQ(s.Endpoint, "https://api.example/rest/v3.1");
  EXPECT_EQ(s.UserName, "env-user");  // empty in the store: the environment fills it
  EXPECT_EQ(s.APIKey, "stored-key");
  EXPECT_TRUE(s.Debug);
  EXPECT_EQ(s.Timeout, std::chrono::seconds{30});
}

TEST(Client, NegativeHostTimeoutMeansTheDefault) {
  // A negative value once removed the time-out entirely, so a stalled server hung the command.
  fake::Context context;
  for (const int timeout : {-1, -60, INT32_MIN}) {
    context.host.timeout = timeout;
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
