/*
 * Checks a loader that binds simdjson at run time, by setting what callers reach through the
 * simdjson headers against symbols looked up in the shared library itself. The first two tests
 * need the library to be installed and compare tables, the active implementation, error messages
 * and parsing. The last one puts a broken file of the same name on the search path and runs the
 * failure path in a child process.
 */
#include "sdk/simdjson_loader/simdjson_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/datatypes/json_decode.h"
#include "api/datatypes/records.h"
#include "sdk_test_support.h"

namespace sdk::simdjson_loader {
namespace {

// The library's own definitions, looked up in it directly.
void* LibrarySymbol(const char* name) {
  // The handle is never closed, so addresses taken from it stay valid while the tests compare
  // against them.
  void* library = dlopen(std::string(LibraryFileName()).c_str(), RTLD_NOW | RTLD_LOCAL);
  return library == nullptr ? nullptr : dlsym(library, name);
}

TEST(SimdjsonLoader, CharacterTablesAreTheLibrarys) {
  const auto* structural = static_cast<const bool*>(LibrarySymbol("_ZN8simdjson8internal24structural_or_whitespaceE"));
  const auto* negated =
      static_cast<const bool*>(LibrarySymbol("_ZN8simdjson8internal32structural_or_whitespace_negatedE"));
  ASSERT_NE(structural, nullptr);
  ASSERT_NE(negated, nullptr);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(simdjson::internal::structural_or_whitespace[c], structural[c]) << c;
    EXPECT_EQ(simdjson::internal::structural_or_whitespace_negated[c], negated[c]) << c;
  }
}

TEST(SimdjsonLoader, ForwardsToTheLibrary) {
  using Active = simdjson::internal::atomic_ptr<const simdjson::implementation>& (*)();
  // dlsym gives an untyped address, so the alias must match the real signature, including the
  // returned reference.
  auto real = reinterpret_cast<Active>(LibrarySymbol("_ZN8simdjson25get_active_implementationEv"));
  ASSERT_NE(real, nullptr);
  const simdjson::implementation* ours = simdjson::get_active_implementation();
  // Equal addresses mean both paths reach the same implementation object, not merely an equal one.
  EXPECT_EQ(ours, static_cast<const simdjson::implementation*>(real()));
  EXPECT_NE(ours->name(), "unavailable");

  const auto* codes =
      static_cast<const simdjson::internal::error_code_info*>(LibrarySymbol("_ZN8simdjson8internal11error_codesE"));
  ASSERT_NE(codes, nullptr);
  for (int code = 0; code < simdjson::NUM_ERROR_CODES; ++code) {
    EXPECT_EQ(ErrorMessage(static_cast<simdjson::error_code>(code)), codes[code].message);
  }
  // One past the last code has no table entry, so it must get the message of UNEXPECTED_ERROR
  // rather than read beyond the table.
  EXPECT_EQ(ErrorMessage(simdjson::NUM_ERROR_CODES), codes[simdjson::UNEXPECTED_ERROR].message);

  EXPECT_EQ(simdjson::internal::from_chars("1.5"), 1.5);
  const char* digits = "2.50000000000000000000000000001e-3,";
  // The final digit lies far below a double's precision, so the result rounds to exactly 2.5e-3.
  EXPECT_EQ(simdjson::internal::from_chars(digits, digits + 34), 2.5e-3);

  simdjson::ondemand::parser parser;
  simdjson::padded_string json(std::string(R"({"a":[1,true,"x"]})"));
  simdjson::ondemand::document doc;
  ASSERT_TRUE(parser.iterate(json).get(doc) == simdjson::SUCCESS);
  int64_t first = 0;
  EXPECT_TRUE(doc["a"].at(0).get_int64().get(first) == simdjson::SUCCESS);
  EXPECT_EQ(first, 1);
}

// Without a usable library nothing is decoded and every failure says which
// file is missing, why, and which package provides it. The check runs in a
// fresh process (a library is loaded once per process) that finds a broken
// library of that name first on its path.
TEST(SimdjsonLoaderDeathTest, FailsCleanlyWithoutTheLibrary) {
  // This style re-executes the test binary; a plain fork could inherit a library that an earlier
  // test had loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto folder = std::filesystem::path(::testing::TempDir()) / "nb_simdjson_loader_broken";
  std::filesystem::create_directories(folder);
  // These 13 bytes are less than an ELF header, hence "file too short" in the expected message.
  std::ofstream(folder / std::string(LibraryFileName())) << "not a library";
  testing::ScopedEnv env;
  // The dynamic linker reads this variable at process start, so it must be set before the child is
  // launched.
  env.Set("LD_LIBRARY_PATH", folder.string());

  EXPECT_EXIT(
      {
        api::datatypes::Virtual_Guest guest;
        const auto decoded = api::datatypes::json::Unmarshal(R"({"id": 1})", guest);
        const bool clean =
            !Load() && !decoded && !guest.Id && simdjson::get_active_implementation()->name() == "unavailable";
        std::fprintf(stderr, "%s\n%s\n%s\n", Load().error().Text().c_str(), decoded.error().Text().c_str(),
                     std::string(ErrorMessage(simdjson::TAPE_ERROR)).c_str());
        std::exit(clean ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^(libsimdjson\\.so\\.[0-9]+ could not be loaded \\(.*libsimdjson\\.so\\.[0-9]+: file too short\\)\\. It comes "
      "with the Debian package libsimdjson[0-9]+: sudo apt install libsimdjson[0-9]+\n){3}$");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sdk::simdjson_loader
