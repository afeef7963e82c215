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

#include <string>
#include <string_view>

#include "sdk/errors/errors.h"

namespace sdk::curl_loader {

// Loads libcurl (once per process, thread-safe) and tells whether it is
// usable; the failure names the library, the loader's reason and the Debian
// package that provides it.
errors::Status Load();

// What a failed transfer's code (a CURLcode) means, in this program's words: the
// same on every libcurl release, where libcurl's own texts change between
// releases and speak to programmers. "" for a code rare enough that only
// libcurl's text can tell it.
std::string_view Meaning(int code);

// The same for a code of libcurl's URL parser (a CURLUcode): what is wrong
// with a URL, said of "it" ("its port is not ...").
std::string_view UrlMeaning(int code);

// The failure in this program's words; a rare code as "the HTTP transfer
// failed", its number and libcurl's text (the error buffer's, when given, else
// the code's).
std::string Describe(int code, std::string_view libraryText = {});

}  // namespace sdk::curl_loader
