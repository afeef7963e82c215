// libcurl is opened on first use instead of being linked into the
// executables. Linking it made the dynamic loader map and relocate libcurl
// and its thirty-odd dependencies (TLS, Kerberos, LDAP, ...) on every start,
// which was most of the cost of the host handshake and of the help pages,
// neither of which ever makes an HTTP request.
//
// curl_loader.cpp defines the libcurl entry points this project calls
// (curl_easy_init, curl_easy_setopt, ...) with their usual C signatures, so
// callers include <curl/curl.h> and write ordinary libcurl code. The first
// call dlopen()s "libcurl.so.4" and every call forwards to the real function.
// When the library cannot be loaded, the entry points fail the way libcurl
// reports failures (curl_easy_init returns nullptr, the others an error
// code) and curl_easy_strerror / curl_url_strerror explain why.
#pragma once

#include "sdk/errors/errors.h"

namespace sdk::curl_loader {

// Loads libcurl (once per process, thread-safe) and tells whether it is
// usable; the failure names the library, the loader's reason and the Debian
// package that provides it.
errors::Status Load();

}  // namespace sdk::curl_loader
