// The nimbrel executable: the host starts it once per request, either for the
// handshake ("SendMetadata") or with one command line of the "nb" namespace.
#include <string>
#include <vector>

#include "plugin/nimbrel_plugin.h"
#include "plugin/process_start.h"
#include "sdk/plugin/plugin.h"
#include "sdk/terminal/standard_output.h"

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard output must not be taken by
  // one of our files, and every write to it is checked from here on.
  sdk::terminal::OpenStandardOutput();

  const plugin::metadata::Catalogue catalogue = plugin::PrepareProcess();
  plugin::NimbrelPlugin nimbrel(argc > 0 ? argv[0] : "nimbrel", catalogue);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = sdk::plugin::Start(nimbrel, args);

  // The last of the output is written now, and a write that failed on the way
  // fails the run, whatever the command made of it: a script must not take a
  // cut document for a whole one.
  return sdk::terminal::EndOutput(status);
}
