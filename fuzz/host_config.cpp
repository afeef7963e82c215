// The host's files: the text as the host configuration (decoded, and when it
// decodes encoded and decoded again), and as the CF-style file read through
// the configuration reader from a home folder of its own.
#include "sdk/configuration/host_config.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "sdk/configuration/files.h"
#include "sdk/configuration/read_writer.h"

namespace {

std::string prepare() {
  static std::string home = "/tmp/nb-fuzz-host-config-XXXXXX";
  if (::mkdtemp(home.data()) == nullptr) std::abort();
  std::atexit([] { std::filesystem::remove_all(home); });
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("CORVANE_HOME", home.c_str(), 1);
  ::unsetenv("CF_HOME");
  if (!sdk::configuration::MakeDirs(home + "/.cf", 0700)) std::abort();
  return home + "/.cf/config.json";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string cfPath = prepare();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  sdk::configuration::CorvaneConfigData decoded;
  if (sdk::configuration::DecodeConfigData(text, decoded)) {
    sdk::configuration::CorvaneConfigData again;
    if (!sdk::configuration::DecodeConfigData(sdk::configuration::EncodeConfigData(decoded), again)) std::abort();
  }

  if (!sdk::configuration::WriteFileAtomic(cfPath, text)) return 0;
  auto config = sdk::configuration::NewCoreConfig([](const sdk::errors::Error&) {});
  config->APIEndpoint();
  config->OrganizationFields();
  config->SpaceFields();
  config->IsSSLDisabled();
  config->Username();
  config->HTTPTimeout();
  return 0;
}
