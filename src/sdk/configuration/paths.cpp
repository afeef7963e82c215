#include "sdk/configuration/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "sdk/configuration/files.h"

namespace sdk::configuration {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string& tmpDir() {
  static std::string path;
  return path;
}

}  // namespace

std::string UserHomeDir() {
#ifdef _WIN32
  const std::string home = env("HOMEDRIVE") + env("HOMEPATH");
  return home.empty() ? env("USERPROFILE") : home;
#else
  // Without HOME (a service, cron, env -i) the password database still knows
  // the user's home folder.
  if (std::string home = env("HOME"); !home.empty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "";
#endif
}

errors::Error NoHomeDirError() {
  return errors::Error::New(
      "cannot find your home folder to keep the configuration in: HOME is not set and the password database has no "
      "home folder for user id " +
      std::to_string(::getuid()) + ". Set HOME, or CORVANE_HOME, to the folder that should hold .corvane");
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
  std::string home = env("CORVANE_HOME");
  if (home.empty()) home = UserHomeDir();
  // Never a relative ".corvane": the files would land in whatever folder the command runs in.
  return home.empty() ? "" : JoinPath(home, ".corvane");
}

namespace {

std::string inConfigDir(const std::string& name) {
  const std::string dir = ConfigDir();
  return dir.empty() ? "" : JoinPath(dir, name);
}

}  // namespace

std::string ConfigFilePath() { return inConfigDir("config.json"); }

std::string PluginRepoDir() { return inConfigDir("plugins"); }

std::string PluginDir(const std::string& pluginName) {
  const std::string repo = PluginRepoDir();
  return repo.empty() ? "" : JoinPath(repo, pluginName);
}

std::string CorvaneTmpDir() {
  if (tmpDir().empty()) tmpDir() = inConfigDir("tmp");
  return tmpDir();
}

void MakeTmpDir() {
  tmpDir() = inConfigDir("tmp");
  if (tmpDir().empty()) return;
  // The configuration folder is private whichever step creates it first; the
  // temporary folder inside it is the host's and keeps the host's mode.
  if (!MakeDirs(ConfigDir(), 0700)) return;
  (void)MakeDirs(tmpDir(), 0755);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace sdk::configuration
