// Errors: fixed errors recognised by identity, typed details, and context that keeps the
// error it wraps.
#include "sdk/errors/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sdk::errors::Error;

// Payload type for the typed lookup: As<Detail>() finds it by its type, not by the error's text.
struct Detail {
  int code = 0;
};

TEST(Errors, AWrappedErrorKeepsItsIdentityAndDetail) {
  const Error fixed = Error::New("path not found");
  const Error detailed = Error::WithDetail("refused", Detail{404});
  // Has the same text as fixed but comes from its own New call, so Is must tell the two apart by
  // identity.
  const Error other = Error::New("path not found");

  const Error once = Error::Wrap("Failed to get the value of 'a' - path not found", fixed);
  const Error twice = Error::Wrap("outer: " + once.Text(), once);
  EXPECT_EQ(twice.Text(), "outer: Failed to get the value of 'a' - path not found");
  EXPECT_TRUE(once.Is(fixed));
  EXPECT_TRUE(twice.Is(fixed));
  EXPECT_TRUE(twice.Is(once));
  EXPECT_FALSE(twice.Is(other));
  EXPECT_FALSE(fixed.Is(once));  // the cause does not know the context added to it
  EXPECT_EQ(twice.As<Detail>(), nullptr);

  const Error wrapped = Error::Wrap("context: refused", detailed);
  ASSERT_NE(wrapped.As<Detail>(), nullptr);
  EXPECT_EQ(wrapped.As<Detail>()->code, 404);
  // Compares addresses: the wrapper hands out the Detail held by the error it wraps, not a copy.
  EXPECT_EQ(wrapped.As<Detail>(), detailed.As<Detail>());
}

TEST(Errors, TryReturnsTheErrorItself) {
  const Error fixed = Error::New("fixed");
  const auto fails = [&]() -> sdk::errors::Status { return sdk::errors::Fail(fixed); };
  const auto passes = [&]() -> sdk::errors::Result<int> {
    // Leaves the lambda with the error from fails(), carried over from a Status into a
    // Result<int>, so the return below is not reached.
    NB_TRY(fails());
    return 1;
  };
  const auto result = passes();
  // Stops the test if passes() gave a value, so error() is not read from a success.
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(fixed));
}

}  // namespace
