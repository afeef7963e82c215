#include "sdk/format/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sdk::format {
namespace {

TEST(Sprintf, VerbsFlagsWidthAndPrecision) {
  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {Sprintf("%s and %d", "abc", 42), "abc and 42"},
      {Sprintf("%v %v %v %v", 7, "x", true, 2.5), "7 x true 2.5"},
      {Sprintf("%5d|%-5d|%05d|%+d|% d", 42, 42, -42, 42, 42), "   42|42   |-0042|+42| 42"},
      {Sprintf("%x %X %#x %o %#o %b", 255, 255, 255, 8, 8, 5), "ff FF 0xff 10 010 101"},
      {Sprintf("%x", -255), "-ff"},
      {Sprintf("%.3d|%.0d|", 7, 0), "007||"},
      {Sprintf("%f %.2f %8.3f %-8.1f|", 3.14159, 2.005, 1.5, 1.5), "3.141590 2.00    1.500 1.5     |"},
      {Sprintf("%08.2f %+.1f %e %E", -3.14159, 2.0, 123456.0, 0.000123), "-0003.14 +2.0 1.234560e+05 1.230000E-04"},
      {Sprintf("%v %v %v %v", 1e6, 123456.0, 0.0001, 0.00001), "1e+06 123456 0.0001 1e-05"},
      {Sprintf("%g %.3g %G", 100000.0, 3.14159, 1e-7), "100000 3.14 1E-07"},
      {Sprintf("%v %v %v %5.1f", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
               std::nan(""), std::nan("")),
       "+Inf -Inf NaN   NaN"},
      {Sprintf("%q", "a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\x01\""},
      {Sprintf("%q %#q", "日本", "back"), "\"日本\" `back`"},
      {Sprintf("%q %c %U", 'A', 0x65E5, 0x41), "'A' 日 U+0041"},
      {Sprintf("%x % X %#x", "hi", "hi", "hi"), "6869 68 69 0x6869"},
      {Sprintf("%t %v", false, true), "false true"},
      {Sprintf("%6s|%-6s|%.2s|%5.1s|", "ab", "ab", "abcdef", "日本"), "    ab|ab    |ab|    日|"},
      {Sprintf("%3s|", "日本語"), "日本語|"},
      {Sprintf("%4s|", "é"), "   é|"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%*d|%-*d|%.*f", 4, 7, 3, 7, 1, 2.25), "   7|7  |2.2"},
      {Sprintf("%*d", -4, 7), "7   "},
      {Sprintf("%d", std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Sprintf("%d", std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Sprintf, LongConversionsAreWrittenWhole) {
  // A fixed buffer once cut these short and returned unspecified bytes.
  const double largest = std::numeric_limits<double>::max();
  const std::string fixed = Sprintf("%.400f", largest);
  ASSERT_EQ(fixed.size(), 309u + 1 + 400);
  EXPECT_TRUE(
      fixed.starts_with("179769313486231570814527423731704356798070567525844996598917476803157260780028538760589"))
      << fixed;
  EXPECT_EQ(fixed.substr(309), "." + std::string(400, '0'));
  EXPECT_EQ(Sprintf("%.400f", -1e300).size(), 1u + 301 + 1 + 400);
  EXPECT_EQ(Sprintf("%.1000f", 1.0), "1." + std::string(400, '0'));  // precision is capped at 400
  const std::string tiny = Sprintf("%.400e", std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.size(), 2u + 400 + 5) << tiny;
  EXPECT_TRUE(tiny.starts_with("4.94065645841246544") && tiny.ends_with("e-324")) << tiny;
}

TEST(Sprintf, ArgumentMistakesAreWrittenIntoTheText) {
  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {Sprintf("%d"), "%!d(MISSING)"},
      {Sprintf("%s %s", "a"), "a %!s(MISSING)"},
      {Sprintf("hi", 1, "x"), "hi%!(EXTRA int=1, string=x)"},
      {Sprintf("%d", "x"), "%!d(string=x)"},
      {Sprintf("%s", 5), "%!s(int=5)"},
      {Sprintf("%d", 1.5), "%!d(float64=1.5)"},
      {Sprintf("%t", "yes"), "%!t(string=yes)"},
      {Sprintf("%s", true), "%!s(bool=true)"},
      {Sprintf("%z", 3u), "%!z(uint=3)"},
      {Sprintf("%é", 3), "%!é(int=3)"},
      {Sprintf("50%"), "50%!(NOVERB)"},
      {Sprintf("50%-5"), "50%!(NOVERB)"},
      {Sprintf("%*d", "w", 5), "%!(BADWIDTH)5"},
      {Sprintf("%.*d", -1, 5), "%!(BADPREC)5"},
      {Sprintf("%99999999999d", 5), "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Sprintf, TextWithoutVerbsIsUnchangedAndNoArgumentIsRead) {
  EXPECT_EQ(Sprintf(""), "");
  EXPECT_EQ(Sprintf("plain text"), "plain text");
  EXPECT_EQ(Sprintf("%s", std::string("50% off")), "50% off");
  EXPECT_EQ(Sprintf("%s", std::string_view("view")), "view");
}

}  // namespace
}  // namespace sdk::format
