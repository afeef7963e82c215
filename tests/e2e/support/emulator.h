// Test support: runs nb-emulator on a free loopback port for the life of a fixture object,
// and runs other programs (curl, corvane, the plug-in) with their output captured.
//
//   e2e::Emulator emu;                       // or emu({"--provision-delay", "1"})
//   ASSERT_TRUE(emu.Start()) << emu.Error();
//   emu.RestEndpoint();                      // http://127.0.0.1:PORT/rest/v3.1
//   emu.Requests();                          // the request log, a JSON array
//
// The emulator is stopped when the object goes out of scope, whatever way the test ends;
// if the test process itself dies, the emulator gets SIGTERM from the kernel.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/run.h"

extern char** environ;

namespace e2e {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal number when a signal ended the program
  std::string out;
  std::string err;
};

// Runs a program (no shell) with this process's environment plus extra entries ("NAME=value")
// and the given standard input; collects its output. Gives up after `limit` and kills the program.
// (Run of run.h gives the program exactly the environment it is handed.)
inline ProcessResult RunInheritingEnvironment(const std::vector<std::string>& argv,
                                              const std::vector<std::string>& env = {}, const std::string& input = "",
                                              std::chrono::seconds limit = std::chrono::seconds(60)) {
  Environment environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto equals = entry.find('=');
    if (equals != std::string::npos) environment[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  for (const auto& entry : env) {
    const auto equals = entry.find('=');
    environment[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
  }
  // A bare program name ("curl") is looked up on PATH, as a shell would.
  std::string program = argv.front();
  if (program.find('/') == std::string::npos) {
    std::string_view path = environment["PATH"];
    while (!path.empty()) {
      const auto colon = path.find(':');
      const auto candidate = std::filesystem::path(path.substr(0, colon)) / program;
      if (access(candidate.c_str(), X_OK) == 0) {
        program = candidate.string();
        break;
      }
      path = colon == std::string_view::npos ? std::string_view{} : path.substr(colon + 1);
    }
  }
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  auto output = e2e::Run(program, args, std::move(environment), input, limit);
  return {output.status, std::move(output.out), std::move(output.err)};
}

class Emulator {
 public:
  explicit Emulator(std::vector<std::string> args = {}) : args_(std::move(args)) {}
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  // A running emulator that does not end on SIGTERM fails the test.
  ~Emulator() {
    if (pid_ > 0 && Stop() != 0) ADD_FAILURE() << "nb-emulator did not stop on SIGTERM";
  }

  // Starts the emulator and waits for the line that names its port. With "--tls" among the
  // arguments, the certificate is written to a temporary file (CertFile()).
  bool Start() {
    std::vector<std::string> argv = {NB_EMULATOR_BIN, "--port", "0"};
    argv.insert(argv.end(), args_.begin(), args_.end());
    if (std::ranges::find(args_, "--tls") != args_.end()) {
      char folder[] = "/tmp/nb-emulator-cert-XXXXXX";
      if (mkdtemp(folder) == nullptr) return Fail("cannot make a temporary folder");
      certFolder_ = folder;
      certFile_ = certFolder_ + "/cert.pem";
      argv.insert(argv.end(), {"--cert-out", certFile_});
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return Fail("cannot create a pipe");
    int err = -1;
    if (!errFile_.empty()) {
      err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (err < 0) return Fail("cannot create " + errFile_);
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      dup2(out[1], STDOUT_FILENO);
      if (err >= 0) dup2(err, STDERR_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    if (err >= 0) close(err);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c[256];
      const ssize_t n = read(out[0], c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const auto colon = line.rfind(':');
    if (line.find("listening on ") != 0 || colon == std::string::npos) {
      return Fail("nb-emulator did not report its port: '" + line + "'");
    }
    port_ = std::atoi(line.c_str() + colon + 1);
    baseUrl_ = line.substr(13, line.find('\n') - 13);
    return port_ > 0;
  }

  // Sends SIGTERM to a running emulator and waits for it to end (it saves with --save); SIGKILL
  // after 10 s. Returns the emulator's exit status, or -1 (not running, or killed).
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        Cleanup();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    Cleanup();
    return -1;
  }

  // Before Start: standard error goes to a file instead of the test's own
  // (sanitizer reports too, so only for tests that read it).
  void CaptureStandardError(std::string file) { errFile_ = std::move(file); }
  // What the emulator wrote on standard error so far, when captured.
  std::string StandardError() const {
    std::ifstream in(errFile_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  const std::string& Error() const { return error_; }
  int Port() const { return port_; }
  const std::string& BaseUrl() const { return baseUrl_; }  // http://127.0.0.1:PORT
  std::string RestEndpoint() const { return baseUrl_ + "/rest/v3.1"; }
  std::string XmlRpcEndpoint() const { return baseUrl_ + "/xmlrpc/v3.1"; }
  const std::string& CertFile() const { return certFile_; }

  // The request log: one object per API request (method, path, query, headers, body, status, ...).
  nlohmann::json Requests() { return Control("GET", "/_emulator/requests"); }
  void ResetLog() { Control("POST", "/_emulator/reset-log"); }
  // Switches faults, e.g. {{"htmlRate", 1}}; an empty object switches all off.
  void SetFaults(const nlohmann::json& faults) { Control("POST", "/_emulator/faults", faults.dump()); }
  // The whole account as the emulator holds it now (the seed format).
  nlohmann::json State() { return Control("GET", "/_emulator/state"); }
  // Back to the seeded account, with an empty request log.
  void Reset() { Control("POST", "/_emulator/reset"); }

  // The seeded credentials.
  static constexpr const char* kUser = "demo";
  static constexpr const char* kApiKey = "5f0e1b7c0a3d4e9f8b2c6d1a7e3f9b0c4d8a2e6f1b5c9d3a7e0f4b8c2d6a1e5f";

 private:
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  void Cleanup() {
    if (!certFolder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(certFolder_, ignored);
      certFolder_.clear();
    }
  }

  nlohmann::json Control(const std::string& method, const std::string& path, const std::string& body = "{}") {
    httplib::Client client(baseUrl_);
    if (!certFile_.empty()) client.set_ca_cert_path(certFile_.c_str());
    client.set_read_timeout(std::chrono::seconds(30));
    auto res = method == "GET" ? client.Get(path) : client.Post(path, body, "application/json");
    if (!res || res->status != 200) return nullptr;
    return nlohmann::json::parse(res->body, nullptr, false);
  }

  std::vector<std::string> args_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string baseUrl_;
  std::string error_;
  std::string certFolder_;
  std::string certFile_;
  std::string errFile_;
};

}  // namespace e2e
