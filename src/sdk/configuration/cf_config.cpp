/*
 * Keeps the CF-style JSON document in memory and gives access to its top-level members. Member and
 * SetText both enter through call_once, so Load has finished before either touches data_, and
 * lock_ guards the document from then on. Load also settles writable_, and SetText writes the
 * whole document back only while that holds.
 */
#include "sdk/configuration/cf_config.h"

#include <cerrno>
#include <string>

#include "sdk/configuration/files.h"
#include "sdk/configuration/json_fields.h"
#include "sdk/configuration/paths.h"

namespace sdk::configuration {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kConfigVersion = 3;

// Compared as a double, so 3 and 3.0 both pass while the text "3" does not.
bool isCurrentVersion(const Json& document) {
  if (!document.is_object()) return false;
  const auto it = document.find("ConfigVersion");
  return it != document.end() && it->is_number() && it->get<double>() == kConfigVersion;
}

// Invalid UTF-8 is replaced, where the default handler would throw and the save would be lost.
std::string encode(const Json& document) { return document.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Json DefaultCfDocument() {
  const Json quota = {{"guid", ""},
                      {"name", ""},
                      {"memory_limit", 0},
                      {"instance_memory_limit", 0},
                      {"total_routes", 0},
                      {"total_services", 0},
                      {"non_basic_services_allowed", false},
                      {"app_instance_limit", 0}};
  // A braced list becomes a JSON object only if each entry is a pair that starts with a text; one
  // entry of another shape would turn the whole document into an array.
  return Json{
      {"ConfigVersion", kConfigVersion},
      {"Target", ""},
      {"APIVersion", ""},
      {"AuthorizationEndpoint", ""},
      {"LoggregatorEndPoint", ""},
      {"DopplerEndPoint", ""},
      {"UaaEndpoint", ""},
      {"RoutingAPIEndpoint", ""},
      {"AccessToken", ""},
      {"SSHOAuthClient", ""},
      {"UAAOAuthClient", "cf"},
      {"UAAOAuthClientSecret", ""},
      {"UAAGrantType", ""},
      {"RefreshToken", ""},
      {"OrganizationFields", {{"GUID", ""}, {"Name", ""}, {"QuotaDefinition", quota}}},
      {"SpaceFields", {{"GUID", ""}, {"Name", ""}, {"AllowSSH", false}}},
      {"SSLDisabled", false},
      {"AsyncTimeout", 0},
      {"Trace", ""},
      {"ColorEnabled", ""},
      {"Locale", ""},
      {"PluginRepos", Json::array({Json{{"Name", "CF-Community"}, {"URL", "https://plugins.cloudfoundry.org"}}})},
      {"MinCLIVersion", ""},
      {"MinRecommendedCLIVersion", ""},
  };
}

CfConfig::CfConfig(std::string filePath, ErrorHandler onError)
    : filePath_(std::move(filePath)), onError_(std::move(onError)), data_(Json::object()) {
  // A file that does not exist yet starts from the defaults (with the community repository).
  if (!filePath_.empty() && !FileExists(filePath_)) data_ = DefaultCfDocument();
}

// Runs inside the call_once of Load and, from SetText, with lock_ held, so the handler must not
// call back into this object.
void CfConfig::Report(const errors::Error& error) const {
  if (onError_) onError_(error);
}

void CfConfig::Load() {
  if (filePath_.empty()) {
    data_ = Json::object();
    writable_ = false;
    unreadable_ = "its folder is not known";
    return;
  }
  if (auto made = MakeDirs(ParentDir(filePath_), 0700); !made) {
    writable_ = false;
    unreadable_ = made.error().Text();
    return Report(made.error());
  }
  auto text = ReadFile(filePath_);
  if (!text) {
    if (IsNotExist(text.error())) {
      // The new file needs the version, or the next load would refuse it. The defaults already
      // carry it, but data_ is an empty object if the file existed at construction and vanished
      // since.
      data_["ConfigVersion"] = kConfigVersion;
      if (auto saved = WriteFileAtomic(filePath_, encode(data_)); !saved) Report(saved.error());
      return;
    }
    writable_ = false;
    unreadable_ = text.error().Text();
    const auto* detail = text.error().As<FileError>();
    // Only a refused permission is reported at once; other read failures come to light when
    // SetText cannot save.
    if (detail != nullptr && (detail->code == EACCES || detail->code == EPERM)) Report(text.error());
    data_ = Json::object();
    return;
  }
  // A file nested too deep or not decodable is left as it is: its values count as empty.
  if (NestedTooDeep(*text)) {
    writable_ = false;
    data_ = Json::object();
    return;
  }
  Json document;
  try {
    document = Json::parse(*text);
  } catch (const std::exception& e) {
    // Left as it is: its values count as empty.
    writable_ = false;
    unreadable_ = "it is not valid JSON: " + ParseErrorText(e);
    data_ = Json::object();
    return;
  }
  if (!isCurrentVersion(document)) {
    writable_ = false;
    unreadable_ = "its setting ConfigVersion is not " + std::to_string(kConfigVersion);
    data_ = Json::object();
    return;
  }
  data_ = std::move(document);
}

Json CfConfig::Member(std::string_view key) {
  std::call_once(loadOnce_, [this] { Load(); });
  std::lock_guard lock(lock_);
  const Json* member = FindField(data_, {key});
  return member != nullptr ? *member : Json();
}

void CfConfig::SetText(const std::string& key, const std::string& value) {
  std::call_once(loadOnce_, [this] { Load(); });
  std::lock_guard lock(lock_);
  // Set before the check for writable_, so later Member calls can see the new value even when it
  // is not saved. Load leaves an object in data_ on each path, as this operator needs.
  data_[key] = value;
  if (!writable_) {
    return Report(errors::Error::New("The configuration file '" + filePath_ + "' could not be read (" + unreadable_ +
                                     ") and is left unchanged; the new " + key + " was not saved"));
  }
  if (auto saved = WriteFileAtomic(filePath_, encode(data_)); !saved) Report(saved.error());
}

}  // namespace sdk::configuration
