// libsimdjson is opened on first use instead of being linked into the
// executables. The library is built against the shared C++ runtime, so
// linking it made every start map and relocate libstdc++ and libgcc_s as well,
// about two milliseconds of each host handshake and help page, neither of
// which decodes an API answer.
//
// Everything this project uses of simdjson is inline in its header except a
// few functions and tables, which simdjson_loader.cpp defines:
// - simdjson::get_active_implementation() picks the fastest kernels the CPU
//   supports. The first call dlopen()s the library by the file name of the
//   one the build found (libsimdjson.so.14 for simdjson 3.0) and every call
//   forwards to the real function. Without the library it answers an
//   implementation that refuses every document (UNSUPPORTED_ARCHITECTURE).
// - the slow path of number parsing (from_chars) forwards the same way;
// - the two character-class tables of the JSON grammar, built here;
// - the error texts, which stay in the library: callers use ErrorMessage()
//   instead of simdjson::error_message().
#pragma once

#include <simdjson.h>

#include <string_view>

#include "sdk/errors/errors.h"

namespace sdk::simdjson_loader {

// The file name the library is opened by, e.g. "libsimdjson.so.14".
std::string_view LibraryFileName();

// Loads the library (once per process, thread-safe) and tells whether it is
// usable; the failure names the library, the loader's reason and the Debian
// package that provides it.
errors::Status Load();

// simdjson's text for an error code; when the library could not be loaded,
// the failure of Load().
std::string_view ErrorMessage(simdjson::error_code code);

}  // namespace sdk::simdjson_loader
