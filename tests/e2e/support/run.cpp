/*
 * Runs a child on three pipes and serves them all from one poll loop, so that a child filling one
 * output is not stuck while the parent waits on the other. The argument arrays are built before
 * fork, the loop ends when both outputs reach end of file or the time is up, and the child is then
 * reaped for its status. RunOnTerminal shares MakeExecArrays.
 */
#include "e2e/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace e2e {

// Sanitizer settings pass through so that an instrumented child reports the same way.
namespace {

void passSanitizerOptions(Environment& env) {
  // A setting the caller put in env wins over the one of this process.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name); value != nullptr && !env.contains(name)) env[name] = value;
  }
}

}  // namespace

ExecArrays MakeExecArrays(const std::string& program, const std::vector<std::string>& args, Environment env) {
  passSanitizerOptions(env);
  ExecArrays exec;
  for (const auto& [name, value] : env) exec.envText.push_back(name + "=" + value);
  exec.argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) exec.argv.push_back(const_cast<char*>(arg.c_str()));
  exec.argv.push_back(nullptr);
  // Pointers are taken only once envText is complete, since a growing vector moves its strings and
  // short ones keep their text inside the object. For the same reason a copy of the result would
  // still point into the original.
  for (auto& entry : exec.envText) exec.envp.push_back(entry.data());
  exec.envp.push_back(nullptr);
  return exec;
}

// Runs program with args; the child's environment is exactly env (plus sanitizer options).
// A child still running after timeout is killed.
Output Run(const std::string& program, const std::vector<std::string>& args, Environment env, std::string_view input,
           std::chrono::milliseconds timeout) {
  ExecArrays exec = MakeExecArrays(program, args, std::move(env));

  int in[2], out[2], err[2];
  // Close-on-exec drops the pipe ends at execve, while the copies made by dup2 stay open. A child
  // that kept the write end of its own input would never see it end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execve(program.c_str(), exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  // The child's ends must be closed here, or the reads below would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that exits without reading its input must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);

  Output result;
  std::size_t written = 0;
  int inFd = in[1];
  if (input.empty()) {
    // Closing at once gives the child an immediate end of file.
    close(inFd);
    inFd = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Counts the outputs still open; standard input does not keep the loop going.
  int open = 2;
  while (open > 0) {
    // poll skips a negative descriptor, so -1 marks a finished stream. Input stands last so that a
    // count of 2 leaves it out.
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // After an interrupted poll the next round works out the remaining time afresh.
    if (poll(fds, inFd >= 0 ? 3 : 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read as well, because data may still wait in the pipe before the end of file.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open;
      }
    }
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A write error, as when the child has closed its input, just ends the feeding.
      if (n < 0 || written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  for (int fd : {out[0], err[0], inFd}) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by SIGTERM, signal 15, reports 143.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace e2e
