// Test support: a real forward proxy, tinyproxy (installed by scripts/bootstrap), in the
// foreground on a free loopback port for the life of the object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// A loopback port that nothing listens on (it was free a moment ago).
int FreePort();

// tinyproxy in the foreground on a free loopback port, with its log in the folder given;
// with a user and password it lets through only requests that carry them.
class Tinyproxy {
 public:
  Tinyproxy(const std::filesystem::path& folder, const std::string& user = "", const std::string& password = "");
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;
  ~Tinyproxy();

  std::string Url(const std::string& credentials = "") const {
    return "http://" + credentials + "127.0.0.1:" + std::to_string(port_);
  }

  // The requests it passed on (a CONNECT for each HTTPS connection).
  std::vector<std::string> Requests() const;

 private:
  std::filesystem::path log_;
  int port_;
  pid_t pid_ = -1;
};

}  // namespace e2e
