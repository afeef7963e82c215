// The real executable as the host starts it: the handshake, help pages,
// option errors and exit statuses, whole outputs compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "e2e/support/run.h"
#include "paths.h"

namespace {

namespace fs = std::filesystem;

// Tests run the built nimbrel binary as a separate process through the fixture and check its exit
// status, output text or both against literals and golden files from the source tree. SetUp gives
// each test a fresh home folder and environment; a test may then change env_ or write a host
// config before it calls nimbrel(), and TearDown deletes the folder. Golden files are read in
// binary so that line endings compare byte for byte. One that cannot be opened reads as an empty
// string, so the comparison then expects no text.
std::string golden(const std::string& name) {
  std::ifstream in(fs::path(paths::kSourceDir) / "tests/e2e/golden" / name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run in parallel apart, for example
    // nb-frame-4242-HelpPages.
    home_ = fs::temp_directory_path() / ("nb-frame-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run leaves its folder behind, and a reused process id would find it again. Removing
    // a path that does not exist is no error.
    fs::remove_all(home_);
    fs::create_directories(home_ / "cf");
    // Colour is off so that FAILED compares as plain text; the colour test overrides this entry.
    env_ = {{"HOME", home_.string()},
            {"CORVANE_HOME", home_.string()},
            {"CF_HOME", (home_ / "cf").string()},
            {"CORVANE_COLOR", "false"}};
  }
  void TearDown() override { fs::remove_all(home_); }

  // env_ is read at each call, so a change affects every later run in the same test.
  e2e::Output nimbrel(const std::vector<std::string>& args, std::string_view input = {}) {
    return e2e::Run(paths::kNimbrel, args, env_, input);
  }

  // Replaces any earlier file. The temporary stream closes at the end of its statement, so the
  // text is on disk before the next run starts.
  void writeHostConfig(const std::string& text) {
    fs::create_directories(home_ / ".corvane");
    std::ofstream(home_ / ".corvane" / "config.json") << text;
  }

  fs::path home_;
  e2e::Environment env_;
};

TEST_F(FrameTest, HandshakeWritesTheMetadataDocument) {
  const auto result = nimbrel({"SendMetadata"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, golden("handshake.json"));
  EXPECT_EQ(result.err, "");
  // SetUp creates only cf, so this folder must come from the handshake run.
  EXPECT_TRUE(fs::is_directory(home_ / ".corvane" / "tmp"));
}

TEST_F(FrameTest, HandshakeAnswersInEveryLocaleAndWithABrokenHostFile) {
  for (const char* lang : {"fr_FR.UTF-8", "it_IT.UTF-8", "zh_TW", "C", "\xff\xfe"}) {
    env_["LANG"] = lang;
    const auto result = nimbrel({"SendMetadata"});
    EXPECT_EQ(result.status, 0) << lang;
    EXPECT_EQ(result.out, golden("handshake.json")) << lang;
  }
  // LANG still holds the last value of the loop above, the bytes ff fe, so these runs combine a
  // broken locale with an odd host file.
  for (const char* host : {"{not json", R"({"Locale":"it_IT"})", R"({"locale":"xx"})", R"({"HTTPTimeout":"ten"})"}) {
    writeHostConfig(host);
    const auto result = nimbrel({"SendMetadata"});
    EXPECT_EQ(result.status, 0) << host;
    EXPECT_EQ(result.out, golden("handshake.json")) << host;
  }
}

TEST_F(FrameTest, OnlyTheExactSingleWordIsTheHandshake) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // An extra word or different case turns the handshake into an ordinary topic lookup, which fails
  // with status 3 on stderr.
  const Case cases[] = {
      {{"SendMetadata", "x"}, "No help topic for 'SendMetadata'\n"},
      {{"sendmetadata"}, "No help topic for 'sendmetadata'\n"},
      {{"help", "nosuch"}, "No help topic for 'nosuch'\n"},
  };
  for (const Case& c : cases) {
    const auto result = nimbrel(c.args);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(FrameTest, HelpPages) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{}, golden("app_help.txt")},
      {{"help"}, golden("app_help.txt")},
      {{"--help"}, golden("app_help.txt")},
      {{"-h"}, golden("app_help.txt")},
      {{"help", "vs-list"}, golden("vs_list_help.txt")},
      {{"h", "vs-list"}, golden("vs_list_help.txt")},
      {{"vs-list", "-h"}, golden("vs_list_help.txt")},
      {{"vs-create", "--help"}, golden("vs_create_help.txt")},
      {{"help", "vs-reload"}, golden("vs_reload_help.txt")},
      {{"help", "vs-options"}, golden("vs_options_help.txt")},
      {{"--version"}, "nimbrel version 0.1.0\n"},
      {{"-v", "vs-list"}, "nimbrel version 0.1.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = nimbrel(c.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(FrameTest, BadOptionsPrintUsageHelpAndFailed) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Giving both forms of a flag is an error even when the values agree, as with -c 4 --cpu 4. A
  // command's message is followed by a blank line before the help, the top-level one by a single
  // newline.
  const Case cases[] = {
      {{"vs-list", "--cpu", "x"}, "Incorrect Usage.\n\n" + golden("vs_list_help.txt") + "FAILED\n"},
      {{"vs-list", "--bogus"}, "Incorrect Usage.\n\n" + golden("vs_list_help.txt") + "FAILED\n"},
      {{"vs-list", "-c", "4", "--cpu", "4"},
       "Cannot use two forms of the same flag: cpu c\n\n" + golden("vs_list_help.txt") + "FAILED\n"},
      {{"--bogus"}, "Incorrect Usage.\n\n" + golden("app_help.txt") + "FAILED\n"},
      {{"-h", "--help"}, "Cannot use two forms of the same flag: h help\n" + golden("app_help.txt") + "FAILED\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = nimbrel(c.args);
    // Usage errors exit with 0 and leave stderr empty, so only the text on stdout shows the
    // failure.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(FrameTest, FailedIsInTheFailureColourWhenColourIsOn) {
  env_["CORVANE_COLOR"] = "true";
  const auto result = nimbrel({"vs-list", "--cpu", "x"});
  EXPECT_EQ(result.status, 0);
  // Only the word is wrapped in bold red; the reset comes before the newline.
  EXPECT_EQ(result.out, "Incorrect Usage.\n\n" + golden("vs_list_help.txt") + "\x1b[1;31mFAILED\x1b[0m\n");
}

TEST_F(FrameTest, AMissingCfHomeFolderIsAConfigurationError) {
  env_["CF_HOME"] = (home_ / "missing").string();
  const auto result = nimbrel({"vs-list"});
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Configuration error: Error locating CF_HOME folder '" + (home_ / "missing").string() + "'\n");

  // Same environment, with CF_HOME still missing: the handshake must not depend on that folder.
  const auto handshake = nimbrel({"SendMetadata"});
  EXPECT_EQ(handshake.status, 0);
  EXPECT_EQ(handshake.out, golden("handshake.json"));
}

TEST_F(FrameTest, GarbageNeverCrashes) {
  // The fixed seed repeats the same inputs on every run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937 random(20240611);
  // Bytes start at 1 because a NUL would end a command-line argument early.
  std::uniform_int_distribution<int> byte(1, 255), length(0, 12), count(0, 5);
  const std::vector<std::string> words = {"vs-list",   "help", "-c", "--cpu",    "--", "-", "--tag", "=", "-=", "---x",
                                          "vs-create", "-k",   "0x", "--force=", "-h", "h", "\xff",  ""};
  for (int run = 0; run < 40; ++run) {
    std::vector<std::string> args;
    for (int i = count(random); i > 0; --i) {
      if (random() % 2 == 0) {
        args.push_back(words[random() % words.size()]);
      } else {
        std::string arg;
        for (int n = length(random); n > 0; --n) arg += static_cast<char>(byte(random));
        args.push_back(arg);
      }
    }
    std::string input;
    // The length is drawn once, giving 0 to 120 bytes in steps of ten.
    for (int n = length(random) * 10; n > 0; --n) input += static_cast<char>(byte(random));
    const auto result = nimbrel(args, input);
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.status == 0 || result.status == 1 || result.status == 3) << result.status << result.err;
  }
}

}  // namespace
