// The CF-style configuration file that holds the host's login state. It is
// read once, on first use; when missing it is created with defaults. An
// existing file is never overwritten by that load.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "sdk/configuration/read_writer.h"

namespace sdk::configuration {

class CfConfig {
 public:
  // An empty path (the CF_HOME folder is missing) reads as an empty file and writes nothing.
  CfConfig(std::string filePath, ErrorHandler onError);

  // A copy of one top-level member (matched as FindField does), null when the
  // file lacks it or does not count.
  nlohmann::ordered_json Member(std::string_view key);

  // Changes one top-level text value and writes the file.
  void SetText(const std::string& key, const std::string& value);

 private:
  void Load();
  void Report(const errors::Error& error) const;

  std::string filePath_;
  ErrorHandler onError_;
  std::once_flag loadOnce_;
  std::mutex lock_;
  nlohmann::ordered_json data_;
  // False when an existing file could not be read or decoded: it stays as it is.
  bool writable_ = true;
  std::string unreadable_;  // why the file could not be used, when it was not
};

// The document a new CF-style file starts with.
nlohmann::ordered_json DefaultCfDocument();

}  // namespace sdk::configuration
