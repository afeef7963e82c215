// Where the host keeps its files: the configuration folder (.corvane under
// CORVANE_HOME or the user's home folder) and what lies inside it.
#pragma once

#include <string>

namespace sdk::configuration {

// The user's home folder: $HOME (on Windows HOMEDRIVE+HOMEPATH, else USERPROFILE).
std::string UserHomeDir();
// $CORVANE_HOME/.corvane when CORVANE_HOME is set, else <home>/.corvane.
std::string ConfigDir();
// <ConfigDir>/config.json
std::string ConfigFilePath();
// <ConfigDir>/plugins
std::string PluginRepoDir();
// <ConfigDir>/plugins/<name>
std::string PluginDir(const std::string& pluginName);
// The host's temporary folder, <ConfigDir>/tmp as computed by MakeTmpDir.
std::string CorvaneTmpDir();
// Computes the temporary folder and creates it with its parents (0755);
// called once while the process starts. Failures are ignored.
void MakeTmpDir();

// True when the path names any entry in the file system; errors count as absent.
bool FileExists(const std::string& path);

// Joins path parts with the platform's separator.
std::string JoinPath(const std::string& base, const std::string& name);

}  // namespace sdk::configuration
