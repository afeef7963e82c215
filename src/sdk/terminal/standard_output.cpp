#include "sdk/terminal/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "sdk/errors/reason.h"

namespace sdk::terminal {
namespace {

// A buffer on a descriptor that keeps the errno value of the first write that
// failed and writes nothing after it: the output is cut there, and what
// follows would only make it look whole.
class CheckedBuffer final : public std::streambuf {
 public:
  explicit CheckedBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

  int Failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override {
    if (failure_ != 0 || !drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* text, std::streamsize size) override {
    if (failure_ != 0) return 0;
    const auto length = static_cast<std::size_t>(size);
    if (length > static_cast<std::size_t>(epptr() - pptr())) {
      if (!drain()) return 0;
      // A long text goes out as it is rather than through the buffer.
      if (length >= sizeof buffer_) return write(text, length) ? size : 0;
    }
    std::memcpy(pptr(), text, length);
    pbump(static_cast<int>(length));
    return size;
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const bool written = write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_, buffer_ + sizeof buffer_);
    return written;
  }

  bool write(const char* data, std::size_t size) {
    if (failure_ != 0) return false;
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // An output left non-blocking by another program: wait until it takes more.
        pollfd ready{fd_, POLLOUT, 0};
        ::poll(&ready, 1, -1);
        continue;
      }
      if (n <= 0) {
        failure_ = n < 0 ? errno : EIO;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_;
  int failure_ = 0;
  char buffer_[8192];
};

// Never destroyed: std::cout writes through it until the process has ended.
CheckedBuffer* checked = nullptr;

}  // namespace

void OpenStandardOutput() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one; a write to it fails (EBADF).
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  if (checked == nullptr) checked = new CheckedBuffer(STDOUT_FILENO);
  std::cout.rdbuf(checked);
}

int StandardOutputFailure() {
  if (checked == nullptr) return 0;
  checked->pubsync();
  return checked->Failure();
}

int EndOutput(int status) {
  const int failure = StandardOutputFailure();
  if (failure == 0 || failure == EPIPE) return status;
  const std::string reason = failure == EBADF ? "standard output is closed" : errors::SystemReason(failure);
  std::cerr << "could not write the output: " << reason << '\n' << std::flush;
  return status == 0 ? 1 : status;
}

}  // namespace sdk::terminal
