// The shared text primitives: boolean spellings and ASCII case folding.
#include "sdk/text/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(Text, BooleanSpellings) {
  const struct {
    std::string_view text;
    std::optional<bool> value;
  } cases[] = {
      {"1", true},
      {"t", true},
      {"T", true},
      {"TRUE", true},
      {"true", true},
      {"True", true},
      {"0", false},
      {"f", false},
      {"F", false},
      {"FALSE", false},
      {"false", false},
      {"False", false},
      {"", std::nullopt},
      {"yes", std::nullopt},
      {"tRUE", std::nullopt},
      {" true", std::nullopt},
      {"2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sdk::text::ParseBool(c.text), c.value) << c.text;
}

TEST(Text, CaseFoldingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(sdk::text::ToLower("AbZ-az@[`\xC3\x89\xC9"), "abz-az@[`\xC3\x89\xC9");
  EXPECT_TRUE(sdk::text::EqualFold("Set-Cookie", "set-cOOKIE"));
  EXPECT_FALSE(sdk::text::EqualFold("Cookie", "Cookies"));
  EXPECT_FALSE(sdk::text::EqualFold("\xC3\x89", "\xC3\xA9"));  // É and é: not ASCII
  EXPECT_TRUE(sdk::text::StartsWithFold("<!DOCTYPE html>", "<!doctype"));
  EXPECT_FALSE(sdk::text::StartsWithFold("<!DOC", "<!doctype"));
  EXPECT_TRUE(sdk::text::ContainsFold("a Faultcode here", "faultCode"));
  EXPECT_FALSE(sdk::text::ContainsFold("fault code", "faultcode"));
  EXPECT_TRUE(sdk::text::ContainsFold("anything", ""));
}

}  // namespace
