// Where the user's language comes from when the host does not name one.
#pragma once

#include <string>

namespace plugin::i18n::detection {

class Detector {
 public:
  virtual ~Detector() = default;
  // The language part of the locale ("en"), or empty when unknown.
  virtual std::string DetectLanguage() = 0;
  // The locale as a language tag ("en-US"), or empty when unknown.
  virtual std::string DetectLocale() = 0;
};

// The operating system's user locale: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG, such as "fr_CA.UTF-8". "C" and "POSIX" name no language.
class SystemLocaleDetector : public Detector {
 public:
  std::string DetectLanguage() override;
  std::string DetectLocale() override;
};

}  // namespace plugin::i18n::detection
