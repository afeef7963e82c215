#include "sdk/configuration/paths.h"

#include <sys/stat.h>

#include <cstdlib>

#include "sdk/configuration/files.h"

namespace sdk::configuration {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string& TmpDir() {
  static std::string path;
  return path;
}

}  // namespace

std::string UserHomeDir() {
#ifdef _WIN32
  const std::string home = Env("HOMEDRIVE") + Env("HOMEPATH");
  return home.empty() ? Env("USERPROFILE") : home;
#else
  return Env("HOME");
#endif
}

std::string JoinPath(const std::string& base, const std::string& name) {
#ifdef _WIN32
  constexpr char kSeparator = '\\';
#else
  constexpr char kSeparator = '/';
#endif
  if (base.empty()) return name;
  if (base.back() == kSeparator) return base + name;
  return base + kSeparator + name;
}

std::string ConfigDir() {
  const std::string home = Env("CORVANE_HOME");
  return JoinPath(home.empty() ? UserHomeDir() : home, ".corvane");
}

std::string ConfigFilePath() { return JoinPath(ConfigDir(), "config.json"); }

std::string PluginRepoDir() { return JoinPath(ConfigDir(), "plugins"); }

std::string PluginDir(const std::string& pluginName) { return JoinPath(PluginRepoDir(), pluginName); }

std::string CorvaneTmpDir() {
  if (TmpDir().empty()) TmpDir() = JoinPath(ConfigDir(), "tmp");
  return TmpDir();
}

void MakeTmpDir() {
  TmpDir() = JoinPath(ConfigDir(), "tmp");
  (void)MakeDirs(TmpDir(), 0755);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace sdk::configuration
