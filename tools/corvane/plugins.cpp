/*
 * Turns folders on disk into a list of usable plug-ins. PluginFolders gives the places to look,
 * PluginCandidates narrows them to executable files, and LoadPlugins passes each one to
 * ReadMetadata, which starts it as a child process and parses the JSON it prints. The order of the
 * folders is carried through to the end, because LoadPlugins keeps the first of two plug-ins with
 * the same name. A candidate's failure travels as the error text of std::expected up to
 * LoadPlugins, which prints it and goes on with the next.
 */
#include "plugins.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace corvane {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Covers a candidate's whole answer, not each read. Candidates run one after another, so the waits
// for several silent ones add up.
constexpr auto kHandshakeLimit = std::chrono::seconds(10);

// Starts the program with one argument and collects its standard output, within the time limit.
std::expected<std::string, std::string> RunForOutput(const std::string& path, const char* argument) {
  int pipeFds[2];
  // O_CLOEXEC keeps the two original descriptors out of the started program; the copy that dup2
  // puts on standard output lacks the flag and survives execl.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::unexpected(std::string("cannot create a pipe"));
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return std::unexpected(std::string("cannot start a process"));
  }
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    execl(path.c_str(), path.c_str(), argument, static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves alone the stdio buffers copied from the parent,
    // which exit would print a second time.
    _exit(127);
  }
  // While the parent holds a write end itself, read never reports end of file.
  close(pipeFds[1]);
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + kHandshakeLimit;
  bool timedOut = false;
  while (true) {
    // Recomputed each round: after 4 seconds of output, poll may wait 6000 ms at most.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    // An interrupted poll and an expired one both return to the top, where the deadline decides.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  // Must come before waitpid, which would otherwise block on a child that is still running.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (timedOut) return std::unexpected(std::string("no answer to SendMetadata in time"));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected(
        fmt::format("SendMetadata ended with status {}", WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  }
  return output;
}

// A missing member or a wrong type throws a json::exception, which ReadMetadata catches.
Version ReadVersion(const json& v) {
  return {v.at("Major").get<std::int64_t>(), v.at("Minor").get<std::int64_t>(), v.at("Build").get<std::int64_t>()};
}

}  // namespace

std::string Version::Text() const { return fmt::format("{}.{}.{}", major, minor, build); }

std::vector<PluginFolder> PluginFolders() {
  std::vector<PluginFolder> folders;
  if (const char* configured = std::getenv("CORVANE_PLUGIN_PATH"); configured != nullptr && *configured != '\0') {
    folders.push_back({configured, Layout::Executables});
  }
  std::string home;
  if (const char* corvaneHome = std::getenv("CORVANE_HOME"); corvaneHome != nullptr && *corvaneHome != '\0') {
    home = corvaneHome;
  } else if (const char* userHome = std::getenv("HOME"); userHome != nullptr && *userHome != '\0') {
    home = userHome;
  }
  if (!home.empty()) folders.push_back({(fs::path(home) / ".corvane" / "plugins").string(), Layout::FolderPerPlugin});
  std::error_code error;
  // The link names the real executable, so starting corvane through a symbolic link elsewhere does
  // not move the system folder.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    folders.push_back(
        {(self.parent_path().parent_path() / "lib" / "corvane" / "plugins").string(), Layout::Executables});
  }
  return folders;
}

std::vector<std::string> PluginCandidates(const std::vector<PluginFolder>& folders) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  std::vector<std::string> candidates;
  for (const auto& folder : folders) {
    std::vector<std::string> found;
    // With the error code given, a missing folder yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder.path, error)) {
      const fs::path file =
          folder.layout == Layout::Executables ? entry.path() : entry.path() / entry.path().filename();
      std::error_code ignored;
      if (!fs::is_regular_file(file, ignored)) continue;
      // Compares the files, not their paths, so links to corvane are left out too. Started with
      // SendMetadata, corvane would load plug-ins again and start itself over and over.
      if (!self.empty() && fs::equivalent(file, self, ignored)) continue;
      if (access(file.c_str(), X_OK) != 0) continue;
      found.push_back(file.string());
    }
    // Directory order is unspecified; sorting within each folder makes the first found repeatable
    // and keeps the folders' precedence.
    std::ranges::sort(found);
    candidates.insert(candidates.end(), found.begin(), found.end());
  }
  return candidates;
}

std::expected<Plugin, std::string> ReadMetadata(const std::string& path) {
  auto output = RunForOutput(path, "SendMetadata");
  if (!output) return std::unexpected(output.error());
  try {
    const json doc = json::parse(*output);
    Plugin plugin;
    plugin.path = path;
    plugin.name = doc.at("Name").get<std::string>();
    plugin.version = ReadVersion(doc.at("Version"));
    plugin.minCliVersion = ReadVersion(doc.at("MinCliVersion"));
    for (const auto& ns : doc.at("Namespaces")) {
      plugin.namespaces.emplace_back(ns.at("Name").get<std::string>(), ns.value("Description", ""));
    }
    for (const auto& c : doc.at("Commands")) {
      plugin.commands.push_back({c.at("Namespace").get<std::string>(), c.at("Name").get<std::string>(),
                                 c.value("Alias", ""), c.value("Description", ""), c.value("Usage", "")});
    }
    return plugin;
  } catch (const json::exception& e) {
    return std::unexpected(fmt::format("the metadata is not a valid handshake document ({})", e.what()));
  }
}

std::vector<Plugin> LoadPlugins(const std::vector<std::string>& candidates) {
  std::vector<Plugin> plugins;
  for (const auto& path : candidates) {
    auto plugin = ReadMetadata(path);
    if (!plugin) {
      std::fprintf(stderr, "corvane: skipping %s: %s\n", path.c_str(), plugin.error().c_str());
      continue;
    }
    // Compares major, then minor, then build: a plug-in that asks for 1.0.1 is refused by host
    // 1.0.0.
    if (plugin->minCliVersion > kHostVersion) {
      std::fprintf(stderr, "corvane: plug-in %s %s needs corvane %s or later (this is %s); it is not loaded.\n",
                   plugin->name.c_str(), plugin->version.Text().c_str(), plugin->minCliVersion.Text().c_str(),
                   kHostVersion.Text().c_str());
      continue;
    }
    // Comes after the version check, so a refused plug-in does not keep a later one of the same
    // name from loading.
    if (std::ranges::any_of(plugins, [&](const Plugin& p) { return p.name == plugin->name; })) continue;
    plugins.push_back(std::move(*plugin));
  }
  return plugins;
}

}  // namespace corvane
