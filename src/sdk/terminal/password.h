// Switching the echo of the terminal behind standard input off for the time
// a password is typed.
#pragma once

#include <signal.h>
#include <termios.h>

namespace sdk::terminal {

// Switches echo off at construction and restores the saved mode on every way
// out: at destruction, and when SIGINT or SIGTERM arrives meanwhile (the
// handler restores the mode, writes the line feed the user could not see and
// re-raises the signal).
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
  bool isTerminal_ = false;
  bool switched_ = false;
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace sdk::terminal
