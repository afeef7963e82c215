// File primitives of the configuration files: reading, folder creation and a
// write that never leaves a truncated file behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "sdk/errors/errors.h"

namespace sdk::configuration {

// The detail of a file error: the errno value of the failed call.
struct FileError {
  int code = 0;
};

// True when the error is a file error saying that the entry does not exist.
bool IsNotExist(const errors::Error& error);

// The most a configuration file may hold: a few settings take a few kilobytes.
inline constexpr std::size_t kMaxConfigurationBytes = std::size_t{4} << 20;

// Reads the whole file, which must be a regular file of at most limit bytes:
// a folder, a pipe, a socket or a device is refused without being opened or
// read (a pipe could keep the reader waiting, a device never end), named in
// the error ("read <path>: a folder, not a file", "read <path>: not a regular
// file", "read <path>: larger than ..."); a file that cannot be opened gives
// "open <path>: ...". Every failure carries a FileError.
errors::Result<std::string> ReadFile(const std::string& path, std::size_t limit = kMaxConfigurationBytes);

// Writes all bytes to the descriptor, again after an interruption; false when
// a write fails (errno tells why).
bool WriteAll(int fd, std::string_view bytes);

// Writes the file in place, creating it with the given permission (before the
// umask) or replacing its content; a failure carries a FileError ("write <path>: ...").
errors::Status WriteFile(const std::string& path, std::string_view bytes, mode_t mode);

// Creates the folder and every missing parent with the given permission.
errors::Status MakeDirs(const std::string& path, mode_t mode);

// Replaces the file's content in one step: the bytes go to a temporary file
// in the same folder, are flushed to disk and renamed over the file, so a
// failure leaves the previous content intact. The files written so hold
// secrets, so the file has permission 0600 afterwards, whatever it had. A
// symbolic link is kept and the file it leads to is written, unless that file
// belongs to another user: then nothing is written and the error names the
// link and the file. Temporary files of this file older than a minute, left
// by a write that was killed, are removed first.
errors::Status WriteFileAtomic(const std::string& path, std::string_view bytes);

// The folder part of a path ("." when there is none).
std::string ParentDir(const std::string& path);

}  // namespace sdk::configuration
