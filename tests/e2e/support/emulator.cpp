/*
 * Runs the emulator as a child process, learns its address from the line it prints, and talks to
 * it over HTTP; other programs go through Run of run.h. Start fills port_, baseUrl_ and, with
 * --tls, certFile_, which Control relies on, so requests need a successful Start first. A pid_
 * above zero marks a child still to be reaped. Stop sets it back to -1, which turns the destructor
 * into a no-op after an explicit Stop.
 */
#include "e2e/support/emulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "paths.h"

extern char** environ;

namespace e2e {

ProcessResult RunInheritingEnvironment(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                       const std::string& input, std::chrono::seconds limit) {
  Environment environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto equals = entry.find('=');
    // Splits at the first '=', so a value may itself contain one: "A=b=c" gives A the value "b=c".
    if (equals != std::string::npos) environment[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  // Applied after the inherited variables, so an entry here replaces one of the same name. An
  // entry without '=' sets the variable to an empty value.
  for (const auto& entry : env) {
    const auto equals = entry.find('=');
    environment[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
  }
  // A bare program name ("curl") is looked up on PATH, as a shell would.
  std::string program = argv.front();
  if (program.find('/') == std::string::npos) {
    // This view points into the map's own string, so environment may only be moved away after the
    // loop. With "/a:/b" the loop tries /a first, then /b, then ends on an empty view. Without a
    // match the bare name is kept.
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
  // The first element is dropped because MakeExecArrays puts the program in front itself.
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  auto output = e2e::Run(program, args, std::move(environment), input, limit);
  // The time-out flag is not carried over; a program killed at the limit shows as 137, which is
  // 128 plus 9 for SIGKILL.
  return {output.status, std::move(output.out), std::move(output.err)};
}

Emulator::~Emulator() {
  // An exit status other than 0 fails the test too, not just a kill after the wait.
  if (pid_ > 0 && Stop() != 0) ADD_FAILURE() << "nb-emulator did not stop on SIGTERM";
}

bool Emulator::Start() {
  std::vector<std::string> argv = {paths::kEmulator, "--port", "0"};
  argv.insert(argv.end(), args_.begin(), args_.end());
  if (std::ranges::find(args_, "--tls") != args_.end()) {
    char folder[] = "/tmp/nb-emulator-cert-XXXXXX";
    if (mkdtemp(folder) == nullptr) return Fail("cannot make a temporary folder");
    certFolder_ = folder;
    certFile_ = certFolder_ + "/cert.pem";
    argv.insert(argv.end(), {"--cert-out", certFile_});
  }
  // These pointers refer to the strings in argv, which must not change from here to execv. Filling
  // the array before fork keeps allocation out of the child.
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
  // Taken before fork: the death signal covers only a parent that dies after prctl. If the parent
  // is gone earlier, getppid no longer matches and the child exits by itself.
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
  // With the parent's copy closed, an emulator that dies early gives end of file at once instead
  // of a wait of 20 seconds.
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
    // pid_ stays set here, so the destructor still stops a child that started but printed
    // something else.
    return Fail("nb-emulator did not report its port: '" + line + "'");
  }
  port_ = std::atoi(line.c_str() + colon + 1);
  baseUrl_ = line.substr(13, line.find('\n') - 13);
  return port_ > 0;
}

int Emulator::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  // 100 rounds of 100 ms make the 10 seconds of grace; WNOHANG lets each round return while the
  // child still runs.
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

std::string Emulator::StandardError() const {
  std::ifstream in(errFile_);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Emulator::Cleanup() {
  if (!certFolder_.empty()) {
    // The error_code overload does not throw on a file system error, which matters because the
    // destructor gets here through Stop.
    std::error_code ignored;
    std::filesystem::remove_all(certFolder_, ignored);
    certFolder_.clear();
  }
}

nlohmann::json Emulator::Control(const std::string& method, const std::string& path, const std::string& body) {
  httplib::Client client(baseUrl_);
  if (!certFile_.empty()) client.set_ca_cert_path(certFile_.c_str());
  client.set_read_timeout(std::chrono::seconds(30));
  auto res = method == "GET" ? client.Get(path) : client.Post(path, body, "application/json");
  // A failed connection or a status other than 200 gives a null JSON value; a body that does not
  // parse gives a discarded value instead of an exception.
  if (!res || res->status != 200) return nullptr;
  return nlohmann::json::parse(res->body, nullptr, false);
}

}  // namespace e2e
