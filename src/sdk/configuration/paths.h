// Where the host keeps its files: the configuration folder (.corvane under
// CORVANE_HOME or the user's home folder) and what lies inside it.
#pragma once

#include <string>

#include "sdk/errors/errors.h"

namespace sdk::configuration {

// The user's home folder: $HOME, else the password database's home folder of
// the user (on Windows HOMEDRIVE+HOMEPATH, else USERPROFILE); empty when
// neither names one.
std::string UserHomeDir();
// Why the configuration folder cannot be placed: no home folder was found.
errors::Error NoHomeDirError();
// $CORVANE_HOME/.corvane when CORVANE_HOME is set, else <home>/.corvane; empty
// without either (see NoHomeDirError), and so are the paths below.
std::string ConfigDir();
// <ConfigDir>/config.json
std::string ConfigFilePath();
// <ConfigDir>/plugins
std::string PluginRepoDir();
// <ConfigDir>/plugins/<name>
std::string PluginDir(const std::string& pluginName);
// The host's temporary folder, <ConfigDir>/tmp as computed by MakeTmpDir.
std::string CorvaneTmpDir();
// Computes the temporary folder and creates it: the configuration folder
// first, with its parents, then the temporary folder in it, both 0700;
// called once while the process starts. Failures are ignored.
void MakeTmpDir();

// True when the path names any entry in the file system; errors count as absent.
bool FileExists(const std::string& path);

// Joins path parts with the platform's separator.
std::string JoinPath(const std::string& base, const std::string& name);

}  // namespace sdk::configuration
