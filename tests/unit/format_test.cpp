/*
 * Compares the text Sprintf produces, and the characters the UTF-8 helpers read and write, with
 * exact expected values. Tables hold most inputs, and a loop checks the rows without stopping at
 * the first mismatch. The Sprintf tests move from correct formats to very long numbers, then to
 * wrong arguments and text without verbs. The UTF-8 tests decode first and then encode, with
 * U+FFFD standing in for bad input in both directions. The tests share no state, so their order
 * does not matter.
 */
#include "sdk/format/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sdk/format/utf8.h"

namespace sdk::format {
namespace {

TEST(Sprintf, VerbsFlagsWidthAndPrecision) {
  struct Case {
    std::string got;
    std::string want;
  };
  // The sign counts towards the width and zeros follow it, so %05d of -42 gives -0042. Width and
  // precision on text count characters, not bytes: "é" in %4s gets three spaces. A negative width
  // passed through * means left alignment, so -4 pads 7 on the right. 2.005 prints as 2.00 because
  // the nearest double lies just below it, and 2.25, an exact tie, rounds to the even digit, 2.2.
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
  // 309 digits before the point, the point itself and 400 after it. ASSERT is needed because
  // substr(309) below throws if the text is shorter than that.
  ASSERT_EQ(fixed.size(), 309u + 1 + 400);
  EXPECT_TRUE(
      fixed.starts_with("179769313486231570814527423731704356798070567525844996598917476803157260780028538760589"))
      << fixed;
  // The largest double is a whole number, so each digit after the point is zero.
  EXPECT_EQ(fixed.substr(309), "." + std::string(400, '0'));
  // One for the minus sign, 301 integer digits, the point and 400 decimals.
  EXPECT_EQ(Sprintf("%.400f", -1e300).size(), 1u + 301 + 1 + 400);
  EXPECT_EQ(Sprintf("%.1000f", 1.0), "1." + std::string(400, '0'));  // precision is capped at 400
  const std::string tiny = Sprintf("%.400e", std::numeric_limits<double>::denorm_min());
  // "4." takes two characters, then come 400 digits and the five of "e-324".
  EXPECT_EQ(tiny.size(), 2u + 400 + 5) << tiny;
  EXPECT_TRUE(tiny.starts_with("4.94065645841246544") && tiny.ends_with("e-324")) << tiny;
}

TEST(Sprintf, ArgumentMistakesAreWrittenIntoTheText) {
  struct Case {
    std::string got;
    std::string want;
  };
  // A mistake is reported in place and formatting goes on: a bad width writes %!(BADWIDTH) and the
  // 5 still follows. A wrong type shows the verb, the argument's type and its value, while
  // leftover arguments are gathered in one EXTRA list at the end. The verb is read as a whole
  // character, so %é is not cut in half, and an enormous width is dropped rather than padded.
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
  // A percent sign inside an argument is copied as it is; just the format text is scanned for
  // verbs.
  EXPECT_EQ(Sprintf("%s", std::string("50% off")), "50% off");
  EXPECT_EQ(Sprintf("%s", std::string_view("view")), "view");
}

TEST(Utf8, DecodeTakesOneByteForAnyInvalidSequence) {
  const struct {
    std::string_view text;
    char32_t code;
    std::size_t length;
    bool valid;
  } cases[] = {
      {"a", U'a', 1, true},
      {"\xC3\xA9x", U'\u00E9', 2, true},
      {"\xE2\x80\xA8", U'\u2028', 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
      {"\xC0\x80", 0xFFFD, 1, false},          // overlong
      {"\xE0\x80\x80", 0xFFFD, 1, false},      // overlong
      {"\xED\xA0\x80", 0xFFFD, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0xFFFD, 1, false},
      {"\x80", 0xFFFD, 1, false},      // a lone continuation byte
      {"\xE2\x80", 0xFFFD, 1, false},  // cut short
      {"\xC3(", 0xFFFD, 1, false},
  };
  for (const auto& c : cases) {
    // A length of 1 for bad input lets a caller step on and still see the next byte: after \xC3 in
    // "\xC3(", the bracket is read on its own.
    const Rune rune = DecodeRune(c.text, 0);
    EXPECT_EQ(rune.code, c.code) << c.text;
    EXPECT_EQ(rune.length, c.length) << c.text;
    EXPECT_EQ(rune.valid, c.valid) << c.text;
  }
  // Counts é, the stray \x80, the emoji and a. The literal is split because a is a hex digit and
  // would otherwise be taken into the \x80 escape.
  EXPECT_EQ(RuneCount("\xC3\xA9\x80\xF0\x9F\x98\x80"
                      "a"),
            4u);
}

TEST(Utf8, AppendEncodesEveryLengthAndReplacesWhatIsNoCharacter) {
  std::string out;
  // The four codes need one, two, three and four bytes in turn, ten in all.
  for (const char32_t code : {U'a', U'\u00E9', U'\u2028', U'\U0001F600'}) AppendRune(out, code);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80");
  // AppendRune adds to the end, so the earlier bytes must go before the next comparison.
  out.clear();
  // A surrogate, and below it the first value past U+10FFFF; each is written as the three bytes of
  // U+FFFD.
  AppendRune(out, 0xD800);
  AppendRune(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace sdk::format
