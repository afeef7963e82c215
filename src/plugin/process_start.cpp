#include "plugin/process_start.h"

#include "plugin/i18n/detection/detector.h"
#include "plugin/i18n/i18n.h"
#include "sdk/configuration/paths.h"
#include "sdk/configuration/read_writer.h"
#include "sdk/terminal/ui.h"

namespace plugin {

metadata::Catalogue PrepareProcess() {
  // 1. The host's temporary folder exists after every start, the handshake
  //    included, because the host and other plug-ins expect to find it.
  sdk::configuration::MakeTmpDir();

  // 2. Translations come before anything that shows text: the catalogue's
  //    descriptions and option helps are translated once, when it is built.
  //    The host's locale is read through a reader of our own whose handler
  //    ignores errors: a broken host file only leaves the locale to the
  //    operating system, and the handshake must still answer.
  {
    auto hostConfig = sdk::configuration::NewCoreConfig([](const sdk::errors::Error&) {});
    i18n::detection::SystemLocaleDetector detector;
    // Without any translation file every text shows as its English identifier.
    if (auto translator = i18n::Init(*hostConfig, detector)) i18n::Install(std::move(*translator));
  }

  // 3. Colour is decided once, from CORVANE_COLOR, NO_COLOR, TERM and whether
  //    standard output is a terminal, before any output is coloured.
  sdk::terminal::InitColorSupport();

  // 4. The catalogue, in the user's language and read-only afterwards.
  return metadata::BuildCatalogue();
}

}  // namespace plugin
