/*
 * Chooses a locale, loads its translations and looks texts up in them. Init runs the choice and
 * the loading and returns a Translator; Install puts one into the single instance that T reads.
 * Until Install is called, T works with a default-constructed Translator. Texts are returned by
 * value, so those fetched before an Install keep their former wording.
 */
#include "plugin/i18n/i18n.h"

#include <algorithm>

#include "plugin/resources/asset.h"
#include "sdk/text/text.h"

namespace plugin::i18n {
namespace {

// Created on first use, so T can be called without any set-up order between source files.
Translator& installed() {
  static Translator translator;
  return translator;
}

using sdk::text::ToLower;

std::string normailizeLocale(std::string locale) {
  // Only the first dash changes: "fr-CA" becomes "fr_ca", ready for the comparisons in
  // supportedLocale.
  if (auto dash = locale.find('-'); dash != std::string::npos) locale[dash] = '_';
  return ToLower(locale);
}

std::string supportedLocale(std::string_view locale) {
  for (std::string_view supported : SUPPORTED_LOCALES) {
    if (sdk::text::EqualFold(locale, supported)) return std::string(supported);
  }
  // Chinese regions map to a script: these two to simplified, the next two to traditional
  // characters.
  if (locale == "zh_cn" || locale == "zh_sg") return "zh_Hans";
  if (locale == "zh_hk" || locale == "zh_tw") return "zh_Hant";
  return {};
}

std::string defaultLocaleForLang(std::string_view language) {
  const std::string lang = ToLower(language);
  // Only two-letter codes are compared, as the first two letters of a supported locale are what
  // they are matched with.
  if (lang.size() != 2) return {};
  for (std::string_view supported : SUPPORTED_LOCALES) {
    if (supported.substr(0, 2) == lang) return std::string(supported);
  }
  return {};
}

// Replaces each {{.Name}} whose name the data holds; other text stays as written.
std::string fill(std::string_view text, const Data& data) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find("{{.", pos);
    const std::size_t close = open == std::string_view::npos ? open : text.find("}}", open + 3);
    if (close == std::string_view::npos) break;
    // In "Order: {{.Order}}" open is 7 and close is 15, so the name starts at 10 and has 5
    // letters; the scan resumes at 17. Inserted values are not scanned again.
    const std::string_view name = text.substr(open + 3, close - open - 3);
    auto value = std::find_if(data.begin(), data.end(), [&](const auto& entry) { return entry.first == name; });
    out.append(text.substr(pos, open - pos));
    if (value == data.end()) {
      out.append(text.substr(open, close + 2 - open));
    } else {
      out.append(value->second.text);
    }
    pos = close + 2;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string Translator::Translate(std::string_view id, const Data& data) const {
  auto found = messages_.find(std::string(id));
  if (found == messages_.end()) return std::string(id);
  const std::string& translation = found->second;
  if (translation.find("{{") == std::string::npos) return translation;
  std::string filled = fill(translation, data);
  // Should filling leave nothing, the id is shown so that the message is not blank.
  return filled.empty() ? std::string(id) : filled;
}

std::string T(std::string_view id, const Data& data) { return installed().Translate(id, data); }

void Install(Translator translator) { installed() = std::move(translator); }

std::string ChooseLocale(sdk::configuration::ReadWriter& hostConfig, detection::Detector& detector) {
  // The host's setting wins and is returned unchecked; Init falls back to en_US if it cannot be
  // loaded.
  if (std::string locale = hostConfig.Locale(); !locale.empty()) return locale;
  std::string locale = supportedLocale(normailizeLocale(detector.DetectLocale()));
  // An unsupported region still gets its language, from the first supported locale that begins
  // with it.
  if (locale.empty()) locale = defaultLocaleForLang(detector.DetectLanguage());
  return locale.empty() ? "en_US" : locale;
}

sdk::errors::Result<Translator> LoadLocale(std::string_view locale) {
  NB_TRY_ASSIGN(const std::string json, resources::Asset(resources::TranslationAssetPath(locale)));
  return ParseTranslations(json);
}

sdk::errors::Result<Translator> Init(sdk::configuration::ReadWriter& hostConfig, detection::Detector& detector) {
  // One result, moved out either way: with the sanitizers g++ 12 takes the
  // destruction of a result declared in the if statement for an atomic write
  // into an object of size 0 (a false -Wstringop-overflow), which would stop a
  // build with warnings as errors.
  auto translator = LoadLocale(ChooseLocale(hostConfig, detector));
  return translator ? std::move(translator) : LoadLocale("en_US");
}

}  // namespace plugin::i18n
