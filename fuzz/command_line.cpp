// The command line: the words of argv (the input split at NUL bytes) through
// the real start and dispatch, in a home folder of its own, with the API at a
// closed loopback port so that no request leaves the machine.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/i18n/detection/detector.h"
#include "plugin/i18n/i18n.h"
#include "plugin/metadata/metadata.h"
#include "plugin/nimbrel_plugin.h"
#include "sdk/configuration/paths.h"
#include "sdk/configuration/read_writer.h"
#include "sdk/plugin/plugin.h"
#include "sdk/terminal/ui.h"

namespace {

constexpr std::size_t kMaxWords = 24;

// What main does before a command, once.
bool Prepare() {
  static std::string home = "/tmp/nb-fuzz-command-line-XXXXXX";
  if (::mkdtemp(home.data()) == nullptr) return false;
  std::atexit([] { std::filesystem::remove_all(home); });
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("CORVANE_HOME", home.c_str(), 1);
  ::unsetenv("CF_HOME");
  ::unsetenv("CORVANE_TRACE");
  ::setenv("CORVANE_COLOR", "false", 1);
  ::setenv("NB_ENDPOINT_URL", "http://127.0.0.1:9/rest/v3.1", 1);
  ::setenv("NB_USERNAME", "fuzz", 1);
  ::setenv("NB_API_KEY", "fuzz-key", 1);
  sdk::configuration::MakeTmpDir();
  auto hostConfig = sdk::configuration::NewCoreConfig([](const sdk::errors::Error&) {});
  plugin::i18n::detection::SystemLocaleDetector detector;
  if (auto translator = plugin::i18n::Init(*hostConfig, detector)) plugin::i18n::Install(std::move(*translator));
  sdk::terminal::InitColorSupport();
  plugin::metadata::CLI_COMMANDS();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = Prepare();
  if (!prepared) return 0;
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size && args.size() <= kMaxWords; ++i) {
    if (data[i] == '\0') {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  if (args.size() > kMaxWords) return 0;
  plugin::NimbrelPlugin nimbrel("nimbrel");
  sdk::plugin::Start(nimbrel, args);
  return 0;
}
