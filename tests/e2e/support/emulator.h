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
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

namespace detail {

inline void ReadAll(int fd, std::string& into) {
  char buffer[8192];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace detail

// Runs a program (no shell) with extra environment entries ("NAME=value") and the given
// standard input; collects its output. Gives up after `limit` and kills the program.
inline ProcessResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                         const std::string& input = "", std::chrono::seconds limit = std::chrono::seconds(60)) {
  ProcessResult result;
  // The environment is built before fork: the child only calls async-signal-safe functions.
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto name = entry.substr(0, entry.find('=') + 1);
    if (std::ranges::none_of(env, [&](const std::string& x) { return x.starts_with(name); })) envText.push_back(entry);
  }
  envText.insert(envText.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(in[1]);
  });
  std::thread errReader([&] { detail::ReadAll(err[0], result.err); });
  std::thread killer;
  bool finished = false;
  std::mutex m;
  std::condition_variable cv;
  killer = std::thread([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, limit, [&] { return finished; })) kill(pid, SIGKILL);
  });
  detail::ReadAll(out[0], result.out);
  int status = 0;
  waitpid(pid, &status, 0);
  {
    std::lock_guard lock(m);
    finished = true;
  }
  cv.notify_all();
  killer.join();
  writer.join();
  errReader.join();
  close(out[0]);
  close(err[0]);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class Emulator {
 public:
  explicit Emulator(std::vector<std::string> args = {}) : args_(std::move(args)) {}
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  ~Emulator() { Stop(); }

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
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      dup2(out[1], STDOUT_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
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

  // Sends SIGTERM and waits for the emulator to end (it saves with --save); SIGKILL after 10 s.
  // Returns the emulator's exit status, or -1.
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
};

}  // namespace e2e
