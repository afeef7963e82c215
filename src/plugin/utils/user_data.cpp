#include "plugin/utils/user_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plugin::utils {
namespace {

sdk::errors::Error fileFailure(std::string_view operation, const std::string& path, std::string_view reason) {
  return sdk::errors::Error::New(std::string(operation) + " " + path + ": " + std::string(reason));
}

sdk::errors::Error tooLarge(const std::string& path) {
  return fileFailure(
      "read", path,
      "larger than " + std::to_string(kMaxUserFileBytes) + " bytes (1 MiB), the most a file may hold here");
}

// Closes the descriptor however the read ends.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() { ::close(fd); }
};

}  // namespace

bool HasUserData(const sdk::cli::Context& c) { return c.IsSet("userdata") || c.IsSet("userfile"); }

sdk::errors::Result<std::string> ReadUserData(const sdk::cli::Context& c) {
  if (c.IsSet("userfile")) return ReadUserFile(c.String("userfile"));
  return c.String("userdata");
}

sdk::errors::Result<std::string> ReadUserFile(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe nobody writes to would wait forever.
  const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return sdk::errors::Fail(fileFailure("open", path, std::strerror(errno)));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return sdk::errors::Fail(fileFailure("read", path, std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return sdk::errors::Fail(fileFailure("read", path, "not a regular file"));
  if (static_cast<std::size_t>(info.st_size) > kMaxUserFileBytes) return sdk::errors::Fail(tooLarge(path));

  // The file may grow while it is read: one byte past the limit is enough to tell.
  std::string content(kMaxUserFileBytes + 1, '\0');
  std::size_t length = 0;
  while (length < content.size()) {
    const ssize_t n = ::read(file.fd, content.data() + length, content.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sdk::errors::Fail(fileFailure("read", path, std::strerror(errno)));
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length > kMaxUserFileBytes) return sdk::errors::Fail(tooLarge(path));
  content.resize(length);
  return content;
}

}  // namespace plugin::utils
