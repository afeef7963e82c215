// Translation of every user-visible text. The message identifier is the
// English text itself; placeholders are written {{.Name}} and filled from data.
//
// Every text passed to T as a string literal must be in the translation files
// (src/plugin/i18n/resources): after adding or changing one, run
// scripts/update-translations. The unit tests fail until the files hold it.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plugin/i18n/detection/detector.h"
#include "sdk/configuration/read_writer.h"
#include "sdk/errors/errors.h"

namespace plugin::i18n {

// A placeholder value: a text, or an integer shown in decimal.
struct Value {
  std::string text;
  Value(std::string_view s) : text(s) {}
  Value(const char* s) : text(s) {}
  Value(const std::string& s) : text(s) {}
  template <std::integral I>
  Value(I i) : text(std::to_string(i)) {}
};

using Data = std::vector<std::pair<std::string_view, Value>>;

// The translated text of a message identifier, placeholders filled from data.
// An identifier without translation comes back unchanged, placeholders unfilled.
std::string T(std::string_view id, const Data& data = {});

// The locales a user may choose, in order.
inline constexpr std::string_view SUPPORTED_LOCALES[] = {"de_DE", "en_US", "es_ES", "fr_FR",   "it_IT",
                                                         "ja_JA", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

// The translations of one locale.
class Translator {
 public:
  Translator() = default;
  explicit Translator(std::unordered_map<std::string, std::string> messages) : messages_(std::move(messages)) {}
  std::string Translate(std::string_view id, const Data& data) const;

 private:
  std::unordered_map<std::string, std::string> messages_;
};

// Parses a translation file: a JSON array of {"id", "translation", "modified"}.
sdk::errors::Result<Translator> ParseTranslations(std::string_view json);

// The host's locale as stored, else the system's, matched to a supported locale; en_US when nothing matches.
std::string ChooseLocale(sdk::configuration::ReadWriter& hostConfig, detection::Detector& detector);

// The translations of the chosen locale. A locale without a translation file
// (it_IT, or a host value that names none) uses en_US.
sdk::errors::Result<Translator> Init(sdk::configuration::ReadWriter& hostConfig, detection::Detector& detector);

// Loads the compiled-in translation file of one locale.
sdk::errors::Result<Translator> LoadLocale(std::string_view locale);

// Makes T translate with the given translations from now on.
void Install(Translator translator);

}  // namespace plugin::i18n
