/*
 * Reads the user's locale from the environment anew on each call and gives it out as a bare
 * language or as a language tag.
 */
#include "plugin/i18n/detection/detector.h"

#include <cstdlib>
#include <string_view>

namespace plugin::i18n::detection {
namespace {

// The locale value without its encoding (".UTF-8") and modifier ("@euro").
std::string systemLocale() {
  // An empty variable counts as unset, but "C" or "POSIX" ends the search: LC_ALL=C hides a LANG
  // of fr_CA.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string_view locale(value);
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") return {};
    return std::string(locale);
  }
  return {};
}

}  // namespace

std::string SystemLocaleDetector::DetectLanguage() {
  const std::string locale = systemLocale();
  // Without a separator the whole locale is returned.
  return locale.substr(0, locale.find_first_of("_-"));
}

std::string SystemLocaleDetector::DetectLocale() {
  std::string locale = systemLocale();
  for (char& c : locale) {
    if (c == '_') c = '-';
  }
  return locale;
}

}  // namespace plugin::i18n::detection
