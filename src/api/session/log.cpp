#include "api/session/log.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "sdk/text/escape.h"

namespace api::session {

void Log(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[32];
  std::size_t n = std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(prefix, n);
  // Entries quote requests and answers (and a file's errors): their control characters
  // are shown escaped, their lines kept.
  sdk::text::AppendEscapedControls(line, message, sdk::text::Lines::KeepCrlf);
  if (line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace api::session
