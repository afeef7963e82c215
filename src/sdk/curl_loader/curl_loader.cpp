#include "sdk/curl_loader/curl_loader.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string>

namespace sdk::curl_loader {
namespace {

// A function pointer of no particular type: curl_easy_setopt receives
// callbacks of many signatures and passes them on unchanged.
using AnyFunction = void (*)();

// The real libcurl functions, resolved from the loaded library.
struct Api {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_duphandle) easy_duphandle = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_easy_escape) easy_escape = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_strerror) url_strerror = nullptr;
  decltype(&::curl_getdate) getdate = nullptr;
};

struct Loaded {
  Api api;
  bool ok = false;
  std::string failure;  // why libcurl is unusable, when !ok
};

// libcurl's file name: its ABI has kept the major version 4 since 2006.
constexpr const char* kFileName = "libcurl.so.4";

std::string Failure(const std::string& reason) {
  return std::string(kFileName) + " could not be loaded (" + reason +
         "). It comes with the Debian package libcurl4: sudo apt install libcurl4";
}

template <class Function>
bool Resolve(void* library, const char* name, Function& target, std::string& failure) {
  // dlsym on the library's own handle finds libcurl's definition, never the
  // forwarding one below, whatever this executable exports.
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    if (failure.empty()) failure = std::string("it has no ") + name + ", it is older than this program needs";
    return false;
  }
  target = reinterpret_cast<Function>(symbol);
  return true;
}

Loaded Open() {
  Loaded loaded;
  // The library stays loaded until the process ends: handles and callbacks
  // may live as long as the process.
  // Bound lazily, as a program linked against it would be: the library and
  // the many it needs in turn are not all resolved before the first request.
  void* library = dlopen(kFileName, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    loaded.failure = Failure(reason != nullptr ? reason : "unknown error");
    return loaded;
  }
  Api& api = loaded.api;
  std::string missing;
  bool ok = true;
  ok &= Resolve(library, "curl_global_init", api.global_init, missing);
  ok &= Resolve(library, "curl_easy_init", api.easy_init, missing);
  ok &= Resolve(library, "curl_easy_setopt", api.easy_setopt, missing);
  ok &= Resolve(library, "curl_easy_perform", api.easy_perform, missing);
  ok &= Resolve(library, "curl_easy_getinfo", api.easy_getinfo, missing);
  ok &= Resolve(library, "curl_easy_cleanup", api.easy_cleanup, missing);
  ok &= Resolve(library, "curl_easy_reset", api.easy_reset, missing);
  ok &= Resolve(library, "curl_easy_duphandle", api.easy_duphandle, missing);
  ok &= Resolve(library, "curl_easy_strerror", api.easy_strerror, missing);
  ok &= Resolve(library, "curl_easy_escape", api.easy_escape, missing);
  ok &= Resolve(library, "curl_free", api.free, missing);
  ok &= Resolve(library, "curl_slist_append", api.slist_append, missing);
  ok &= Resolve(library, "curl_slist_free_all", api.slist_free_all, missing);
  ok &= Resolve(library, "curl_url", api.url, missing);
  ok &= Resolve(library, "curl_url_set", api.url_set, missing);
  ok &= Resolve(library, "curl_url_cleanup", api.url_cleanup, missing);
  ok &= Resolve(library, "curl_url_strerror", api.url_strerror, missing);
  ok &= Resolve(library, "curl_getdate", api.getdate, missing);
  if (!ok) {
    // A libcurl too old for this program: nothing of it is used.
    loaded.failure = Failure(missing);
    loaded.api = Api{};
    return loaded;
  }
  loaded.ok = true;
  return loaded;
}

const Loaded& Get() {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = Open(); });
  return loaded;
}

// The real functions, or nullptr when libcurl is not available.
const Api* Real() {
  const Loaded& loaded = Get();
  return loaded.ok ? &loaded.api : nullptr;
}

// libcurl 8.6 and later name it CURLE_TOO_LARGE (a header line or a whole head
// over libcurl's limits, among others); older headers lack the name.
constexpr int kTooLarge = 100;
#if LIBCURL_VERSION_NUM >= 0x080600
static_assert(CURLE_TOO_LARGE == kTooLarge);
#endif

struct Words {
  int code;
  std::string_view words;
};

// The failures a user meets, each told the same way on every libcurl.
constexpr Words kMeanings[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, "only http:// and https:// URLs can be used"},
    {CURLE_URL_MALFORMAT, "the URL is not valid"},
    {CURLE_COULDNT_RESOLVE_PROXY, "the proxy's host name could not be found"},
    {CURLE_COULDNT_RESOLVE_HOST, "the host name could not be found"},
    {CURLE_COULDNT_CONNECT, "cannot connect: nothing accepts connections at that address and port"},
    {CURLE_WEIRD_SERVER_REPLY, "the answer is not HTTP"},
    {CURLE_PARTIAL_FILE, "the connection was cut short before the whole answer came"},
    {CURLE_OUT_OF_MEMORY, "out of memory"},
    {CURLE_OPERATION_TIMEDOUT, "the request timed out"},
    {CURLE_SSL_CONNECT_ERROR, "the TLS handshake failed (does the server speak HTTPS at that port?)"},
    {CURLE_TOO_MANY_REDIRECTS, "the answer redirected too many times"},
    {CURLE_GOT_NOTHING, "the server closed the connection without answering"},
    {CURLE_SEND_ERROR, "the connection broke while the request was sent"},
    {CURLE_RECV_ERROR, "the connection broke while the answer came"},
    {CURLE_PEER_FAILED_VERIFICATION,
     "the server's certificate was refused: it is not signed by a trusted authority, has expired or names another "
     "host (CURL_CA_BUNDLE or SSL_CERT_FILE name the file of trusted certificates)"},
    {CURLE_BAD_CONTENT_ENCODING, "the answer's compressed data is broken"},
    {CURLE_SSL_CACERT_BADFILE,
     "the file of trusted certificates could not be read (CURL_CA_BUNDLE or SSL_CERT_FILE name it when set)"},
    {CURLE_PROXY, "the proxy would not pass the request on"},
    {kTooLarge, "the answer or its headers are too large to be read"},
};

// What is wrong with a URL, said of "it".
constexpr Words kUrlMeanings[] = {
    {CURLUE_MALFORMED_INPUT, "it does not have the form https://host[:port]/path"},
    {CURLUE_NO_SCHEME, "it does not have the form https://host[:port]/path"},
    {CURLUE_BAD_PORT_NUMBER, "its port is not a number from 0 to 65535"},
    {CURLUE_UNSUPPORTED_SCHEME, "only http:// and https:// URLs can be used"},
    {CURLUE_BAD_SCHEME, "its scheme is not valid"},
    {CURLUE_BAD_SLASHES, "its scheme is not followed by two slashes"},
    {CURLUE_NO_HOST, "it names no host"},
    {CURLUE_BAD_HOSTNAME, "its host name is not valid"},
    {CURLUE_BAD_IPV6, "its IPv6 address is not valid"},
    {CURLUE_BAD_LOGIN, "its user name or password is not valid"},
    {CURLUE_BAD_USER, "its user name or password is not valid"},
    {CURLUE_BAD_PASSWORD, "its user name or password is not valid"},
    {CURLUE_BAD_PATH, "it holds characters a URL cannot hold"},
    {CURLUE_BAD_QUERY, "it holds characters a URL cannot hold"},
    {CURLUE_BAD_FRAGMENT, "it holds characters a URL cannot hold"},
    {CURLUE_LACKS_IDN, "its host name is an international one, which this libcurl cannot convert"},
};

template <std::size_t N>
std::string_view lookUp(const Words (&table)[N], int code) {
  const auto* found = std::ranges::find(table, code, &Words::code);
  return found != std::end(table) ? found->words : std::string_view{};
}

}  // namespace

errors::Status Load() {
  const Loaded& loaded = Get();
  if (!loaded.ok) return errors::Fail(loaded.failure);
  return {};
}

std::string_view Meaning(int code) { return lookUp(kMeanings, code); }

std::string_view UrlMeaning(int code) { return lookUp(kUrlMeanings, code); }

std::string Describe(int code, std::string_view libraryText) {
  if (const std::string_view words = Meaning(code); !words.empty()) return std::string(words);
  const std::string detail =
      libraryText.empty() ? std::string(curl_easy_strerror(static_cast<CURLcode>(code))) : std::string(libraryText);
  return "the HTTP transfer failed (libcurl error " + std::to_string(code) + ": " + detail + ")";
}

}  // namespace sdk::curl_loader

using sdk::curl_loader::AnyFunction;
using sdk::curl_loader::Real;

// The libcurl entry points. Each forwards to the real function; without
// libcurl it fails as libcurl itself reports the failure.
extern "C" {

CURLcode curl_global_init(long flags) {
  const auto* api = Real();
  return api != nullptr ? api->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  const auto* api = Real();
  return api != nullptr ? api->easy_init() : nullptr;
}

// The variadic option argument is read by the option's type, as libcurl does
// internally: the option number's ten-thousands tell a long, an object
// pointer (strings, lists, user data), a function pointer, a curl_off_t or a
// blob pointer.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  const auto* api = Real();
  if (api == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode code = CURLE_UNKNOWN_OPTION;
  switch (option / 10000) {
    case CURLOPTTYPE_LONG / 10000:
      code = api->easy_setopt(curl, option, va_arg(args, long));
      break;
    case CURLOPTTYPE_OBJECTPOINT / 10000:
      code = api->easy_setopt(curl, option, va_arg(args, void*));
      break;
    case CURLOPTTYPE_FUNCTIONPOINT / 10000:
      code = api->easy_setopt(curl, option, va_arg(args, AnyFunction));
      break;
    case CURLOPTTYPE_OFF_T / 10000:
      code = api->easy_setopt(curl, option, va_arg(args, curl_off_t));
      break;
    case CURLOPTTYPE_BLOB / 10000:
      code = api->easy_setopt(curl, option, va_arg(args, curl_blob*));
      break;
    default:
      break;
  }
  va_end(args);
  return code;
}

CURLcode curl_easy_perform(CURL* curl) {
  const auto* api = Real();
  return api != nullptr ? api->easy_perform(curl) : CURLE_FAILED_INIT;
}

// Every piece of information is written through one pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  const auto* api = Real();
  if (api == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  void* target = va_arg(args, void*);
  va_end(args);
  return api->easy_getinfo(curl, info, target);
}

void curl_easy_cleanup(CURL* curl) {
  if (const auto* api = Real()) api->easy_cleanup(curl);
}

void curl_easy_reset(CURL* curl) {
  if (const auto* api = Real()) api->easy_reset(curl);
}

CURL* curl_easy_duphandle(CURL* curl) {
  const auto* api = Real();
  return api != nullptr ? api->easy_duphandle(curl) : nullptr;
}

// Without libcurl every error code came from the functions above, so the
// reason is always the loading failure.
const char* curl_easy_strerror(CURLcode code) {
  const auto& loaded = sdk::curl_loader::Get();
  return loaded.ok ? loaded.api.easy_strerror(code) : loaded.failure.c_str();
}

char* curl_easy_escape(CURL* curl, const char* text, int length) {
  const auto* api = Real();
  return api != nullptr ? api->easy_escape(curl, text, length) : nullptr;
}

void curl_free(void* pointer) {
  if (const auto* api = Real()) api->free(pointer);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const auto* api = Real();
  return api != nullptr ? api->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (const auto* api = Real()) api->slist_free_all(list);
}

CURLU* curl_url() {
  const auto* api = Real();
  return api != nullptr ? api->url() : nullptr;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
  const auto* api = Real();
  return api != nullptr ? api->url_set(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

void curl_url_cleanup(CURLU* url) {
  if (const auto* api = Real()) api->url_cleanup(url);
}

const char* curl_url_strerror(CURLUcode code) {
  const auto& loaded = sdk::curl_loader::Get();
  return loaded.ok ? loaded.api.url_strerror(code) : loaded.failure.c_str();
}

time_t curl_getdate(const char* text, const time_t* unused) {
  const auto* api = Real();
  return api != nullptr ? api->getdate(text, unused) : -1;
}

}  // extern "C"
