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

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/support/run.h"

namespace e2e {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal number when a signal ended the program
  std::string out;
  std::string err;
};

// Runs a program (no shell) with this process's environment plus extra entries ("NAME=value")
// and the given standard input; collects its output. Gives up after `limit` and kills the program.
// (Run of run.h gives the program exactly the environment it is handed.)
ProcessResult RunInheritingEnvironment(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                                       const std::string& input = "",
                                       std::chrono::seconds limit = std::chrono::seconds(60));

class Emulator {
 public:
  explicit Emulator(std::vector<std::string> args = {}) : args_(std::move(args)) {}
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  // A running emulator that does not end on SIGTERM fails the test.
  ~Emulator();

  // Starts the emulator and waits for the line that names its port. With "--tls" among the
  // arguments, the certificate is written to a temporary file (CertFile()).
  bool Start();

  // Sends SIGTERM to a running emulator and waits for it to end (it saves with --save); SIGKILL
  // after 10 s. Returns the emulator's exit status, or -1 (not running, or killed).
  int Stop();

  // Before Start: standard error goes to a file instead of the test's own
  // (sanitizer reports too, so only for tests that read it).
  void CaptureStandardError(std::string file) { errFile_ = std::move(file); }
  // What the emulator wrote on standard error so far, when captured.
  std::string StandardError() const;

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
  void Cleanup();
  nlohmann::json Control(const std::string& method, const std::string& path, const std::string& body = "{}");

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
