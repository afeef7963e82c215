/*
 * Plays a scripted dialogue with a program on a pseudo-terminal. One loop gathers the screen from
 * the master side and standard error from a pipe, and gives the next answer once its question has
 * appeared. The parent keeps the slave side open, so the master shows no hang-up when the program
 * ends; the end is found by polling waitpid and waiting for a quiet screen.
 */
#include "e2e/support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace e2e {

TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args, Environment env,
                          const std::vector<Answer>& answers, std::optional<rlim_t> fileSizeLimit,
                          std::chrono::milliseconds timeout) {
  ExecArrays exec = MakeExecArrays(program, args, std::move(env));

  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A session of its own with the terminal as its controlling terminal, so that
    // Ctrl-C typed there reaches it as SIGINT. Only async-signal-safe calls here.
    setsid();
    // Only a session leader without a terminal can take one, hence setsid first.
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // openpty sets no close-on-exec flag, so both descriptors are closed by hand once the copies
    // exist.
    close(master);
    close(slave);
    if (fileSizeLimit) {
      // Soft and hard limit are the same, so an unprivileged program cannot raise it again.
      const rlimit limit{*fileSizeLimit, *fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      // By default SIGXFSZ would end the program; ignored, it lets the write fail with EFBIG.
      signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
    }
    execve(program.c_str(), exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  close(err[1]);
  // The slave side stays open here, so the screen can still be read after the program
  // ended, and its mode (echo) can be checked then.
  TerminalRun run;
  std::string raw;
  std::size_t searchFrom = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  bool exited = false;
  int errFd = err[0];
  while (true) {
    pollfd fds[2] = {{master, POLLIN, 0}, {errFd, POLLIN, 0}};
    // The short wait of 50 ms lets the loop notice an exit or the deadline even when nothing is
    // printed.
    const int ready = poll(fds, errFd >= 0 ? 2 : 1, 50);
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) raw.append(buffer, static_cast<std::size_t>(n));
    }
    if (ready > 0 && errFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t n = read(errFd, buffer, sizeof buffer);
      if (n > 0) {
        run.err.append(buffer, static_cast<std::size_t>(n));
      } else {
        close(errFd);
        errFd = -1;
      }
    }
    if (run.answered < answers.size()) {
      // raw keeps everything received, so a question split over two reads is still found.
      const auto at = raw.find(answers[run.answered].question, searchFrom);
      if (at != std::string::npos) {
        const Answer& answer = answers[run.answered];
        if (answer.signal != 0) {
          kill(pid, answer.signal);
        } else if (write(master, answer.keys.data(), answer.keys.size()) != static_cast<ssize_t>(answer.keys.size())) {
          break;
        }
        // Text received so far cannot trigger the next answer. After "Name: " is answered at 6
        // bytes, the search resumes at offset 6, so a question asked twice must appear twice.
        searchFrom = raw.size();
        ++run.answered;
      }
    }
    // Needs a round without output after the exit was seen and standard error at its end, so the
    // last lines are not lost.
    if (ready == 0 && exited && errFd < 0) break;  // ended, and the screen is drained
    // The exited flag keeps a child that was already reaped from being waited for again.
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (std::chrono::steady_clock::now() > deadline) {
      run.timedOut = true;
      if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        exited = true;
      }
      break;
    }
  }
  struct termios mode {};
  // Read before the slave is closed, as the mode is queried through it.
  run.echoOn = tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  for (int fd : {master, slave, errFd}) {
    if (fd >= 0) close(fd);
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The terminal puts a carriage return before each newline; all of them are dropped, lone ones
  // included.
  for (char c : raw) {
    if (c != '\r') run.screen += c;
  }
  return run;
}

}  // namespace e2e
