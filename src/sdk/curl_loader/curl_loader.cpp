#include "sdk/curl_loader/curl_loader.h"

#include <curl/curl.h>
#include <dlfcn.h>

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

}  // namespace

errors::Status Load() {
  const Loaded& loaded = Get();
  if (!loaded.ok) return errors::Fail(loaded.failure);
  return {};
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

}  // extern "C"
