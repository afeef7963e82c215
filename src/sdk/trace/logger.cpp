#include "sdk/trace/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "sdk/configuration/files.h"
#include "sdk/text/escape.h"
#include "sdk/text/text.h"

namespace sdk::trace {
namespace {

class NullLogger final : public Printer {
 protected:
  void WriteLine(std::string) override {}
};

// A line logger on a file descriptor; each line is one write.
class LoggerImpl final : public PrinterCloser {
 public:
  LoggerImpl(int fd, bool ownsFd) : fd_(fd), ownsFd_(ownsFd) {}
  ~LoggerImpl() override {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
  }
  LoggerImpl(const LoggerImpl&) = delete;
  LoggerImpl& operator=(const LoggerImpl&) = delete;

  errors::Status Close() override {
    std::lock_guard lock(mutex_);
    // Standard error stays open for the rest of the process.
    if (!ownsFd_ || fd_ < 0) return {};
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return errors::Fail(std::string("close: ") + std::strerror(errno));
    return {};
  }

 protected:
  // What is traced may quote outside text (an API's answer, a file's content): its
  // control characters are shown escaped, its lines kept.
  void WriteLine(std::string line) override {
    std::string text = text::EscapeControls(line, text::Lines::KeepCrlf);
    if (text.empty() || text.back() != '\n') text += '\n';
    std::lock_guard lock(mutex_);
    // Write errors are ignored: a trace must never stop the command it follows.
    if (fd_ >= 0) configuration::WriteAll(fd_, text);
  }

 private:
  std::mutex mutex_;
  int fd_;
  bool ownsFd_;
};

std::unique_ptr<Printer>& current() {
  static std::unique_ptr<Printer> installed = std::make_unique<NullLogger>();
  return installed;
}

}  // namespace

std::string Printer::SprintArgs(const std::vector<format::Arg>& args, Spacing spacing) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool isText = std::holds_alternative<std::string>(args[i]);
    if (i > 0) {
      const bool previousIsText = std::holds_alternative<std::string>(args[i - 1]);
      if (spacing == Spacing::kAlways || (!isText && !previousIsText)) out += ' ';
    }
    const format::Arg one[] = {args[i]};
    out += format::SprintfArgs("%v", one);
  }
  return out;
}

std::unique_ptr<Printer> NewLogger(const std::string& setting) {
  const std::string lowered = text::ToLower(setting);
  if (lowered.empty() || lowered == "false") return std::make_unique<NullLogger>();
  if (lowered == "true") return std::make_unique<LoggerImpl>(STDERR_FILENO, false);
  return NewFileLogger(setting);
}

std::unique_ptr<PrinterCloser> NewFileLogger(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    const std::string reason = "open " + path + ": " + std::strerror(errno);
    auto logger = std::make_unique<LoggerImpl>(STDERR_FILENO, false);
    logger->Printf("An error occurred when creating log file '%s':\n%v\n\n", path, reason);
    return logger;
  }
  return std::make_unique<LoggerImpl>(fd, true);
}

Printer& Logger() { return *current(); }

void SetLogger(std::unique_ptr<Printer> printer) {
  if (printer) current() = std::move(printer);
}

}  // namespace sdk::trace
