#include "sdk/configuration/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace sdk::configuration {
namespace {

errors::Error fileFailure(std::string_view operation, const std::string& path, int code) {
  return errors::Error::WithDetail(std::string(operation) + " " + path + ": " + std::strerror(code), FileError{code});
}

// The file a write must replace: the target of a symbolic link, else the path.
std::string resolveTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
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

errors::Result<std::string> ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errors::Fail(fileFailure("open", path, errno));
  std::string content;
  char buffer[8192];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return errors::Fail(fileFailure("read", path, code));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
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
  const std::string target = resolveTarget(path);
  mode_t mode = 0600;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) mode = info.st_mode & 07777;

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
  if (::fchmod(fd, mode) != 0) return fail(errno);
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
