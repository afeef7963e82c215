// Runs an executable the way the host does: given arguments, a given
// environment and text on standard input; returns what it wrote and how it
// ended. No shell is involved, so arguments reach the program unchanged.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using Environment = std::map<std::string, std::string>;

struct Output {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + signal number when a signal ended it
  bool timedOut = false;
};

// The argument and environment arrays that execve takes for program with args and exactly env
// (plus sanitizer options); argv points into program and args, which must outlive it.
struct ExecArrays {
  std::vector<std::string> envText;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

ExecArrays MakeExecArrays(const std::string& program, const std::vector<std::string>& args, Environment env);

// Runs program with args; the child's environment is exactly env (plus sanitizer options).
// A child still running after timeout is killed.
Output Run(const std::string& program, const std::vector<std::string>& args, Environment env = {},
           std::string_view input = {}, std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace e2e
