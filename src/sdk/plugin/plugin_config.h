// The plug-in's own key/value configuration (plugins/<name>/config.json),
// addressed by dotted JSON paths, written back after every change.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/errors/errors.h"

namespace sdk::plugin {

// A value together with the error met while reading it (the value is then the default).
template <class T>
struct Valued {
  T value;
  std::optional<errors::Error> error;
};

class PluginConfig {
 public:
  virtual ~PluginConfig() = default;
  virtual errors::Result<nlohmann::json> Get(std::string_view path) = 0;
  virtual Valued<bool> GetBool(std::string_view path) = 0;
  virtual Valued<bool> GetBoolWithDefault(std::string_view path, bool defaultValue) = 0;
  virtual Valued<double> GetFloat(std::string_view path) = 0;
  virtual Valued<double> GetFloatWithDefault(std::string_view path, double defaultValue) = 0;
  virtual Valued<std::int64_t> GetInt(std::string_view path) = 0;
  virtual Valued<std::int64_t> GetIntWithDefault(std::string_view path, std::int64_t defaultValue) = 0;
  virtual Valued<std::string> GetString(std::string_view path) = 0;
  virtual Valued<std::string> GetStringWithDefault(std::string_view path, std::string_view defaultValue) = 0;
  virtual bool IsNotExist(const errors::Error& error) = 0;
  virtual errors::Status Set(std::string_view path, nlohmann::json value) = 0;
};

// The store over the JSON file at the path. The file is read on first use: a
// missing file is created holding {}, and a file that cannot be read, is not
// valid JSON or does not hold an object ends the process with the error.
std::unique_ptr<PluginConfig> NewPluginConfig(std::string filePath);

}  // namespace sdk::plugin
