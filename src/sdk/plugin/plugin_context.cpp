/*
 * Gives a plug-in its view of the host's configuration, its own settings store and token renewal.
 * Host settings are not cached: each getter asks the host configuration again, so a token stored
 * by TokenRefresh is what AccessToken asks for next. Colour and trace settings can be replaced by
 * environment variables, and the Has and IsLoggedIn answers are derived from whether fields are
 * empty.
 */
#include "sdk/plugin/plugin_context.h"

#include <cstdlib>

#include "sdk/configuration/paths.h"
#include "sdk/token_refresher/token_refresher.h"

namespace sdk::plugin {
namespace {

// The environment variable's value when it is set and not empty.
std::optional<std::string> environmentOverride(const char* name) {
  // The null test must come before the dereference. The text is copied because a later change to
  // the environment may invalidate getenv's pointer.
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Owns the plug-in's store and the token refresher but only borrows the host configuration, which
// must outlive this object.
class PluginContextImpl final : public PluginContext {
 public:
  PluginContextImpl(configuration::ReadWriter& coreConfig, std::unique_ptr<sdk::plugin::PluginConfig> pluginConfig,
                    std::string pluginPath, token_refresher::UaaTokenRefresher tokenRefresher)
      : coreConfig_(coreConfig),
        pluginConfig_(std::move(pluginConfig)),
        pluginPath_(std::move(pluginPath)),
        tokenRefresher_(std::move(tokenRefresher)) {}

  std::string APIEndpoint() override { return coreConfig_.APIEndpoint(); }
  std::string APIVersion() override { return coreConfig_.APIVersion(); }
  std::string AccessToken() override { return coreConfig_.AccessToken(); }
  std::string AuthenticationEndpoint() override { return coreConfig_.AuthenticationEndpoint(); }
  std::string ColorEnabled() override {
    // The host file is read first so that its errors reach the handler even when overridden.
    std::string setting = coreConfig_.ColorEnabled();
    // A non-empty variable wins over the host setting: with "false" in the variable and "true" in
    // the file the result is "false". An empty variable leaves "true".
    return environmentOverride("CORVANE_COLOR").value_or(std::move(setting));
  }
  configuration::Organization CurrentOrg() override { return coreConfig_.OrganizationFields(); }
  configuration::Space CurrentSpace() override { return coreConfig_.SpaceFields(); }
  std::string DopplerEndpoint() override { return coreConfig_.DopplerEndpoint(); }
  int HTTPTimeout() override { return coreConfig_.HTTPTimeout(); }
  // Both fields must be filled; an endpoint stored without an API version counts as none.
  bool HasAPIEndpoint() override { return !coreConfig_.APIVersion().empty() && !coreConfig_.APIEndpoint().empty(); }
  bool HasOrganization() override {
    // One read supplies both fields, and either being empty means no organization. HasSpace
    // applies the same rule.
    const auto org = coreConfig_.OrganizationFields();
    return !org.GUID.empty() && !org.Name.empty();
  }
  bool HasSpace() override {
    const auto space = coreConfig_.SpaceFields();
    return !space.GUID.empty() && !space.Name.empty();
  }
  // Tests only that a token is stored, not whether it has expired.
  bool IsLoggedIn() override { return !coreConfig_.AccessToken().empty(); }
  bool IsSSLDisabled() override { return coreConfig_.IsSSLDisabled(); }
  std::string Locale() override { return coreConfig_.Locale(); }
  std::string LoggregatorEndpoint() override { return coreConfig_.LoggregatorEndpoint(); }
  // Inside this class the method's name hides the type of the same name, hence the qualified
  // return type.
  sdk::plugin::PluginConfig& PluginConfig() override { return *pluginConfig_; }
  std::string PluginDirectory() override { return pluginPath_; }

  errors::Result<std::string> TokenRefresh() override {
    // A failed refresh returns here, before either setter, so the stored tokens stay as they were.
    // On success both are stored, so that the next refresh starts from the refresh token just
    // received.
    NB_TRY_ASSIGN(auto tokens, tokenRefresher_.Refresh(coreConfig_.RefreshToken()));
    coreConfig_.SetAccessToken(tokens.accessToken);
    coreConfig_.SetRefreshToken(tokens.refreshToken);
    return tokens.accessToken;
  }

  std::string Trace() override {
    // Read before the variable is consulted, in the same order as ColorEnabled.
    std::string setting = coreConfig_.Trace();
    return environmentOverride("CORVANE_TRACE").value_or(std::move(setting));
  }
  std::string UaaEndpoint() override { return coreConfig_.UaaEndpoint(); }
  std::string UserEmail() override { return coreConfig_.UserEmail(); }
  std::string UserGUID() override { return coreConfig_.UserGUID(); }
  std::string Username() override { return coreConfig_.Username(); }

 private:
  configuration::ReadWriter& coreConfig_;
  std::unique_ptr<sdk::plugin::PluginConfig> pluginConfig_;
  std::string pluginPath_;
  token_refresher::UaaTokenRefresher tokenRefresher_;
};

}  // namespace

std::unique_ptr<PluginContext> NewPluginContext(const std::string& pluginName, configuration::ReadWriter& coreConfig) {
  // Kept in a local because it is needed twice: to locate config.json and as the plug-in
  // directory. It may be moved from only in the final return.
  std::string pluginPath = configuration::PluginDir(pluginName);
  auto store = NewPluginConfig(configuration::JoinPath(pluginPath, "config.json"));
  // Reading the token endpoint loads (and when missing creates) the CF-style file.
  token_refresher::UaaTokenRefresher refresher(coreConfig.UaaEndpoint(), rest::Client{});
  // The refresher was given the token endpoint as read during this call, whereas the context's
  // UaaEndpoint asks the host configuration each time.
  return std::make_unique<PluginContextImpl>(coreConfig, std::move(store), std::move(pluginPath), std::move(refresher));
}

}  // namespace sdk::plugin
