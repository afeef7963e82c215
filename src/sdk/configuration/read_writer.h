// The host's configuration: the host file (config.json under the host's
// configuration folder) and the CF-style file that holds the host's login
// state, offered through one reader/writer. Files are read lazily, once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk/errors/errors.h"

namespace sdk::configuration {

struct QuotaDefinition {
  std::string GUID;
  std::string Name;
  std::int64_t MemoryLimitInMB = 0;
  std::int64_t InstanceMemoryLimitInMB = 0;
  int RoutesLimit = 0;
  int ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;
  int AppInstanceLimit = 0;
};

struct Organization {
  std::string GUID;
  std::string Name;
  configuration::QuotaDefinition QuotaDefinition;
};

struct Space {
  std::string GUID;
  std::string Name;
  bool AllowSSH = false;
};

class ReadWriter {
 public:
  virtual ~ReadWriter() = default;

  // Host file settings.
  virtual std::string Locale() = 0;
  virtual std::string Trace() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual int HTTPTimeout() = 0;

  // CF-style file values.
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual std::string AccessToken() = 0;
  virtual std::string RefreshToken() = 0;
  virtual std::string AuthenticationEndpoint() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual std::string UaaEndpoint() = 0;
  virtual Organization OrganizationFields() = 0;
  virtual Space SpaceFields() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Username() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string UserEmail() = 0;
  virtual void SetAccessToken(std::string token) = 0;
  virtual void SetRefreshToken(std::string token) = 0;
};

using ErrorHandler = std::function<void(const errors::Error&)>;

// Creates the reader/writer for the current user's host files; errors go to the handler.
std::unique_ptr<ReadWriter> NewCoreConfig(ErrorHandler onError);

}  // namespace sdk::configuration
