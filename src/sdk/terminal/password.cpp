#include "sdk/terminal/password.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace sdk::terminal {
namespace {

// The modes to restore and to switch to again from the signal handlers;
// written before they are installed.
struct termios savedMode {};
struct termios echoOffMode {};

extern "C" void RestoreAndReraise(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  const char newline = '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, &newline, 1);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Stops the process with the terminal as it was; once continued, switches echo
// off again and returns to the interrupted read, which goes on (SA_RESTART).
extern "C" void SuspendWithEcho(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  struct sigaction ours {};
  ::sigaction(signal, nullptr, &ours);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  // The signal is blocked while its handler runs: unblocking it delivers it now.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // Continued.
  ::sigaction(signal, &ours, nullptr);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &echoOffMode);
}

}  // namespace

EchoOff::EchoOff() {
  struct termios mode {};
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  isTerminal_ = true;
  savedMode = mode;
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  echoOffMode = mode;
  // While one handler runs, the others wait: the mode is restored once.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], nullptr, &old_[i]);
    // A signal the process was started to ignore (nohup) stays ignored.
    if (old_[i].sa_handler == SIG_IGN) continue;
    action.sa_handler = kSignals[i] == SIGTSTP ? SuspendWithEcho : RestoreAndReraise;
    action.sa_flags = kSignals[i] == SIGTSTP ? SA_RESTART : 0;
    ::sigaction(kSignals[i], &action, nullptr);
  }
  switched_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
}

EchoOff::~EchoOff() {
  if (!isTerminal_) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
}

}  // namespace sdk::terminal
