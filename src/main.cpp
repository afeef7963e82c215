// The nimbrel executable: the host starts it once per request, either for the
// handshake ("SendMetadata") or with one command line of the "nb" namespace.
#include <string>
#include <vector>

#include "plugin/nimbrel_plugin.h"
#include "plugin/process_start.h"
#include "sdk/plugin/plugin.h"

int main(int argc, char** argv) {
  const plugin::metadata::Catalogue catalogue = plugin::PrepareProcess();
  plugin::NimbrelPlugin nimbrel(argc > 0 ? argv[0] : "nimbrel", catalogue);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return sdk::plugin::Start(nimbrel, args);
}
