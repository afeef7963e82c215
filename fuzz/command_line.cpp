// The command line: the words of argv (the input split at NUL bytes) through
// the real start and dispatch, with the API at a closed loopback port so that
// no request leaves the machine.
//
// Commands write and read files the command line names (vs-create --export,
// --template, --userfile), so every input runs in a sandbox of its own: a
// fresh home and working folder inside one temporary folder of the target,
// emptied before each input and removed at exit. An input holding a path that
// could leave the working folder (absolute, or with a ".." part) is not run.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "plugin/nimbrel_plugin.h"
#include "plugin/process_start.h"
#include "sdk/configuration/paths.h"
#include "sdk/plugin/plugin.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxWords = 24;

// The target's own folder; the home and the working folder of every run lie in
// it. The catalogue is built once, as the executable builds it when it starts.
struct Sandbox {
  fs::path root;
  fs::path home;
  fs::path work;
  plugin::metadata::Catalogue catalogue;
};

// True when the text, read as a path, stays below the folder it is taken in.
bool staysInside(std::string_view path) {
  if (path.starts_with('/')) return false;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return true;
}

// Any word may end up as a path: a value stands alone after its option, or
// after the "=" of --option=value.
bool wordStaysInside(std::string_view word) {
  for (std::size_t at = 0; at != std::string_view::npos; at = word.find('=', at + 1)) {
    if (!staysInside(word.substr(at == 0 ? 0 : at + 1))) return false;
  }
  return true;
}

// A fresh home and working folder; the process runs in the working folder.
bool resetSandbox(const Sandbox& sandbox) {
  std::error_code error;
  fs::remove_all(sandbox.home, error);
  fs::remove_all(sandbox.work, error);
  if (!fs::create_directory(sandbox.home, error) || !fs::create_directory(sandbox.work, error)) return false;
  if (::chdir(sandbox.work.c_str()) != 0) return false;
  sdk::configuration::MakeTmpDir();
  return true;
}

// The sandbox and the environment of every run, then the executable's start, once.
const Sandbox* prepare() {
  static Sandbox sandbox;
  std::error_code error;
  std::string root = (fs::temp_directory_path(error) / "nb-fuzz-command-line-XXXXXX").string();
  if (error || ::mkdtemp(root.data()) == nullptr) return nullptr;
  sandbox.root = root;
  sandbox.home = sandbox.root / "home";
  sandbox.work = sandbox.root / "work";
  std::atexit([] {
    std::error_code ignored;
    fs::current_path(sandbox.root.parent_path(), ignored);
    fs::remove_all(sandbox.root, ignored);
  });
  ::setenv("HOME", sandbox.home.c_str(), 1);
  ::setenv("CORVANE_HOME", sandbox.home.c_str(), 1);
  ::unsetenv("CF_HOME");
  ::unsetenv("CORVANE_TRACE");
  ::setenv("CORVANE_COLOR", "false", 1);
  ::setenv("NB_ENDPOINT_URL", "http://127.0.0.1:9/rest/v3.1", 1);
  ::setenv("NB_USERNAME", "fuzz", 1);
  ::setenv("NB_API_KEY", "fuzz-key", 1);
  if (!resetSandbox(sandbox)) return nullptr;
  sandbox.catalogue = plugin::PrepareProcess();
  return &sandbox;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Sandbox* sandbox = prepare();
  if (sandbox == nullptr) std::abort();  // a target that cannot stay inside must not run at all
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size && args.size() <= kMaxWords; ++i) {
    if (data[i] == '\0') {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  if (args.size() > kMaxWords) return 0;
  for (const std::string& word : args) {
    if (!wordStaysInside(word)) return 0;
  }
  if (!resetSandbox(*sandbox)) std::abort();
  plugin::NimbrelPlugin nimbrel("nimbrel", sandbox->catalogue);
  sdk::plugin::Start(nimbrel, args);
  return 0;
}
