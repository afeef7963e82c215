// The one fake host for the unit tests: a host configuration, a plug-in
// configuration and a plug-in context whose values a test sets as plain fields.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "sdk/configuration/read_writer.h"
#include "sdk/plugin/plugin_config.h"
#include "sdk/plugin/plugin_context.h"

namespace fake {

// The host configuration file's values.
struct HostConfig : sdk::configuration::ReadWriter {
  // Read afresh by Locale() on each call, so a test may change it between two calls.
  std::string locale;
  std::string trace;
  int timeout = 0;

  std::string Locale() override { return locale; }
  std::string Trace() override { return trace; }
  // The getters with a fixed empty result have no field behind them; a test that needs another
  // value must add a field and return it here.
  std::string ColorEnabled() override { return {}; }
  int HTTPTimeout() override { return timeout; }
  std::string APIEndpoint() override { return {}; }
  std::string APIVersion() override { return {}; }
  std::string AccessToken() override { return {}; }
  std::string RefreshToken() override { return {}; }
  std::string AuthenticationEndpoint() override { return {}; }
  std::string LoggregatorEndpoint() override { return {}; }
  std::string DopplerEndpoint() override { return {}; }
  std::string UaaEndpoint() override { return {}; }
  sdk::configuration::Organization OrganizationFields() override { return {}; }
  sdk::configuration::Space SpaceFields() override { return {}; }
  bool IsSSLDisabled() override { return false; }
  std::string Username() override { return {}; }
  std::string UserGUID() override { return {}; }
  std::string UserEmail() override { return {}; }
  // Drops the token: AccessToken() still returns empty text after this call, and SetRefreshToken
  // behaves the same way.
  void SetAccessToken(std::string) override {}
  void SetRefreshToken(std::string) override {}
};

// The plug-in's own settings: texts by path; every other kind reads as absent.
struct PluginConfig : sdk::plugin::PluginConfig {
  // The whole path is one key, so "a.b" is not split into levels. The transparent std::less<> lets
  // find take a string_view without building a std::string first.
  std::map<std::string, std::string, std::less<>> values;

  // Fails for any path, even one present in values.
  sdk::errors::Result<nlohmann::json> Get(std::string_view) override { return sdk::errors::Fail("unused"); }
  // Gives a Valued with no error set, so the caller sees an empty value rather than the failure
  // GetString reports for a missing path.
  sdk::plugin::Valued<bool> GetBool(std::string_view) override { return {}; }
  // Hands back the caller's default without looking in values: with "n" set to "9",
  // GetIntWithDefault("n", 5) still gives 5.
  sdk::plugin::Valued<bool> GetBoolWithDefault(std::string_view, bool d) override { return {d, {}}; }
  sdk::plugin::Valued<double> GetFloat(std::string_view) override { return {}; }
  sdk::plugin::Valued<double> GetFloatWithDefault(std::string_view, double d) override { return {d, {}}; }
  sdk::plugin::Valued<std::int64_t> GetInt(std::string_view) override { return {}; }
  sdk::plugin::Valued<std::int64_t> GetIntWithDefault(std::string_view, std::int64_t d) override { return {d, {}}; }
  sdk::plugin::Valued<std::string> GetString(std::string_view path) override {
    auto it = values.find(path);
    // Each miss creates a new Error with its own identity, so two misses do not match through Is
    // even though their text is equal.
    if (it == values.end()) return {"", sdk::errors::Error::New("path not found")};
    return {it->second, {}};
  }
  sdk::plugin::Valued<std::string> GetStringWithDefault(std::string_view path, std::string_view d) override {
    auto v = GetString(path);
    // The error decides, not the text: a path stored with an empty value returns that empty value,
    // and d is used just for a missing path. The default is copied into a std::string so both
    // branches have one type.
    return {v.error ? std::string(d) : v.value, {}};
  }
  // Answers true for any error, even an unset one, so code under test takes its not-found branch
  // whatever went wrong.
  bool IsNotExist(const sdk::errors::Error&) override { return true; }
  // Reports success but stores nothing; a later GetString does not see the value. Tests fill
  // values directly.
  sdk::errors::Status Set(std::string_view, nlohmann::json) override { return {}; }
};

// The context a command receives: the host's values above and the plug-in's settings.
struct Context : sdk::plugin::PluginContext {
  // Held by value, so each Context has its own settings and tests do not affect one another.
  HostConfig host;
  // The fake:: prefix is needed because the method PluginConfig() below has the same name as the
  // type inside this struct.
  fake::PluginConfig config;

  std::string APIEndpoint() override { return {}; }
  std::string APIVersion() override { return {}; }
  std::string AccessToken() override { return {}; }
  std::string AuthenticationEndpoint() override { return {}; }
  std::string ColorEnabled() override { return {}; }
  sdk::configuration::Organization CurrentOrg() override { return {}; }
  sdk::configuration::Space CurrentSpace() override { return {}; }
  std::string DopplerEndpoint() override { return {}; }
  // Forwarded to host, as Locale() and Trace() are, so setting one field changes what both the
  // configuration and the context report.
  int HTTPTimeout() override { return host.HTTPTimeout(); }
  bool HasAPIEndpoint() override { return false; }
  bool HasOrganization() override { return false; }
  bool HasSpace() override { return false; }
  bool IsLoggedIn() override { return false; }
  bool IsSSLDisabled() override { return false; }
  std::string Locale() override { return host.Locale(); }
  std::string LoggregatorEndpoint() override { return {}; }
  // Returns a reference to the member, so it must not outlive this Context, and later edits to
  // config.values show through it.
  sdk::plugin::PluginConfig& PluginConfig() override { return config; }
  std::string PluginDirectory() override { return {}; }
  // Succeeds with an empty token; code that handles a failed refresh cannot be exercised through
  // this fake.
  sdk::errors::Result<std::string> TokenRefresh() override { return std::string(); }
  std::string Trace() override { return host.Trace(); }
  std::string UaaEndpoint() override { return {}; }
  std::string UserEmail() override { return {}; }
  std::string UserGUID() override { return {}; }
  std::string Username() override { return {}; }
};

}  // namespace fake
