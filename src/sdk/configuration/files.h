// File primitives of the configuration files: reading, folder creation and a
// write that never leaves a truncated file behind.
#pragma once

#include <sys/types.h>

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

// Reads the whole file; a failure carries a FileError ("open <path>: ...").
errors::Result<std::string> ReadFile(const std::string& path);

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
// failure leaves the previous content intact. A new file gets permission
// 0600, an existing one keeps its permission; a symbolic link is followed.
// Temporary files of this file older than a minute, left by a write that was
// killed, are removed first.
errors::Status WriteFileAtomic(const std::string& path, std::string_view bytes);

// The folder part of a path ("." when there is none).
std::string ParentDir(const std::string& path);

}  // namespace sdk::configuration
