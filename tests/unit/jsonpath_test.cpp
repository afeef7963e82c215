/*
 * Checks how Get and Set resolve paths such as a.b, list[0] and items[*].n in a JSON document.
 * Both sides are table-driven: a path goes in, and the outcome is compared with a value, a whole
 * document or one of the fixed errors. Get reads one shared constant document, while Set changes
 * its argument in place and so gets a fresh document for each case.
 */
#include "sdk/jsonpath/jsonpath.h"

#include <gtest/gtest.h>

namespace sdk::jsonpath {
namespace {

using Json = nlohmann::json;

// The null members matter: a.c must come back as a null value, not as a missing one, while the
// null n in nested is dropped from a collected list. The last two keys hold characters that also
// occur in indexes and brackets.
const Json kRoot = Json::parse(R"({
  "a": {"b": 1, "c": null},
  "list": [10, 20, 30],
  "items": [{"n": 1}, {"n": 2}],
  "nested": [[{"n": 1}], [{"n": 2}, {"n": null}]],
  "mixed": [{"n": 1}, 5],
  "s": "text",
  "-x": true,
  "a]b": 2
})");

TEST(JsonPathGet, AddressesValues) {
  struct Case {
    const char* path;
    Json expected;
  };
  // Empty tokens are skipped, and a wildcard on an object stays at that object, so a.*.b still
  // reads 1. Index texts are parsed as numbers: +2 and 02 both pick the third element, 30. A key
  // on a list collects from its elements and keeps the nesting, so nested.n gives [[1],[2]].
  const Case cases[] = {
      {"a.b", 1},
      {"a..b", 1},
      {".a.b", 1},
      {"a.b.", 1},
      {"a.*.b", 1},
      {"*", kRoot},
      {"", kRoot},
      {"a.c", nullptr},
      {"list[0]", 10},
      {"list.0", 10},
      {"list.+2", 30},
      {"list[02]", 30},
      {"list[*]", Json::array({10, 20, 30})},
      {"list.*", Json::array({10, 20, 30})},
      {"items.n", Json::array({1, 2})},
      {"items[*].n", Json::array({1, 2})},
      {"items[1].n", 2},
      {"nested.n", Json::array({Json::array({1}), Json::array({2})})},
      {"-x", true},
      {"a]b", 2},
      {"s", "text"},
  };
  for (const auto& c : cases) {
    const auto value = Get(kRoot, c.path);
    ASSERT_TRUE(value) << c.path << ": " << value.error().Text();
    EXPECT_EQ(*value, c.expected) << c.path;
  }
}

TEST(JsonPathGet, ReportsFixedErrors) {
  struct Case {
    const char* path;
    const errors::Error& expected;
  };
  // Negative indexes do not count from the end, so list[-1] is not found rather than 30. The
  // twenty-digit token exceeds 64 bits and is invalid, not missing. In mixed.n the element 5 is no
  // object, which fails the whole read instead of being skipped as a null is.
  const Case cases[] = {
      {"list[x]", InvalidPathErr()},
      {"1a", InvalidPathErr()},
      {"a b", InvalidPathErr()},
      {"a[]", InvalidPathErr()},
      {"a[1][2]", InvalidPathErr()},
      {"a[1", InvalidPathErr()},
      {"a[\n]", InvalidPathErr()},
      {"99999999999999999999", InvalidPathErr()},
      {"missing", PathNotFoundErr()},
      {"a.missing", PathNotFoundErr()},
      {"list[3]", PathNotFoundErr()},
      {"list[-1]", PathNotFoundErr()},
      {"list.-4", PathNotFoundErr()},
      {"items[0].m", PathNotFoundErr()},
      {"a.c.d", PathTypeNotMatchedErr()},
      {"s.x", PathTypeNotMatchedErr()},
      {"s[0]", PathTypeNotMatchedErr()},
      {"a[0]", PathTypeNotMatchedErr()},
      {"mixed.n", PathTypeNotMatchedErr()},
      {"nested.n.x", PathTypeNotMatchedErr()},
  };
  for (const auto& c : cases) {
    const auto value = Get(kRoot, c.path);
    ASSERT_FALSE(value) << c.path;
    EXPECT_TRUE(value.error().Is(c.expected)) << c.path << ": " << value.error().Text();
  }
  // The wording is pinned apart from the kinds, since Is above compares errors and not their
  // texts.
  EXPECT_EQ(InvalidPathErr().Text(), "invalid path");
  EXPECT_EQ(PathTypeNotMatchedErr().Text(), "path type not matched");
  EXPECT_EQ(PathNotFoundErr().Text(), "path not found");
  EXPECT_EQ(UnExpctedTypeErr().Text(), "unexpected type");
}

TEST(JsonPathSet, ChangesValuesInPlace) {
  struct Case {
    const char* path;
    const char* expectedAfter;
  };
  // A missing last key is created, in each element too when a wildcard precedes it, whereas an
  // index only replaces an element that exists.
  const Case cases[] = {
      {"new", R"({"a":{"b":1},"list":[1,2],"items":[{"n":1},{"n":2}],"new":"v"})"},
      {"a.b", R"({"a":{"b":"v"},"list":[1,2],"items":[{"n":1},{"n":2}]})"},
      {"a..c", R"({"a":{"b":1,"c":"v"},"list":[1,2],"items":[{"n":1},{"n":2}]})"},
      {"list[1]", R"({"a":{"b":1},"list":[1,"v"],"items":[{"n":1},{"n":2}]})"},
      {"list.0", R"({"a":{"b":1},"list":["v",2],"items":[{"n":1},{"n":2}]})"},
      {"items[*].n", R"({"a":{"b":1},"list":[1,2],"items":[{"n":"v"},{"n":"v"}]})"},
      {"items[*].m", R"({"a":{"b":1},"list":[1,2],"items":[{"m":"v","n":1},{"m":"v","n":2}]})"},
      {"items[0].n", R"({"a":{"b":1},"list":[1,2],"items":[{"n":"v"},{"n":2}]})"},
  };
  for (const auto& c : cases) {
    Json root = Json::parse(R"({"a":{"b":1},"list":[1,2],"items":[{"n":1},{"n":2}]})");
    const auto status = Set(root, c.path, "v");
    ASSERT_TRUE(status) << c.path << ": " << status.error().Text();
    EXPECT_EQ(root, Json::parse(c.expectedAfter)) << c.path;
  }
}

TEST(JsonPathSet, ReportsFixedErrorsAndCreatesNothing) {
  struct Case {
    const char* path;
    const errors::Error& expected;
  };
  // The empty path and the lone wildcard, which Get answers with the whole document, name nothing
  // that Set could replace. Missing parents are not created, and list[2] on two elements does not
  // append.
  const Case cases[] = {
      {"", InvalidPathErr()},
      {"*", InvalidPathErr()},
      {"..", InvalidPathErr()},
      {"x[y]", InvalidPathErr()},
      {"missing.b", PathNotFoundErr()},
      {"list[2]", PathNotFoundErr()},
      {"list[-1]", PathNotFoundErr()},
      {"list[-1].x", PathNotFoundErr()},
      {"list.x", PathTypeNotMatchedErr()},
      // A key on a list reaches into the elements only when more tokens follow.
      {"items.n", PathTypeNotMatchedErr()},
      {"items.*.n", PathTypeNotMatchedErr()},
      {"items.x.y", PathNotFoundErr()},
      {"list[*]", PathTypeNotMatchedErr()},
      {"a.b.c", PathTypeNotMatchedErr()},
      {"0", PathTypeNotMatchedErr()},
      {"list[*].x", PathTypeNotMatchedErr()},
  };
  for (const auto& c : cases) {
    // The untouched copy shows that a Set that fails leaves the document as it was.
    const Json original = Json::parse(R"({"a":{"b":1},"list":[1,2],"items":[{"n":1}]})");
    Json root = original;
    const auto status = Set(root, c.path, "v");
    ASSERT_FALSE(status) << c.path;
    EXPECT_TRUE(status.error().Is(c.expected)) << c.path << ": " << status.error().Text();
    EXPECT_EQ(root, original) << c.path;
  }
}

}  // namespace
}  // namespace sdk::jsonpath
