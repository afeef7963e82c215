/*
 * Serves one settings interface from two files, the host's own settings and the CF-style file with
 * the login state. Host getters go through ReadHost, which loads the file on first use and reads a
 * field under a shared lock. The other getters ask CfConfig for a member at each call and give an
 * empty value when its type does not fit. NewCoreConfig settles both paths beforehand and passes
 * an empty one where no folder is known. Load errors go to the error handler, not to the caller of
 * a getter.
 */
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "sdk/configuration/cf_config.h"
#include "sdk/configuration/disk_persistor.h"
#include "sdk/configuration/files.h"
#include "sdk/configuration/host_config.h"
#include "sdk/configuration/json_fields.h"
#include "sdk/configuration/paths.h"
#include "sdk/configuration/read_writer.h"
#include "sdk/configuration/user_token.h"

namespace sdk::configuration {
namespace {

// The host file behind a lock, loaded on first use, plus the CF-style file.
class ConfigRepository final : public ReadWriter {
 public:
  ConfigRepository(DiskPersistor persistor, std::string cfPath, ErrorHandler onError)
      : persistor_(std::move(persistor)), onError_(std::move(onError)), cf_(std::move(cfPath), onError_) {}

  std::string Locale() override { return ReadHost(&CorvaneConfigData::Locale); }
  std::string Trace() override { return ReadHost(&CorvaneConfigData::Trace); }
  std::string ColorEnabled() override { return ReadHost(&CorvaneConfigData::ColorEnabled); }
  int HTTPTimeout() override { return ReadHost(&CorvaneConfigData::HTTPTimeout); }

  std::string APIEndpoint() override { return CfText("Target"); }
  std::string APIVersion() override { return CfText("APIVersion"); }
  std::string AccessToken() override { return CfText("AccessToken"); }
  std::string RefreshToken() override { return CfText("RefreshToken"); }
  std::string AuthenticationEndpoint() override { return CfText("AuthorizationEndpoint"); }
  std::string LoggregatorEndpoint() override { return CfText("LoggregatorEndPoint"); }
  // Derived from the Loggregator endpoint and not read from the file: the first "loggregator", 11
  // characters long, becomes "doppler", and a text without that word is returned unchanged.
  std::string DopplerEndpoint() override {
    std::string endpoint = LoggregatorEndpoint();
    if (const auto at = endpoint.find("loggregator"); at != std::string::npos) endpoint.replace(at, 11, "doppler");
    return endpoint;
  }
  std::string UaaEndpoint() override { return CfText("UaaEndpoint"); }

  Organization OrganizationFields() override {
    const auto member = cf_.Member("OrganizationFields");
    const auto* fields = member.is_object() ? &member : nullptr;
    if (fields == nullptr) return {};
    Organization org{TextField(*fields, {"GUID"}), TextField(*fields, {"Name"}), {}};
    if (const auto* quota = FindField(*fields, {"QuotaDefinition"})) {
      auto& q = org.QuotaDefinition;
      q.GUID = TextField(*quota, {"guid"});
      q.Name = TextField(*quota, {"name"});
      q.MemoryLimitInMB = IntegerField(*quota, {"memory_limit", "MemoryLimitInMB", "MemoryLimit"});
      q.InstanceMemoryLimitInMB =
          IntegerField(*quota, {"instance_memory_limit", "InstanceMemoryLimitInMB", "InstanceMemoryLimit"});
      q.RoutesLimit = ToInt(IntegerField(*quota, {"total_routes", "RoutesLimit"}));
      q.ServicesLimit = ToInt(IntegerField(*quota, {"total_services", "ServicesLimit"}));
      q.NonBasicServicesAllowed = BoolField(*quota, {"non_basic_services_allowed", "NonBasicServicesAllowed"});
      q.AppInstanceLimit = ToInt(IntegerField(*quota, {"app_instance_limit", "AppInstanceLimit"}));
    }
    return org;
  }

  Space SpaceFields() override {
    const auto member = cf_.Member("SpaceFields");
    const auto* fields = member.is_object() ? &member : nullptr;
    if (fields == nullptr) return {};
    return Space{TextField(*fields, {"GUID"}), TextField(*fields, {"Name"}), BoolField(*fields, {"AllowSSH"})};
  }

  // The type is checked first because get<bool> throws on other types, including the null of a
  // missing member.
  bool IsSSLDisabled() override {
    const auto member = cf_.Member("SSLDisabled");
    return member.is_boolean() && member.get<bool>();
  }
  // The token is decoded anew at each call, so these three follow a SetAccessToken without any
  // cache to refresh.
  std::string Username() override { return DecodeUserToken(AccessToken()).userName; }
  std::string UserGUID() override { return DecodeUserToken(AccessToken()).userId; }
  std::string UserEmail() override { return DecodeUserToken(AccessToken()).email; }
  void SetAccessToken(std::string token) override { cf_.SetText("AccessToken", token); }
  void SetRefreshToken(std::string token) override { cf_.SetText("RefreshToken", token); }

 private:
  // A value outside the range becomes 0 instead of wrapping: 2147483647 is kept, 2147483648 gives
  // 0.
  static int ToInt(std::int64_t value) {
    return (value < INT32_MIN || value > INT32_MAX) ? 0 : static_cast<int>(value);
  }

  std::string CfText(std::string_view key) {
    const auto member = cf_.Member(key);
    return member.is_string() ? member.get<std::string>() : "";
  }

  template <class T>
  T ReadHost(T CorvaneConfigData::*field) {
    // Must come before the shared lock: the first call takes the same mutex exclusively, and a
    // thread already holding it would block itself.
    InitHost();
    std::shared_lock lock(lock_);
    return data_.*field;
  }

  void InitHost() {
    std::call_once(initOnce_, [this] {
      std::unique_lock lock(lock_);
      auto loaded = LoadHost();
      // Other threads need not wait on the mutex while the handler runs. The handler is still
      // inside call_once, so it must not call a host getter.
      lock.unlock();
      if (!loaded && onError_) onError_(loaded.error());
    });
  }

  errors::Status LoadHost() {
    if (persistor_.filePath.empty()) return errors::Fail(NoHomeDirError());
    auto text = persistor_.Load();
    if (!text) {
      // Only a missing file is replaced with defaults; after any other read failure the file stays
      // as it is.
      if (!IsNotExist(text.error())) return errors::Fail(text.error());
      // Set before saving, so the defaults are in use even when the new file cannot be written.
      data_ = DefaultConfigData();
      return persistor_.Save(EncodeConfigData(data_));
    }
    if (auto decoded = DecodeConfigData(*text, data_); !decoded) {
      return errors::Fail(errors::Error::Wrap("The configuration file '" + persistor_.filePath + "' " +
                                                  decoded.error().Text() +
                                                  ". Correct it, or delete it to start again from the defaults.",
                                              decoded.error()));
    }
    return {};
  }

  CorvaneConfigData data_;
  DiskPersistor persistor_;
  std::once_flag initOnce_;
  std::shared_mutex lock_;
  ErrorHandler onError_;
  // Has to stay declared below onError_: members are initialised in declaration order, and this
  // one gets its handler from onError_.
  CfConfig cf_;
};

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::unique_ptr<ReadWriter> NewCoreConfig(ErrorHandler onError) {
  std::string cfPath;
  const std::string cfHome = env("CF_HOME");
  // A CF_HOME that is set but does not exist leaves cfPath empty instead of falling back to the
  // user's home, so CfConfig reads as empty and writes nothing. An unset or empty CF_HOME does
  // fall back.
  if (!cfHome.empty() && !FileExists(cfHome)) {
    if (onError) onError(errors::Error::New("Error locating CF_HOME folder '" + cfHome + "'"));
  } else if (const std::string base = cfHome.empty() ? UserHomeDir() : cfHome; !base.empty()) {
    // With CF_HOME set to /data this gives /data/.cf/config.json.
    cfPath = JoinPath(JoinPath(base, ".cf"), "config.json");
  }
  // Without a home folder nothing is written anywhere: no command runs on
  // settings kept in the folder it happens to start in.
  if (ConfigFilePath().empty() && onError) onError(NoHomeDirError());
  return std::make_unique<ConfigRepository>(DiskPersistor{ConfigFilePath()}, std::move(cfPath), std::move(onError));
}

}  // namespace sdk::configuration
