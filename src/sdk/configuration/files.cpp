#include "sdk/configuration/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "sdk/errors/reason.h"

namespace sdk::configuration {
namespace {

errors::Error fileFailure(std::string_view operation, const std::string& path, int code) {
  return errors::Error::WithDetail(std::string(operation) + " " + path + ": " + errors::SystemReason(code),
                                   FileError{code});
}

// A file that is not a regular one, named with what it is instead.
errors::Error notRegular(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) return errors::Error::WithDetail("read " + path + ": a folder, not a file", FileError{EISDIR});
  return errors::Error::WithDetail("read " + path + ": not a regular file", FileError{EINVAL});
}

errors::Error tooLarge(const std::string& path, std::size_t limit) {
  return errors::Error::WithDetail(
      fmt::format("read {}: larger than {} bytes ({} MiB), the most a file may hold here", path, limit, limit >> 20),
      FileError{EFBIG});
}

// Closes the descriptor however the read ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Links are followed at most this many times, as the system follows them.
constexpr int kMaxLinks = 40;

// The file a write must replace: where the chain of symbolic links that starts
// at path ends (a file that may not exist yet), else path itself.
errors::Result<std::string> resolveTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0;; ++hop) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    if (length < 0) break;  // not a link (or gone): the end of the chain
    if (hop == kMaxLinks) return errors::Fail(fileFailure("write", path, ELOOP));
    const std::string_view link(target, static_cast<std::size_t>(length));
    current = link.starts_with('/') ? std::string(link) : ParentDir(current) + "/" + std::string(link);
  }
  if (current == path) return path;
  // The folders of the chain may hold links too: the file is named by its real folder.
  char folder[PATH_MAX];
  if (::realpath(ParentDir(current).c_str(), folder) == nullptr) return current;
  const auto slash = current.find_last_of('/');
  return std::string(folder) + "/" + current.substr(slash + 1);
}

// A link may lead the secrets of the write into the file of another user (a
// shared dotfiles folder, or root writing through a user's link): refused.
errors::Status checkLinkTarget(const std::string& link, const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0 || info.st_uid == ::geteuid()) return {};
  return errors::Fail(errors::Error::WithDetail(
      fmt::format("write {}: it links to {}, a file of another user (uid {}); run the command as that user, or "
                  "replace the link with a file of your own",
                  link, target, info.st_uid),
      FileError{EPERM}));
}

// The temporary files of WriteFileAtomic are "." + name + ".tmp-" + six characters.
constexpr std::string_view kTempInfix = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6;

// A temporary file this old is left over from a write that was killed; a
// younger one may belong to a write still running in another process.
constexpr std::time_t kStaleTempAge = 60;

// Removes the temporary files that killed writes of this file left in its folder.
void removeStaleTemps(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = "." + name + std::string(kTempInfix);
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (!entryName.starts_with(prefix) || entryName.size() != prefix.size() + kTempSuffixLength) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_mtime >= kStaleTempAge) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

errors::Status WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errors::Fail(fileFailure("open", path, errno));
  if (!WriteAll(fd, bytes)) {
    const int code = errno;
    ::close(fd);
    return errors::Fail(fileFailure("write", path, code));
  }
  if (::close(fd) != 0) return errors::Fail(fileFailure("close", path, errno));
  return {};
}

bool IsNotExist(const errors::Error& error) {
  const auto* detail = error.As<FileError>();
  return detail != nullptr && detail->code == ENOENT;
}

std::string ParentDir(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

errors::Result<std::string> ReadFile(const std::string& path, std::size_t limit) {
  // What the path is, asked before it is opened: opening a device may act on it.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errors::Fail(fileFailure("open", path, errno));
  if (!S_ISREG(info.st_mode)) return errors::Fail(notRegular(path, info.st_mode));
  // Without O_NONBLOCK, a pipe put in its place meanwhile would keep the open waiting.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return errors::Fail(fileFailure("open", path, errno));
  if (::fstat(file.fd, &info) != 0) return errors::Fail(fileFailure("read", path, errno));
  if (!S_ISREG(info.st_mode)) return errors::Fail(notRegular(path, info.st_mode));
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return errors::Fail(tooLarge(path, limit));

  // The file may grow while it is read: one byte past the limit is enough to tell.
  std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t length = 0;
  while (length <= limit) {
    if (length == content.size()) content.resize(std::min(content.size() * 2, limit + 1));
    const ssize_t n = ::read(file.fd, content.data() + length, content.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errors::Fail(fileFailure("read", path, errno));
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length > limit) return errors::Fail(tooLarge(path, limit));
  content.resize(length);
  return content;
}

errors::Status MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return {};
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return errors::Fail(fileFailure("mkdir", path, ENOTDIR));
  }
  const std::string parent = ParentDir(path);
  if (parent != path && parent != "." && parent != "/") NB_TRY(MakeDirs(parent, mode));
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return errors::Fail(fileFailure("mkdir", path, errno));
  return {};
}

errors::Status WriteFileAtomic(const std::string& path, std::string_view bytes) {
  NB_TRY_ASSIGN(const std::string target, resolveTarget(path));
  if (target != path) NB_TRY(checkLinkTarget(path, target));

  const std::string folder = ParentDir(target);
  const auto slash = target.find_last_of('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  removeStaleTemps(folder, name);
  std::string temp = folder + "/." + name + std::string(kTempInfix) + std::string(kTempSuffixLength, 'X');
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errors::Fail(fileFailure("open", path, errno));

  const auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return errors::Fail(fileFailure("write", path, code));
  };
  if (::fchmod(fd, 0600) != 0) return fail(errno);
  if (!WriteAll(fd, bytes)) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return errors::Fail(fileFailure("write", path, code));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return errors::Fail(fileFailure("rename", path, code));
  }
  // Make the rename itself durable; a failure here changes nothing already written.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace sdk::configuration
