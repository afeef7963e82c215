// The INI reader of ~/.nimbrel.
#include <gtest/gtest.h>

#include <sstream>

#include "api/config/config.h"

using api::config::ErrSyntax;
using api::config::File;

namespace {

// Loads INI text from string streams into a File and checks what Get finds, then the ErrSyntax of
// a bad line and the error of a file that cannot be opened. Keys that come before any section
// header are found under the empty section name.
TEST(ApiConfig, ParsesSectionsAssignmentsAndComments) {
  std::istringstream in(
      "top = level\r\n"
      "; comment\n"
      "# comment\n"
      "\n"
      "[ nimbrel ]\n"
      "username = alice\n"
      "api_key==abc=\n"
      "empty =\n"
      "[a=b]\n"
      "[other]\n"
      "username = bob\n"
      "[nimbrel]\n"
      "username = carol");
  File file;
  ASSERT_TRUE(file.Load(in));
  EXPECT_EQ(file.Get("", "top"), (std::pair<std::string, bool>{"level", true}));
  // The second [nimbrel] reopens the first: carol replaces alice, while api_key from the first
  // part is still there.
  EXPECT_EQ(file.Get("nimbrel", "username"), (std::pair<std::string, bool>{"carol", true}));
  // The first equals sign ends the key, so api_key==abc= has the value =abc=.
  EXPECT_EQ(file.Get("nimbrel", "api_key"), (std::pair<std::string, bool>{"=abc=", true}));
  // An empty value is still a value: only the second member tells it from a missing key.
  EXPECT_EQ(file.Get("nimbrel", "empty"), (std::pair<std::string, bool>{"", true}));
  // "[a=b]" is an assignment of the key "[a" in the current section.
  EXPECT_EQ(file.Get("nimbrel", "[a"), (std::pair<std::string, bool>{"b]", true}));
  EXPECT_EQ(file.Get("other", "username"), (std::pair<std::string, bool>{"bob", true}));
  EXPECT_EQ(file.Get("missing", "username"), (std::pair<std::string, bool>{"", false}));
  EXPECT_EQ(file.Get("nimbrel", "missing"), (std::pair<std::string, bool>{"", false}));
  EXPECT_TRUE(file.Section("new").empty());
  // Section() adds the section it is asked for, so the lookup above leaves an empty entry.
  EXPECT_EQ(file.Sections.count("new"), 1u);
}

TEST(ApiConfig, SyntaxErrorsNameTheLineAndKeepWhatWasRead) {
  struct Case {
    std::string text;
    int line;
    std::string source;
  };
  // Lines count from 1 and Source has its outer blanks removed: "  lone word  " on the third line
  // is reported as "lone word".
  for (const Case& c : {Case{"[nimbrel]\nusername = a\n  lone word  \nx = y\n", 3, "lone word"},
                        Case{"= value\n", 1, "= value"}, Case{"[open\n", 1, "[open"}}) {
    std::istringstream in(c.text);
    File file;
    auto status = file.Load(in);
    ASSERT_FALSE(status) << c.text;
    const auto* syntax = status.error().As<ErrSyntax>();
    ASSERT_NE(syntax, nullptr);
    EXPECT_EQ(syntax->Line, c.line);
    EXPECT_EQ(syntax->Source, c.source);
    EXPECT_EQ(status.error().Text(), "invalid INI syntax on line " + std::to_string(c.line) + ": " + c.source);
    EXPECT_FALSE(file.Get("", "x").second);
  }
}

TEST(ApiConfig, LoadFileReportsOpenErrors) {
  auto missing = api::config::LoadFile("/nonexistent/dir/.nimbrel");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Text().find("/nonexistent/dir/.nimbrel"), std::string::npos);
}

}  // namespace
