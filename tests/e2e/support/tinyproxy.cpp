/*
 * Runs tinyproxy on a free loopback port for the life of an object and reads back from its log
 * which requests it received. The constructor writes the configuration, forks and returns once a
 * connection succeeds; the destructor ends the process and reaps it.
 */
#include "e2e/support/tinyproxy.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

namespace e2e {

int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at 0, so bind lets the kernel choose one and getsockname reads it back. The
  // socket is closed before returning because the proxy has to bind the port itself.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

Tinyproxy::Tinyproxy(const std::filesystem::path& folder, const std::string& user, const std::string& password)
    : log_(folder / "tinyproxy.log"), port_(FreePort()) {
  const auto config = folder / "tinyproxy.conf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the child reads it.
  std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nLogLevel Connect\n"
                        << "LogFile \"" << log_.string() << "\"\n"
                        << (user.empty() ? "" : "BasicAuth " + user + " " + password + "\n");
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // With -d tinyproxy stays in the foreground, so pid_ remains the process that the destructor
    // signals.
    execlp("tinyproxy", "tinyproxy", "-d", "-c", config.c_str(), nullptr);
    _exit(127);
  }
  // Ready once it accepts connections.
  for (int i = 0; i < 200; ++i) {
    // Each attempt takes a new socket, as one whose connect failed is not portably reusable. 200
    // attempts 50 ms apart give about 10 seconds.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    if (up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "tinyproxy did not start (is it installed? scripts/bootstrap installs it)";
}

Tinyproxy::~Tinyproxy() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::vector<std::string> Tinyproxy::Requests() const {
  std::ifstream in(log_);
  std::vector<std::string> requests;
  // Captures method and target: "Request (file descriptor 5): CONNECT host:443 HTTP/1.1" yields
  // "CONNECT host:443". Other log lines are skipped.
  const std::regex request(R"(Request \(file descriptor \d+\): (\S+ \S+))");
  for (std::string line; std::getline(in, line);) {
    std::smatch found;
    if (std::regex_search(line, found, request)) requests.push_back(found[1]);
  }
  return requests;
}

}  // namespace e2e
