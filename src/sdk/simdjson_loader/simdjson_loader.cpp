#include "sdk/simdjson_loader/simdjson_loader.h"

#include <dlfcn.h>

#include <cmath>
#include <mutex>
#include <string>
#include <string_view>

// Two C++ runtimes in one process. The executables link the C++ runtime
// statically (it starts faster), while libsimdjson is built against the shared
// one, libstdc++.so.6, which dlopen() brings in with it. Each runtime then has
// its own operator new and delete, exception machinery (type_info, unwinding
// state), iostreams, locales and once-flags. That is safe as long as nothing
// that belongs to one runtime is handled by the other:
// - no exception may leave the library: the functions called here are
//   noexcept and report failures as error codes;
// - memory is freed by the side that allocated it: the parser's buffers are
//   allocated and released by inline code compiled here, and the kernels'
//   objects that the library creates are destroyed through their virtual
//   destructors, which run the library's own operator delete;
// - no standard-library object (std::string, containers, streams,
//   std::function) is passed across, only plain data: pointers to the
//   library's objects, error codes, characters, doubles and C strings;
// - no RTTI across the boundary (no dynamic_cast or typeid on the library's
//   objects).
// A newer simdjson may move any of this, so the header the build compiles
// against must be the version the loader was written for (checked below).

namespace sdk::simdjson_loader {
namespace {

// The version this loader was written for: the mangled names below, the
// layout of simdjson::implementation (Unavailable derives from it) and the
// library's file name all belong to it.
constexpr int kMajor = 3;
constexpr int kMinor = 0;
constexpr std::string_view kFileName = "libsimdjson.so.14";

static_assert(simdjson::SIMDJSON_VERSION_MAJOR == kMajor && simdjson::SIMDJSON_VERSION_MINOR == kMinor,
              "simdjson.h is not simdjson 3.0: check the symbols and the file name the loader uses, then update "
              "kMajor, kMinor and kFileName");
static_assert(std::string_view(NB_SIMDJSON_SONAME) == kFileName,
              "the libsimdjson found by the build is not the one simdjson_loader.cpp was written for");

using ActiveImplementation = simdjson::internal::atomic_ptr<const simdjson::implementation>& (*)();
using FromChars = double (*)(const char*) noexcept;
using FromCharsUntil = double (*)(const char*, const char*) noexcept;

// Stands in for the real kernels when the library is missing: every document
// is refused with an error instead of being read through a null pointer.
class Unavailable final : public simdjson::implementation {
 public:
  Unavailable() : implementation("unavailable", "libsimdjson could not be loaded", 0) {}

  simdjson::error_code create_dom_parser_implementation(
      size_t, size_t, std::unique_ptr<simdjson::internal::dom_parser_implementation>&) const noexcept override {
    return simdjson::UNSUPPORTED_ARCHITECTURE;
  }
  simdjson::error_code minify(const uint8_t*, size_t, uint8_t*, size_t&) const noexcept override {
    return simdjson::UNSUPPORTED_ARCHITECTURE;
  }
  bool validate_utf8(const char*, size_t) const noexcept override { return false; }
};

struct Loaded {
  ActiveImplementation active = nullptr;
  FromChars fromChars = nullptr;
  FromCharsUntil fromCharsUntil = nullptr;
  const simdjson::internal::error_code_info* errors = nullptr;
  std::string failure;  // why the library is unusable, when active is null
};

std::string Failure(std::string_view reason) {
  return std::string(kFileName) + " could not be loaded (" + std::string(reason) +
         "). It comes with the Debian package " NB_SIMDJSON_PACKAGE ": sudo apt install " NB_SIMDJSON_PACKAGE;
}

Loaded Open() {
  Loaded loaded;
  // The library stays loaded until the process ends: parsers hold its kernels.
  // Bound lazily, as a program linked against it would be: what it and the C++
  // runtime it brings refer to is resolved when first used, not all at once.
  void* library = dlopen(NB_SIMDJSON_SONAME, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    loaded.failure = Failure(reason != nullptr ? reason : "unknown error");
    return loaded;
  }
  // dlsym on the library's own handle finds its definitions, never the ones below.
  void* active = dlsym(library, "_ZN8simdjson25get_active_implementationEv");
  void* fromChars = dlsym(library, "_ZN8simdjson8internal10from_charsEPKc");
  void* fromCharsUntil = dlsym(library, "_ZN8simdjson8internal10from_charsEPKcS2_");
  void* errors = dlsym(library, "_ZN8simdjson8internal11error_codesE");
  if (active == nullptr || fromChars == nullptr || fromCharsUntil == nullptr || errors == nullptr) {
    loaded.failure = Failure("it is not simdjson 3.0");
    return loaded;
  }
  loaded.active = reinterpret_cast<ActiveImplementation>(active);
  loaded.fromChars = reinterpret_cast<FromChars>(fromChars);
  loaded.fromCharsUntil = reinterpret_cast<FromCharsUntil>(fromCharsUntil);
  loaded.errors = static_cast<const simdjson::internal::error_code_info*>(errors);
  return loaded;
}

const Loaded& Get() {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = Open(); });
  return loaded;
}

}  // namespace

std::string_view LibraryFileName() { return kFileName; }

errors::Status Load() {
  const Loaded& loaded = Get();
  if (loaded.active == nullptr) return errors::Fail(loaded.failure);
  return {};
}

std::string_view ErrorMessage(simdjson::error_code code) {
  const Loaded& loaded = Get();
  if (loaded.active == nullptr) return loaded.failure;
  if (code < 0 || code >= simdjson::NUM_ERROR_CODES) code = simdjson::UNEXPECTED_ERROR;
  return loaded.errors[code].message;
}

}  // namespace sdk::simdjson_loader

namespace simdjson {

internal::atomic_ptr<const implementation>& get_active_implementation() {
  const auto& loaded = sdk::simdjson_loader::Get();
  if (loaded.active != nullptr) return loaded.active();
  static const sdk::simdjson_loader::Unavailable unavailable;
  static internal::atomic_ptr<const implementation> none{&unavailable};
  return none;
}

namespace internal {

// The slow path of number parsing, for the rare numbers the inline code cannot
// read exactly. Numbers are read only from a document that the library's
// kernels have indexed, so the library is loaded by then.
double from_chars(const char* first) noexcept {
  const auto& loaded = sdk::simdjson_loader::Get();
  return loaded.fromChars != nullptr ? loaded.fromChars(first) : std::nan("");
}

double from_chars(const char* first, const char* end) noexcept {
  const auto& loaded = sdk::simdjson_loader::Get();
  return loaded.fromCharsUntil != nullptr ? loaded.fromCharsUntil(first, end) : std::nan("");
}

// The characters that end a number or a literal: JSON's whitespace and
// structural characters.
constexpr bool endsAtom(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' ||
         c == '}';
}

#define NB_CLASS4(f, n) f(n), f(n + 1), f(n + 2), f(n + 3)
#define NB_CLASS16(f, n) NB_CLASS4(f, n), NB_CLASS4(f, n + 4), NB_CLASS4(f, n + 8), NB_CLASS4(f, n + 12)
#define NB_CLASS64(f, n) NB_CLASS16(f, n), NB_CLASS16(f, n + 16), NB_CLASS16(f, n + 32), NB_CLASS16(f, n + 48)
#define NB_CLASS256(f) NB_CLASS64(f, 0), NB_CLASS64(f, 64), NB_CLASS64(f, 128), NB_CLASS64(f, 192)
#define NB_ENDS(c) endsAtom(c)
#define NB_DOES_NOT_END(c) !endsAtom(c)

const bool structural_or_whitespace[256] = {NB_CLASS256(NB_ENDS)};
const bool structural_or_whitespace_negated[256] = {NB_CLASS256(NB_DOES_NOT_END)};

#undef NB_DOES_NOT_END
#undef NB_ENDS
#undef NB_CLASS256
#undef NB_CLASS64
#undef NB_CLASS16
#undef NB_CLASS4

}  // namespace internal
}  // namespace simdjson
