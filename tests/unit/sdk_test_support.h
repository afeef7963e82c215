// Test support for the SDK tests: a temporary home folder with the
// environment pointing at it, restored afterwards.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace sdk::testing {

// Sets or unsets environment variables for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // A null value unsets the variable.
  void Set(const std::string& name, const char* value) {
    Set(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh folder used as HOME and CORVANE_HOME; CF_HOME, CORVANE_TRACE and
// CORVANE_COLOR are unset. Everything is removed afterwards.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nb-sdk-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    env_.Set("HOME", path_);
    env_.Set("CORVANE_HOME", path_);
    env_.Set("CF_HOME", std::nullopt);
    env_.Set("CORVANE_TRACE", std::nullopt);
    env_.Set("CORVANE_COLOR", std::nullopt);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome() {
    std::error_code ignored;
    // Give back permissions that a test may have taken away before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
  ScopedEnv& Env() { return env_; }

 private:
  std::string path_;
  ScopedEnv env_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

inline void WriteAll(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline unsigned Mode(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Runs write(0), write(1), ... in a child process, kills it with SIGKILL after
// a random few milliseconds and calls check() once it is gone; `rounds` times.
inline void KillWhileWriting(int rounds, const std::function<void(int)>& write, const std::function<void()>& check) {
  std::mt19937 random(20261215);
  for (int round = 0; round < rounds; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      for (int i = 0;; ++i) write(i);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 6000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    check();
  }
}

}  // namespace sdk::testing
