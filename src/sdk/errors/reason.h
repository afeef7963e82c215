// The reason of a failed system call (an errno value) in our own words, the
// same whatever the C library's version or language: messages name what
// failed and where, and end with this.
#pragma once

#include <string>

namespace sdk::errors {

// "No such file or directory" for ENOENT, "No space left on device" for
// ENOSPC, ...; a code without words of its own is shown by its number.
std::string SystemReason(int code);

}  // namespace sdk::errors
