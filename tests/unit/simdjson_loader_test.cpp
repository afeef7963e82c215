#include "sdk/simdjson_loader/simdjson_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace sdk::simdjson_loader {
namespace {

// The library's own definitions, looked up in it directly.
void* LibrarySymbol(const char* name) {
  void* library = dlopen("libsimdjson.so.14", RTLD_NOW | RTLD_LOCAL);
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
  auto real = reinterpret_cast<Active>(LibrarySymbol("_ZN8simdjson25get_active_implementationEv"));
  ASSERT_NE(real, nullptr);
  const simdjson::implementation* ours = simdjson::get_active_implementation();
  EXPECT_EQ(ours, static_cast<const simdjson::implementation*>(real()));
  EXPECT_NE(ours->name(), "unavailable");

  const auto* codes =
      static_cast<const simdjson::internal::error_code_info*>(LibrarySymbol("_ZN8simdjson8internal11error_codesE"));
  ASSERT_NE(codes, nullptr);
  for (int code = 0; code < simdjson::NUM_ERROR_CODES; ++code) {
    EXPECT_EQ(ErrorMessage(static_cast<simdjson::error_code>(code)), codes[code].message);
  }
  EXPECT_EQ(ErrorMessage(simdjson::NUM_ERROR_CODES), codes[simdjson::UNEXPECTED_ERROR].message);

  EXPECT_EQ(simdjson::internal::from_chars("1.5"), 1.5);
  const char* digits = "2.50000000000000000000000000001e-3,";
  EXPECT_EQ(simdjson::internal::from_chars(digits, digits + 34), 2.5e-3);

  simdjson::ondemand::parser parser;
  simdjson::padded_string json(std::string(R"({"a":[1,true,"x"]})"));
  simdjson::ondemand::document doc;
  ASSERT_TRUE(parser.iterate(json).get(doc) == simdjson::SUCCESS);
  int64_t first = 0;
  EXPECT_TRUE(doc["a"].at(0).get_int64().get(first) == simdjson::SUCCESS);
  EXPECT_EQ(first, 1);
}

}  // namespace
}  // namespace sdk::simdjson_loader
