// The user data that vs-create and vs-edit send: the text of -u, or with -F
// the whole content of the file it names; and the reading of any file a user
// names on the command line (-F, -t).
#pragma once

#include <cstddef>
#include <string>

#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::utils {

// The most a user's file may hold.
inline constexpr std::size_t kMaxUserFileBytes = std::size_t{1} << 20;

// True when the command line gives user data (-u or -F).
bool HasUserData(const sdk::cli::Context& c);

// The user data; a file that cannot be read gives its error (see ReadUserFile).
sdk::errors::Result<std::string> ReadUserData(const sdk::cli::Context& c);

// The content of a file named on the command line. Only a regular file of at
// most kMaxUserFileBytes is read: a device or a pipe could never end or never
// answer. Errors name the path: "open <path>: <reason>", "read <path>: a
// folder, not a file", "read <path>: not a regular file", "read <path>:
// larger than ..." (sdk::configuration::ReadFile).
sdk::errors::Result<std::string> ReadUserFile(const std::string& path);

}  // namespace plugin::utils
