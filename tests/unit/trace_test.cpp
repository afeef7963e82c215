/*
 * Checks what each logger writes, byte for byte, by capturing standard error or reading a file in
 * a temporary home. The setting's text picks the form: nothing, standard error, or a file at that
 * path. The line handling, the escaping of control characters and the fallback for a path that
 * can't be opened are then checked on the loggers so made.
 */
#include <gtest/gtest.h>

#include "sdk/trace/logger.h"
#include "sdk_test_support.h"

namespace sdk::trace {
namespace {

using sdk::testing::ReadAll;
using sdk::testing::TempHome;

TEST(Trace, SettingSelectsTheForm) {
  TempHome home;
  for (const char* discard : {"", "false", "False", "FALSE"}) {
    ::testing::internal::CaptureStderr();
    NewLogger(discard)->Print("hidden");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << discard;
  }
  for (const char* toStderr : {"true", "TRUE", "True"}) {
    ::testing::internal::CaptureStderr();
    NewLogger(toStderr)->Print("shown");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "shown\n") << toStderr;
  }
  // Any other text is a file path, kept in its own case.
  const std::string path = home / "Trace.LOG";
  // The logger is a temporary, gone at the end of this statement and so before the file is read.
  NewLogger(path)->Print("to file");
  EXPECT_EQ(ReadAll(path), "to file\n");
}

TEST(Trace, FileLoggerAppendsOneLinePerCall) {
  TempHome home;
  const std::string path = home / "trace.log";
  // Text already in the file must survive, which shows that opening appends and does not truncate.
  sdk::testing::WriteAll(path, "earlier\n");
  auto logger = NewFileLogger(path);
  logger->Print("one");
  // A text that already ends its line gets no second newline.
  logger->Print("two\n");
  logger->Printf("%d%% %s", 50, "done");
  // Print puts a space only between two operands that are both not strings, so this gives "a1
  // 2btrue"; Println puts one between all of them, giving "a 1 2 b".
  logger->Print("a", 1, 2, "b", true);
  logger->Println("a", 1, 2, "b");
  ASSERT_TRUE(logger->Close());
  EXPECT_EQ(ReadAll(path), "earlier\none\ntwo\n50% done\na1 2btrue\na 1 2 b\n");
  // The mask can only be read by setting it, so the next call puts the old one back. With a mask
  // of 022 the file's mode would be 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(sdk::testing::Mode(path), 0666u & ~mask);
}

TEST(Trace, UnopenableFileFallsBackToStandardError) {
  TempHome home;
  const std::string path = home / "missing/dir/trace.log";
  ::testing::internal::CaptureStderr();
  auto logger = NewLogger(path);
  logger->Print("still shown");
  // The warning comes first, then the traced line itself: the message is not lost when the file
  // can't be opened.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "An error occurred when creating log file '" + path +
                                                          "':\nopen " + path +
                                                          ": No such file or directory\n\nstill shown\n");
}

// What is traced may quote an API's answer or a file: its control and text-direction
// characters reach the trace escaped, on standard error and in a file alike, its lines
// (and the carriage returns that end HTTP heads' lines) kept.
TEST(Trace, OutsideTextIsTracedEscapedWithItsLinesKept) {
  TempHome home;
  // In the third case a carriage return directly before a newline is kept, while the one between
  // "a" and "b" is written out as an escape.
  const struct {
    std::string traced;
    std::string written;
  } cases[] = {
      {"host web01\x1b[2K\x1b[8mhidden", "host web01\\x1b[2K\\x1b[8mhidden\n"},
      {"dal\u202e01 \u2066x\u2069", "dal\\u202e01 \\u2066x\\u2069\n"},
      {"HTTP/1.1 200 OK\r\nX-Name: a\rb\r\n\r\n<a>\x9b\x07</a>",
       "HTTP/1.1 200 OK\r\nX-Name: a\\rb\r\n\r\n<a>\\x9b\\x07</a>\n"},
      {"two\nlines\n", "two\nlines\n"},
  };
  const std::string path = home / "trace.log";
  // Each round opens the same file again and appends, so the expected contents grow with every
  // case.
  std::string file;
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    NewLogger("true")->Print(c.traced);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.written) << c.traced;
    NewLogger(path)->Printf("%s", c.traced);
    file += c.written;
    EXPECT_EQ(ReadAll(path), file) << c.traced;
  }
}

TEST(Trace, ProcessLoggerDiscardsUntilReplaced) {
  ::testing::internal::CaptureStderr();
  // Holds only while no earlier test in the same process has replaced the process logger.
  Logger().Print("nothing");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace sdk::trace
