// Switching the echo of the terminal behind standard input off for the time
// a password is typed.
#pragma once

#include <signal.h>
#include <termios.h>

#include <iterator>

namespace sdk::terminal {

// Switches echo off at construction and restores the saved mode on every way
// out: at destruction, and when a signal that ends the process arrives
// meanwhile (SIGINT, SIGQUIT, SIGTERM, SIGHUP: the handler restores the mode,
// writes the line feed the user could not see and raises the signal again).
// Ctrl-Z (SIGTSTP) suspends with echo restored; on resume echo is off again
// and the prompt goes on reading.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // False when standard input is not a terminal (nothing was changed).
  bool IsTerminal() const { return isTerminal_; }
  // True when echo was switched off.
  bool Switched() const { return switched_; }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

  bool isTerminal_ = false;
  bool switched_ = false;
  struct sigaction old_[std::size(kSignals)]{};
};

}  // namespace sdk::terminal
