// The translation-file reader, and a translation with the texts it read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugin/i18n/i18n.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto translator = plugin::i18n::ParseTranslations(text)) {
    (void)translator->Translate("{{.Id}} is not valid", {{"Id", "7"}});
    (void)translator->Translate("OK", {});
  }
  return 0;
}
