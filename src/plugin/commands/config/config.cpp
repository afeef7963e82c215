#include "plugin/commands/config/config.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "api/config/config.h"
#include "api/services/services.h"
#include "api/session/redact.h"
#include "api/session/session.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/document.h"
#include "plugin/utils/usage.h"
#include "sdk/configuration/paths.h"
#include "sdk/format/utf8.h"

namespace plugin::commands::config {
namespace {

using i18n::T;

// A text of exactly this many characters is an API key; anything else is a portal password.
constexpr std::size_t kApiKeyLength = 64;

// A key is checked with this time-out, whatever the host's setting.
constexpr std::int64_t kVerifyTimeoutSeconds = 60;

struct Settings {
  std::string endpoint;
  std::string username;
  std::string apiKey;
};

Settings storedSettings(sdk::plugin::PluginConfig& config) {
  return {config.GetStringWithDefault("NimbrelApiEndpoint", api::session::PublicRestEndpointV31()).value,
          config.GetStringWithDefault("NimbrelUsername", "").value,
          config.GetStringWithDefault("NimbrelApiKey", "").value};
}

// A key is never shown in clear: asterisks, and the last four characters of a
// key long enough that they tell little about it.
std::string maskApiKey(std::string_view key) {
  if (key.empty()) return "";
  constexpr std::string_view kStars = "********";
  if (key.size() < 16) return std::string(kStars);
  const std::string_view tail = key.substr(key.size() - 4);
  for (char c : tail) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::string(kStars);
  }
  return std::string(kStars) + std::string(tail);
}

// A setting as a command would use it, and where it comes from.
enum class From { Place, BuiltIn, Unset };
struct Used {
  std::string value;
  From from;
  std::string place;  // a file or a variable, when From::Place
};

// The value a session resolves (api::session::New: what "nb config" stored, NB_*, NIMBREL_*,
// ~/.nimbrel, and for the endpoint the built-in one), with the first of those places that
// holds one.
Used used(std::string value, std::string_view stored, const std::string& storeFile, const char* nbVariable,
          const char* nimbrelVariable, const api::config::File* nimbrelFile, const char* fileKey) {
  const auto set = [](const char* variable) {
    const char* text = std::getenv(variable);
    return text != nullptr && *text != '\0';
  };
  std::string place;
  if (!stored.empty()) {
    place = storeFile;
  } else if (set(nbVariable)) {
    place = nbVariable;
  } else if (set(nimbrelVariable)) {
    place = nimbrelVariable;
  } else if (nimbrelFile != nullptr && nimbrelFile->Get("nimbrel", fileKey).second) {
    place = sdk::configuration::JoinPath(sdk::configuration::UserHomeDir(), ".nimbrel");
  }
  const From from = !place.empty() ? From::Place : !value.empty() ? From::BuiltIn : From::Unset;
  return {std::move(value), from, std::move(place)};
}

// The source cell of the table, in the user's language.
std::string sourceText(const Used& setting) {
  switch (setting.from) {
    case From::Place:
      return setting.place;
    case From::BuiltIn:
      return T("built-in default");
    case From::Unset:
      break;
  }
  return T("not set");
}

// A setting in the document: {"value": ..., "source": ...}, the source "built-in" for the
// built-in endpoint; a setting that is not set anywhere is left out.
void addSetting(output::JsonObject& document, std::string_view name, const Used& setting, std::string_view shown) {
  if (setting.from == From::Unset) return;
  document.Add(name, output::JsonObject(1)
                         .Add("value", shown)
                         .Add("source", setting.from == From::Place ? std::string_view(setting.place) : "built-in"));
}

std::string endpointType(std::string_view endpoint) {
  if (endpoint == api::session::PublicRestEndpointV31()) return "public";
  if (endpoint == api::session::PrivateRestEndpoint()) return "private";
  return "custom";
}

}  // namespace

sdk::errors::Status ConfigCommand::showSettings(output::Messages& messages) {
  auto& config = context_.PluginConfig();
  const Settings stored = storedSettings(config);
  // What a command would use, not only what is stored: the environment and ~/.nimbrel fill
  // what "nb config" left empty.
  const auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const std::string storeFile = sdk::configuration::JoinPath(context_.PluginDirectory(), "config.json");
  const auto nimbrelFile =
      api::config::LoadFile(sdk::configuration::JoinPath(sdk::configuration::UserHomeDir(), ".nimbrel"));
  const api::config::File* file = nimbrelFile ? &*nimbrelFile : nullptr;
  // The stored endpoint itself: storedSettings() puts the public one in its place when empty.
  const Used endpoint = used(session.Endpoint, config.GetString("NimbrelApiEndpoint").value, storeFile,
                             "NB_ENDPOINT_URL", "NIMBREL_ENDPOINT_URL", file, "endpoint_url");
  const Used username =
      used(session.UserName, stored.username, storeFile, "NB_USERNAME", "NIMBREL_USERNAME", file, "username");
  const Used apiKey = used(session.APIKey, stored.apiKey, storeFile, "NB_API_KEY", "NIMBREL_API_KEY", file, "api_key");
  const std::string shownEndpoint = api::session::RedactUrlCredentials(endpoint.value);
  const std::string shownKey = maskApiKey(apiKey.value);
  const std::string hostFile = sdk::configuration::ConfigFilePath();
  if (messages.Json()) {
    output::JsonObject document;
    addSetting(document, "endpoint", endpoint, shownEndpoint);
    addSetting(document, "username", username, username.value);
    addSetting(document, "apiKey", apiKey, shownKey);
    document.Add("timeout", output::JsonObject(1).Add("value", context_.HTTPTimeout()).Add("source", hostFile));
    return messages.Print(document.Document());
  }
  auto table = ui_.Table({T("Name"), T("Value"), T("Source")});
  table->Add({T("API endpoint: "), shownEndpoint, sourceText(endpoint)});
  table->Add({T("User name: "), username.value, sourceText(username)});
  table->Add({T("API key: "), shownKey, sourceText(apiKey)});
  table->Add({T("Timeout(s): "), std::to_string(context_.HTTPTimeout()), hostFile});
  table->Print();
  return {};
}

sdk::errors::Status ConfigCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  if (c.Bool("list")) return showSettings(messages);

  // Under --output json the questions and the new settings' table go to standard error, and
  // the document is that of --list once the settings are stored.
  auto& ui = messages.UI();
  auto& config = context_.PluginConfig();
  const Settings stored = storedSettings(config);
  const std::string username =
      ui.Ask("%s", T("Username [{{.ExistingUserName}}]", {{"ExistingUserName", stored.username}}));
  const std::string secret = ui.AskForPassword(
      "%s", T("API Key or password [{{.ExistingAPIKey}}]", {{"ExistingAPIKey", maskApiKey(stored.apiKey)}}));
  // "Endpoing" in the placeholder is kept on purpose: the translations are keyed by this exact text.
  const std::string choice = ui.Ask("%s", T("Endpoint (public|private|custom) [{{.ExistingApiEndpoingType}}]",
                                            {{"ExistingApiEndpoingType", endpointType(stored.endpoint)}}));
  std::string endpoint;
  if (choice == "private") {
    endpoint = api::session::PrivateRestEndpoint();
  } else if (choice == "custom") {
    endpoint = ui.Ask("%s", T("Endpoint URL [{{.ExistingApiEndpoint}}]",
                              {{"ExistingApiEndpoint", api::session::RedactUrlCredentials(stored.endpoint)}}));
  } else {
    endpoint = api::session::PublicRestEndpointV31();
  }

  auto apiKey = sdk::format::RuneCount(secret) == kApiKeyLength ? verifyApiKey(ui, endpoint, username, secret)
                                                                : apiKeyForPassword(ui, username, secret);
  if (!apiKey) return sdk::errors::Fail(apiKey.error());

  auto table = ui.Table({T("Name"), T("Value")});
  table->Add({T("User name"), username});
  table->Add({T("API key"), maskApiKey(*apiKey)});
  table->Add({T("Endpoint URL"), api::session::RedactUrlCredentials(endpoint)});
  table->Print();

  if (!ui.Confirm("%s", T("Are you sure you want to write settings to configurations?"))) {
    ui.Say("%s", T("Aborted."));
    return messages.WithoutResult();
  }
  const std::pair<std::string_view, std::string> settings[] = {
      {"NimbrelApiEndpoint", endpoint}, {"NimbrelUsername", username}, {"NimbrelApiKey", *apiKey}};
  for (const auto& [name, value] : settings) {
    if (auto status = config.Set(name, value); !status) return utils::SayFailed(ui, status.error());
  }
  ui.Say("%s", T("Configuration is updated successfully."));
  if (messages.Json()) return showSettings(messages);
  return {};
}

// The key is checked by asking the API who it belongs to, over the chosen endpoint.
sdk::errors::Result<std::string> ConfigCommand::verifyApiKey(sdk::terminal::UI& ui, const std::string& endpoint,
                                                             const std::string& username, const std::string& apiKey) {
  auto session = client::NewNimbrelClientSession(endpoint, username, apiKey, context_.Trace(), kVerifyTimeoutSeconds);
  if (auto user = api::services::Account{.Session = &session}.GetCurrentUser(); !user) {
    return utils::SayFailed(ui, user.error());
  }
  return apiKey;
}

// A portal login over XML-RPC, then the user's first API key, or a new one
// when the user has none. The key calls stay on the public XML-RPC endpoint
// that the login used: an XML-RPC call cannot be answered at a REST address.
sdk::errors::Result<std::string> ConfigCommand::apiKeyForPassword(sdk::terminal::UI& ui, const std::string& username,
                                                                  const std::string& password) {
  api::session::Session session;
  session.Endpoint = api::session::PublicXmlRpcEndpoint();
  const auto token = api::services::User_Customer{.Session = &session}.GetPortalLoginToken(username, password,
                                                                                           std::nullopt, std::nullopt);
  if (!token) return utils::SayFailed(ui, token.error());
  if (!token->UserId || !token->Hash) return sdk::errors::Fail(T("Authentication failed."));
  session.UserId = *token->UserId;
  session.AuthToken = *token->Hash;

  const auto user = api::services::User_Customer{.Session = &session}.Id(*token->UserId);
  auto keys = user.GetApiAuthenticationKeys();
  if (!keys) return utils::SayFailed(ui, keys.error());
  if (!keys->empty()) return keys->front().AuthenticationKey.value_or("");
  auto added = user.AddApiAuthenticationKey();
  if (!added) return utils::SayFailed(ui, added.error());
  return *added;
}

}  // namespace plugin::commands::config
