// Runs a program on a pseudo-terminal, as a person at a real terminal would:
// standard input and output are the terminal (so echo can be switched off),
// standard error is captured apart, and each answer is typed only once the
// question it belongs to is on the screen.
//
//   const auto run = e2e::RunOnTerminal(paths::kNimbrel, {"config"}, env,
//                                       {{"Username", "demo\n"}, {"password", "secret\n"}});
//   run.screen;   // what the terminal showed, "\r\n" turned into "\n"
//   run.echoOn;   // whether echo was on again once the program had ended
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/run.h"

namespace e2e {

// One answer: typed when the screen shows `question` (after the previous answer).
// Keys are sent as they are: "\n" ends a line, "\x03" is Ctrl-C, "\x1c" Ctrl-\, "\x04" Ctrl-D.
// With a signal, the signal is sent to the program instead (as kill would).
struct Answer {
  std::string question;
  std::string keys;
  int signal = 0;
};

struct TerminalRun {
  std::string screen;        // the terminal's output, carriage returns removed
  std::string err;           // standard error
  int status = -1;           // exit status, or 128 + signal number
  bool echoOn = false;       // the terminal's echo once the program had ended
  std::size_t answered = 0;  // how many answers were typed
  bool timedOut = false;
};

// Runs program with args and exactly env (plus sanitizer options) on a new pseudo-terminal.
// With fileSizeLimit, the program may write no file beyond that many bytes (writes fail with EFBIG).
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args, Environment env,
                          const std::vector<Answer>& answers, std::optional<rlim_t> fileSizeLimit = std::nullopt,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace e2e
