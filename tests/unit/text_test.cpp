// The shared text primitives: boolean spellings, ASCII case folding, JSON strings and
// outside text escaped for printing.
#include "sdk/text/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "sdk/text/escape.h"
#include "sdk/text/json_string.h"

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

// Requests to the API escape only what JSON requires; the handshake also escapes
// what the host's encoder does; documents printed for people and scripts also
// escape DEL and the C1 controls, which a terminal would obey. All keep the
// document valid whatever the bytes.
TEST(Text, JsonStringsInEachStyle) {
  using sdk::text::JsonStyle;
  const struct {
    std::string_view text;
    std::string_view minimal;
    std::string_view htmlSafe;
    std::string_view printable;
  } cases[] = {
      {"plain text", R"("plain text")", R"("plain text")", R"("plain text")"},
      {"", R"("")", R"("")", R"("")"},
      {"q\"b\\", R"("q\"b\\")", R"("q\"b\\")", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")", R"("\n\r\t")", R"("\n\r\t")"},
      {"\b\f\x01\x1f\x7f", "\"\\u0008\\u000c\\u0001\\u001f\x7f\"", "\"\\b\\f\\u0001\\u001f\x7f\"",
       R"("\u0008\u000c\u0001\u001f\u007f")"},
      {"\x1b]0;title\x07", R"("\u001b]0;title\u0007")", R"("\u001b]0;title\u0007")", R"("\u001b]0;title\u0007")"},
      {"<a>&", R"("<a>&")", R"("\u003ca\u003e\u0026")", R"("<a>&")"},
      {"\u2028\u2029 \u00e9\U0001F600", "\"\u2028\u2029 \u00e9\U0001F600\"", "\"\\u2028\\u2029 \u00e9\U0001F600\"",
       "\"\u2028\u2029 \u00e9\U0001F600\""},
      // U+0080, U+009B (the one-character CSI) and U+009F are controls; U+00A0 is not.
      {"\u0080\u009b[2J\u009f\u00a0", "\"\u0080\u009b[2J\u009f\u00a0\"", "\"\u0080\u009b[2J\u009f\u00a0\"",
       "\"\\u0080\\u009b[2J\\u009f\u00a0\""},
      {"a\xff\xc3", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\"", R"("a\ufffd\ufffd")", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\x9b", "\"\xEF\xBF\xBD\"", R"("\ufffd")", "\"\xEF\xBF\xBD\""},
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", R"("\ufffd\ufffd\ufffd")",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string minimal = "x";
    sdk::text::AppendJsonString(minimal, c.text, JsonStyle::Minimal);
    EXPECT_EQ(minimal, "x" + std::string(c.minimal)) << c.text;
    std::string htmlSafe;
    sdk::text::AppendJsonString(htmlSafe, c.text, JsonStyle::HtmlSafe);
    EXPECT_EQ(htmlSafe, c.htmlSafe) << c.text;
    std::string printable;
    sdk::text::AppendJsonString(printable, c.text, JsonStyle::Printable);
    EXPECT_EQ(printable, c.printable) << c.text;
  }
}

TEST(Escape, ControlCharactersBecomeVisible) {
  using sdk::text::EscapeControls;
  using sdk::text::Lines;
  const struct {
    std::string text;
    std::string keep;                                    // Lines::Keep
    std::string escape;                                  // Lines::Escape
    std::optional<std::string> keepCrlf = std::nullopt;  // Lines::KeepCrlf, where it differs from Keep
  } cases[] = {
      {"web\x1B]0;owned\a1", "web\\x1b]0;owned\\x071", "web\\x1b]0;owned\\x071"},
      {"\x1B[2J\rok", "\\x1b[2J\\rok", "\\x1b[2J\\rok"},
      {std::string("a\nb\tc\x7F\x00", 7), "a\nb\tc\\x7f\\x00", "a\\nb\\tc\\x7f\\x00"},
      {"csi \xC2\x9B"
       "2J, lone \x9B"
       "2J",
       "csi \\u009b2J, lone \\x9b2J", "csi \\u009b2J, lone \\x9b2J"},
      {"plain é 日 😀 \xff \\ end", "plain é 日 😀 \xff \\ end", "plain é 日 😀 \xff \\ end"},
      {"\x1B[1;31mred\x1B[0m", "\\x1b[1;31mred\\x1b[0m", "\\x1b[1;31mred\\x1b[0m"},
      // Characters that turn the direction of what follows.
      {"abc\u202Edef\u2066g\u2067h\u2068i\u2069", "abc\\u202edef\\u2066g\\u2067h\\u2068i\\u2069",
       "abc\\u202edef\\u2066g\\u2067h\\u2068i\\u2069"},
      {"\u202A\u202B\u202C\u202D\u200E\u200F\u061C \u2065\u202F\u200D",
       "\\u202a\\u202b\\u202c\\u202d\\u200e\\u200f\\u061c \u2065\u202F\u200D",
       "\\u202a\\u202b\\u202c\\u202d\\u200e\\u200f\\u061c \u2065\u202F\u200D"},
      // A carriage return passes in a trace only where it ends a line; alone it could
      // send the cursor back over what the line showed.
      {"HTTP/1.1 200 OK\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK\\r\nHost: x\\r\n\\r\n",
       "HTTP/1.1 200 OK\\r\\nHost: x\\r\\n\\r\\n", "HTTP/1.1 200 OK\r\nHost: x\r\n\r\n"},
      {"shown\rhidden\r\r\n\r", "shown\\rhidden\\r\\r\n\\r", "shown\\rhidden\\r\\r\\n\\r", "shown\\rhidden\\r\r\n\\r"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeControls(c.text, Lines::Keep), c.keep) << c.text;
    EXPECT_EQ(EscapeControls(c.text, Lines::Escape), c.escape) << c.text;
    EXPECT_EQ(EscapeControls(c.text, Lines::KeepCrlf), c.keepCrlf.value_or(c.keep)) << c.text;
    std::string appended = "x";
    sdk::text::AppendEscapedControls(appended, c.text, Lines::Keep);
    EXPECT_EQ(appended, "x" + c.keep) << c.text;
  }
}

// Every byte at every place of texts on either side of a word's length.
TEST(Escape, PrintableAsciiIsEveryByteFromBlankToTilde) {
  using sdk::text::IsPrintableAscii;
  for (std::size_t size = 1; size <= 17; ++size) {
    for (std::size_t pos = 0; pos < size; ++pos) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(size, 'a');
        text[pos] = static_cast<char>(byte);
        ASSERT_EQ(IsPrintableAscii(text), byte >= 0x20 && byte < 0x7F) << size << " " << pos << " " << byte;
      }
    }
  }
  EXPECT_TRUE(IsPrintableAscii(""));
  EXPECT_TRUE(IsPrintableAscii(" ~"));
}

// Every byte at every place of texts on either side of a few words' length,
// among printable ones and a line feed, is escaped as it is alone.
TEST(Escape, EachByteOfALongTextIsEscapedWhereverItIs) {
  using sdk::text::EscapeControls;
  using sdk::text::Lines;
  const auto alone = [](unsigned char byte, Lines lines) -> std::string {
    constexpr char kHex[] = "0123456789abcdef";
    if ((byte >= 0x20 && byte < 0x7F) || byte >= 0xA0) return std::string(1, static_cast<char>(byte));
    if (byte == '\n' || byte == '\t') {
      if (lines == Lines::Keep) return std::string(1, static_cast<char>(byte));
      return byte == '\n' ? "\\n" : "\\t";
    }
    if (byte == '\r') return "\\r";
    return std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
  };
  for (const Lines lines : {Lines::Keep, Lines::Escape}) {
    for (std::size_t size = 1; size <= 25; ++size) {
      for (std::size_t pos = 0; pos < size; ++pos) {
        for (int byte = 0; byte < 256; ++byte) {
          std::string text(size, 'a');
          text[size / 3] = '\n';
          text[pos] = static_cast<char>(byte);
          std::string expected;
          for (const char c : text) expected += alone(static_cast<unsigned char>(c), lines);
          ASSERT_EQ(EscapeControls(text, lines), expected) << size << " " << pos << " " << byte;
        }
      }
    }
  }
}

}  // namespace
