#include "sdk/terminal/password.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace sdk::terminal {
namespace {

// The mode to restore from the signal handler; written before it is installed.
struct termios savedMode {};

extern "C" void RestoreAndReraise(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  const char newline = '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, &newline, 1);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

EchoOff::EchoOff() {
  struct termios mode {};
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  isTerminal_ = true;
  savedMode = mode;
  struct sigaction action {};
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &oldInt_);
  ::sigaction(SIGTERM, &action, &oldTerm_);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  switched_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
}

EchoOff::~EchoOff() {
  if (!isTerminal_) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  ::sigaction(SIGINT, &oldInt_, nullptr);
  ::sigaction(SIGTERM, &oldTerm_, nullptr);
}

}  // namespace sdk::terminal
