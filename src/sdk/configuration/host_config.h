// The record of the host configuration file and its JSON form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sdk/errors/errors.h"

namespace sdk::configuration {

struct PluginRepo {
  std::string Name;
  std::string URL;
};

struct CorvaneConfigData {
  std::string CLIInfoEndpoint;
  std::string CLIDownloadPage;
  std::string CLILatestVersion;
  std::string MinCLIVersion;
  std::string MinRecommendedCLIVersion;
  std::vector<PluginRepo> PluginRepos;
  std::string Locale;
  std::string Trace;
  std::string ColorEnabled;
  int HTTPTimeout = 0;
  bool CheckCLIVersionDisabled = false;
  bool UsageStatsDisabled = false;
};

// What a missing host file is replaced by: everything empty, one plug-in repository.
CorvaneConfigData DefaultConfigData();

// Fills the record from the file's text: keys are matched without regard to
// case, unknown keys are ignored and absent or null ones leave the field as it
// is. A value of the wrong kind is an error (the other fields are still read).
// An error's text continues "The configuration file '<path>' ...": "is not
// valid JSON: ..." or "has the text "30" for the setting HTTPTimeout, ...".
errors::Status DecodeConfigData(std::string_view text, CorvaneConfigData& data);

// The record as JSON indented by two blanks, keys in field order, no final line feed.
std::string EncodeConfigData(const CorvaneConfigData& data);

}  // namespace sdk::configuration
