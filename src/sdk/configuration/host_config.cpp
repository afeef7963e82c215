/*
 * Converts the host configuration record to and from JSON text. Decoding first bounds the nesting
 * of the raw text, then parses it and lets one Decoder copy the known keys into the caller's
 * record. A value of the wrong kind does not stop that pass: the first mismatch is kept and
 * returned after the last field, so a failed call may leave the record partly filled. Encoding
 * uses the same key names as decoding, and the two lists must stay in step.
 */
#include "sdk/configuration/host_config.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "sdk/configuration/json_fields.h"

namespace sdk::configuration {
namespace {

using Json = nlohmann::ordered_json;

// A value as a user reads it in the file: its kind, and a scalar's text.
std::string described(const Json& value) {
  const std::string kind = KindName(value);
  if (kind == "array") return "a list";
  if (kind == "object") return "an object";
  // The replace handler makes dump substitute invalid UTF-8, where the default handler would
  // throw.
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The limit counts bytes of the dump, a string's quotes included: 41 bytes become the first 37
  // and three dots.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  if (kind == "string") return "the text " + text;
  if (kind == "bool") return text;
  // Null would end up here as well, but the callers deal with null before they ask for a
  // description.
  return "the number " + text;
}

// Collects the first type mismatch while the remaining fields are still read.
struct Decoder {
  std::optional<errors::Error> firstError;

  // expected: what the setting holds, in the user's words ("a whole number").
  void Mismatch(const Json& value, std::string_view field, std::string_view expected) {
    // Later mismatches are dropped, so the message names the first one in the order
    // DecodeConfigData reads the settings, not in the order of the file.
    if (firstError) return;
    firstError = errors::Error::New("has " + described(value) + " for the setting " + std::string(field) +
                                    ", which must be " + std::string(expected));
  }

  void Text(const Json& object, std::string_view field, std::string& target) {
    const Json* value = FindField(object, {field});
    // Returning without touching the target lets a default that the caller set beforehand survive.
    if (value == nullptr || value->is_null()) return;
    if (!value->is_string()) return Mismatch(*value, field, "a text");
    target = value->get<std::string>();
  }

  void Int(const Json& object, std::string_view field, int& target) {
    const Json* value = FindField(object, {field});
    if (value == nullptr || value->is_null()) return;
    // The parser stores non-negative integers as unsigned, so the two forms are tested apart. Read
    // as int64, 18446744073709551615 would turn into -1 and pass the range check. 30 fits, while
    // 30.0 is a float and is refused.
    const bool fits = (value->is_number_integer() && !value->is_number_unsigned() &&
                       value->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                       value->get<std::int64_t>() <= std::numeric_limits<int>::max()) ||
                      (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::numeric_limits<int>::max());
    if (!fits) return Mismatch(*value, field, "a whole number from -2147483648 to 2147483647");
    target = static_cast<int>(value->get<std::int64_t>());
  }

  void Bool(const Json& object, std::string_view field, bool& target) {
    const Json* value = FindField(object, {field});
    if (value == nullptr || value->is_null()) return;
    if (!value->is_boolean()) return Mismatch(*value, field, "true or false");
    target = value->get<bool>();
  }

  void Repos(const Json& object, std::vector<PluginRepo>& target) {
    const Json* value = FindField(object, {"PluginRepos"});
    if (value == nullptr || value->is_null()) return;
    if (!value->is_array()) return Mismatch(*value, "PluginRepos", "a list of repositories");
    // The list is built aside and then moved over the target, so the file's repositories replace
    // the default one instead of joining it, and an empty list clears it. A null element still
    // adds an empty repository.
    std::vector<PluginRepo> repos;
    for (const Json& element : *value) {
      PluginRepo repo;
      if (element.is_object()) {
        Text(element, "Name", repo.Name);
        Text(element, "URL", repo.URL);
      } else if (!element.is_null()) {
        Mismatch(element, "PluginRepos", "a list of objects with Name and URL");
      }
      repos.push_back(std::move(repo));
    }
    target = std::move(repos);
  }
};

}  // namespace

CorvaneConfigData DefaultConfigData() {
  CorvaneConfigData data;
  data.PluginRepos.push_back(PluginRepo{"Corvane", "https://plugins.corvane.dev"});
  return data;
}

errors::Status DecodeConfigData(std::string_view text, CorvaneConfigData& data) {
  // This runs on the raw text before parsing because dump, which described uses, recurses once per
  // level.
  if (NestedTooDeep(text)) {
    return errors::Fail("is nested more than " + std::to_string(kMaxNesting) + " levels deep");
  }
  Json document;
  try {
    document = Json::parse(text);
  } catch (const std::exception& e) {
    return errors::Fail("is not valid JSON: " + ParseErrorText(e));
  }
  // A document that is just null counts as one without settings and succeeds; empty text is a
  // parse error instead.
  if (document.is_null()) return {};
  if (!document.is_object()) return errors::Fail("holds " + described(document) + ", not an object of settings");
  Decoder decoder;
  decoder.Text(document, "CLIInfoEndpoint", data.CLIInfoEndpoint);
  decoder.Text(document, "CLIDownloadPage", data.CLIDownloadPage);
  decoder.Text(document, "CLILatestVersion", data.CLILatestVersion);
  decoder.Text(document, "MinCLIVersion", data.MinCLIVersion);
  decoder.Text(document, "MinRecommendedCLIVersion", data.MinRecommendedCLIVersion);
  decoder.Repos(document, data.PluginRepos);
  decoder.Text(document, "Locale", data.Locale);
  decoder.Text(document, "Trace", data.Trace);
  decoder.Text(document, "ColorEnabled", data.ColorEnabled);
  decoder.Int(document, "HTTPTimeout", data.HTTPTimeout);
  decoder.Bool(document, "CheckCLIVersionDisabled", data.CheckCLIVersionDisabled);
  decoder.Bool(document, "UsageStatsDisabled", data.UsageStatsDisabled);
  if (decoder.firstError) return errors::Fail(*decoder.firstError);
  return {};
}

std::string EncodeConfigData(const CorvaneConfigData& data) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  Json repos = Json::array();
  for (const auto& repo : data.PluginRepos) repos.push_back(Json{{"Name", repo.Name}, {"URL", repo.URL}});
  const Json document = {
      {"CLIInfoEndpoint", data.CLIInfoEndpoint},
      {"CLIDownloadPage", data.CLIDownloadPage},
      {"CLILatestVersion", data.CLILatestVersion},
      {"MinCLIVersion", data.MinCLIVersion},
      {"MinRecommendedCLIVersion", data.MinRecommendedCLIVersion},
      {"PluginRepos", repos},
      {"Locale", data.Locale},
      {"Trace", data.Trace},
      {"ColorEnabled", data.ColorEnabled},
      {"HTTPTimeout", data.HTTPTimeout},
      {"CheckCLIVersionDisabled", data.CheckCLIVersionDisabled},
      {"UsageStatsDisabled", data.UsageStatsDisabled},
  };
  // Text that is not valid UTF-8 is written with replacement characters, so encoding does not
  // throw over it.
  return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace sdk::configuration
