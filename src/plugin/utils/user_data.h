// The user data that vs-create and vs-edit send: the text of -u, or with -F
// the whole content of the file it names.
#pragma once

#include <string>

#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::utils {

// True when the command line gives user data (-u or -F).
bool HasUserData(const sdk::cli::Context& c);

// The user data; a file that cannot be read gives its error ("open <path>: ...").
sdk::errors::Result<std::string> ReadUserData(const sdk::cli::Context& c);

}  // namespace plugin::utils
