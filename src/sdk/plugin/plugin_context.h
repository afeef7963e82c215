// What a running plug-in knows about its surroundings: the host's settings
// (with environment overrides), its login state, the plug-in's folder and
// configuration store, and the refresh of the host's access token.
#pragma once

#include <memory>
#include <string>

#include "sdk/configuration/read_writer.h"
#include "sdk/errors/errors.h"
#include "sdk/plugin/plugin_config.h"

namespace sdk::plugin {

class PluginContext {
 public:
  virtual ~PluginContext() = default;
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual std::string AccessToken() = 0;
  virtual std::string AuthenticationEndpoint() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual configuration::Organization CurrentOrg() = 0;
  virtual configuration::Space CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual int HTTPTimeout() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasOrganization() = 0;
  virtual bool HasSpace() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Locale() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual sdk::plugin::PluginConfig& PluginConfig() = 0;
  virtual std::string PluginDirectory() = 0;
  virtual errors::Result<std::string> TokenRefresh() = 0;
  virtual std::string Trace() = 0;
  virtual std::string UaaEndpoint() = 0;
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
};

// The context of this process for the plug-in of the given name.
std::unique_ptr<PluginContext> NewPluginContext(const std::string& pluginName, configuration::ReadWriter& coreConfig);

}  // namespace sdk::plugin
