/*
 * Checks how the configuration layer finds, creates, reads and updates its two JSON files, and
 * what its file functions leave on disk when a write fails, is killed or goes through a link.
 * Tests of settings put a file into a temporary home, build a config with NewCoreConfig and use
 * its getters and setters, while a Handler gathers the reported errors. Tests of files call the
 * read and write functions directly and then inspect content, permissions and folder entries.
 * Environment variables decide the paths, so a test sets them before it builds the config that
 * should see them.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "sdk/configuration/disk_persistor.h"
#include "sdk/configuration/files.h"
#include "sdk/configuration/host_config.h"
#include "sdk/configuration/paths.h"
#include "sdk/configuration/read_writer.h"
#include "sdk/configuration/user_token.h"
#include "sdk_test_support.h"

namespace sdk::configuration {
namespace {

using sdk::testing::Mode;
using sdk::testing::ReadAll;
using sdk::testing::TempHome;
using sdk::testing::WriteAll;

// Collects what the reader/writer hands to its error handler.
struct Handler {
  // Holds the texts in order of arrival, so a test can check the wording and also that nothing was
  // reported twice.
  std::vector<std::string> errors;
  // The returned function captures this, so the Handler must outlive each config built with it and
  // must not be moved meanwhile. Configs that share one Handler add to the same list.
  ErrorHandler Get() {
    return [this](const errors::Error& error) { errors.push_back(error.Text()); };
  }
};

TEST(Paths, FollowCorvaneHomeElseHome) {
  TempHome home;
  EXPECT_EQ(ConfigDir(), home / ".corvane");
  EXPECT_EQ(ConfigFilePath(), home / ".corvane/config.json");
  EXPECT_EQ(PluginDir("nimbrel"), home / ".corvane/plugins/nimbrel");
  // An empty CORVANE_HOME counts as unset: with HOME at /some/home the folder becomes
  // /some/home/.corvane, not a path built on the empty text.
  home.Env().Set("CORVANE_HOME", "");
  home.Env().Set("HOME", "/some/home");
  EXPECT_EQ(ConfigDir(), "/some/home/.corvane");
  home.Env().Set("CORVANE_HOME", std::nullopt);
  // HOMEDRIVE and USERPROFILE name the home folder on Windows. They are set here while HOME is
  // still /some/home, and HOME must win.
  home.Env().Set("HOMEDRIVE", "C:");
  home.Env().Set("USERPROFILE", "/profile");
  EXPECT_EQ(UserHomeDir(), "/some/home");
}

TEST(Paths, WithoutHomeThePasswordDatabaseNamesTheHomeFolder) {
  TempHome home;
  home.Env().Set("HOME", std::nullopt);
  home.Env().Set("CORVANE_HOME", std::nullopt);
  const passwd* entry = getpwuid(getuid());
  // getpwuid gives null for a user ID without an entry, so the test stops here before it reads
  // pw_dir.
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(UserHomeDir(), entry->pw_dir);
  EXPECT_EQ(ConfigDir(), JoinPath(entry->pw_dir, ".corvane"));
  // An empty HOME must lead to the password database just as an unset one does.
  home.Env().Set("HOME", "");
  EXPECT_EQ(UserHomeDir(), entry->pw_dir);
}

TEST(Paths, MakeTmpDirCreatesTheTemporaryFolderInAPrivateConfigurationFolder) {
  TempHome home;
  // Neither nested nor deeper exists yet, so the parent folders have to be made too. The
  // configuration folder is .corvane below CORVANE_HOME, not CORVANE_HOME itself.
  home.Env().Set("CORVANE_HOME", home / "nested/deeper");
  MakeTmpDir();
  EXPECT_EQ(CorvaneTmpDir(), home / "nested/deeper/.corvane/tmp");
  EXPECT_EQ(Mode(home / "nested/deeper/.corvane"), 0700u);
  EXPECT_EQ(Mode(home / "nested/deeper/.corvane/tmp"), 0700u);
}

TEST(HostFile, MissingFileIsCreatedWithDefaults) {
  TempHome home;
  Handler handler;
  auto config = NewCoreConfig(handler.Get());
  EXPECT_EQ(config->Locale(), "");
  EXPECT_EQ(config->HTTPTimeout(), 0);
  EXPECT_TRUE(handler.errors.empty());

  const std::string path = home / ".corvane/config.json";
  EXPECT_EQ(Mode(home / ".corvane"), 0700u);
  EXPECT_EQ(Mode(path), 0600u);
  const std::string text = ReadAll(path);
  EXPECT_NE(text.back(), '\n');
  // Pins the layout: two spaces of indentation, one setting per line. The comma and the line
  // breaks on both sides show that the key stands on a line of its own.
  EXPECT_NE(text.find("\n  \"CLIInfoEndpoint\": \"\",\n"), std::string::npos) << text;
  const auto document = nlohmann::json::parse(text);
  ASSERT_EQ(document["PluginRepos"].size(), 1u);
  EXPECT_EQ(document["PluginRepos"][0]["Name"], "Corvane");
  EXPECT_EQ(document["HTTPTimeout"], 0);
  EXPECT_EQ(document["UsageStatsDisabled"], false);
}

TEST(HostFile, KeysMatchWithoutCaseAndUnknownKeysAreIgnored) {
  TempHome home;
  // Three keys differ from the setting names in case alone. The null leaves ColorEnabled empty
  // without a report, whereas a value of a wrong type, such as true, is an error.
  WriteAll(home / ".corvane/config.json",
           R"({"locale": "fr_FR", "TRACE": "/tmp/t.log", "Unknown": [1], "ColorEnabled": null, "httptimeout": 30})");
  Handler handler;
  auto config = NewCoreConfig(handler.Get());
  EXPECT_EQ(config->Locale(), "fr_FR");
  EXPECT_EQ(config->Trace(), "/tmp/t.log");
  EXPECT_EQ(config->ColorEnabled(), "");
  EXPECT_EQ(config->HTTPTimeout(), 30);
  EXPECT_TRUE(handler.errors.empty());
}

TEST(HostFile, LocaleOnlyGivesZeroTimeout) {
  TempHome home;
  WriteAll(home / ".corvane/config.json", R"({"locale":"fr_FR"})");
  Handler handler;
  auto config = NewCoreConfig(handler.Get());
  EXPECT_EQ(config->Locale(), "fr_FR");
  EXPECT_EQ(config->HTTPTimeout(), 0);
  // A file that exists is not filled up with defaults, even when most settings are absent;
  // defaults are written when there is no file.
  EXPECT_EQ(ReadAll(home / ".corvane/config.json"), R"({"locale":"fr_FR"})");
}

TEST(HostFile, DecodeErrorsReachTheHandlerOnce) {
  struct Case {
    const char* content;
    const char* expected;  // a piece of the error text
  };
  // Values are never converted to fit: the text "30" is not taken as a number, 2.5 is not cut to
  // 2, and 99999999999 is beyond the 2147483647 of a 32-bit int. In the first case column 3 is the
  // letter o: the n before it could still have begun null.
  const Case cases[] = {
      {"{not json", "' is not valid JSON: parse error at line 1, column 3: syntax error while parsing object key"},
      {R"({"HTTPTimeout": "30", "Locale": "de_DE"})",
       "' has the text \"30\" for the setting HTTPTimeout, which must be a whole number"},
      {R"({"HTTPTimeout": 2.5})", "' has the number 2.5 for the setting HTTPTimeout, which must be a whole number"},
      {R"({"HTTPTimeout": 99999999999})", "' has the number 99999999999 for the setting HTTPTimeout"},
      {R"({"Locale": 5})", "' has the number 5 for the setting Locale, which must be a text."},
      {R"({"ColorEnabled": true})", "' has true for the setting ColorEnabled, which must be a text."},
      {R"({"PluginRepos": [3]})", "' has the number 3 for the setting PluginRepos, which must be a list of objects"},
      {"[1, 2]", "' holds a list, not an object of settings."},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh home, so neither the file nor the errors of the case before can leak
    // in.
    TempHome home;
    WriteAll(home / ".corvane/config.json", c.content);
    Handler handler;
    auto config = NewCoreConfig(handler.Get());
    // Two getters run on purpose: a config that decoded the file again on each call would report
    // the same error twice.
    config->Locale();
    config->HTTPTimeout();
    ASSERT_EQ(handler.errors.size(), 1u) << c.content;
    // The text is checked in two pieces because the path changes with each temporary home. The
    // expected pieces therefore begin with the quote that closes the path.
    EXPECT_TRUE(handler.errors[0].starts_with("The configuration file '" + (home / ".corvane/config.json")))
        << handler.errors[0];
    EXPECT_NE(handler.errors[0].find(c.expected), std::string::npos) << handler.errors[0];
    EXPECT_EQ(ReadAll(home / ".corvane/config.json"), c.content) << "the file is never rewritten";
  }
}

TEST(HostFile, OtherFieldsAreStillReadAfterATypeError) {
  TempHome home;
  // The bad HTTPTimeout must not end the decoding: Locale, a setting after it, still arrives, and
  // the one error is about HTTPTimeout.
  WriteAll(home / ".corvane/config.json", R"({"HTTPTimeout": "30", "Locale": "de_DE"})");
  Handler handler;
  auto config = NewCoreConfig(handler.Get());
  EXPECT_EQ(config->Locale(), "de_DE");
  EXPECT_EQ(handler.errors.size(), 1u);
}

TEST(CfFile, MissingFileIsCreatedWithVersion3AndTheCommunityRepository) {
  TempHome home;
  Handler handler;
  auto config = NewCoreConfig(handler.Get());
  EXPECT_EQ(config->UaaEndpoint(), "");
  EXPECT_TRUE(handler.errors.empty());
  const std::string path = home / ".cf/config.json";
  EXPECT_EQ(Mode(home / ".cf"), 0700u);
  EXPECT_EQ(Mode(path), 0600u);
  const auto document = nlohmann::json::parse(ReadAll(path));
  // The version has to be in the new file from the start, since a file whose ConfigVersion is not
  // 3 is treated as empty and refuses later writes.
  EXPECT_EQ(document["ConfigVersion"], 3);
  EXPECT_EQ(document["PluginRepos"][0]["Name"], "CF-Community");
}

TEST(CfFile, CfHomeLocatesTheFileAndAMissingFolderIsReported) {
  TempHome home;
  const std::string cfHome = home / "cf";
  // The file lies in a .cf folder below CF_HOME, not in CF_HOME itself. The quota keys are in
  // lower case with underscores, unlike the keys around them.
  WriteAll(cfHome + "/.cf/config.json", R"({
    "ConfigVersion": 3, "Target": "https://api.example", "APIVersion": "2.0", "UaaEndpoint": "https://uaa",
    "LoggregatorEndPoint": "wss://loggregator.example:443", "AccessToken": "bearer x", "SSLDisabled": true,
    "OrganizationFields": {"GUID": "o1", "Name": "org", "QuotaDefinition": {"name": "q", "memory_limit": 1024,
      "total_routes": 5, "non_basic_services_allowed": true}},
    "SpaceFields": {"GUID": "s1", "Name": "dev", "AllowSSH": true}})");
  home.Env().Set("CF_HOME", cfHome);
  Handler handler;
  auto config = NewCoreConfig(handler.Get());
  EXPECT_EQ(config->APIEndpoint(), "https://api.example");
  EXPECT_EQ(config->APIVersion(), "2.0");
  EXPECT_EQ(config->UaaEndpoint(), "https://uaa");
  EXPECT_EQ(config->DopplerEndpoint(), "wss://doppler.example:443");
  EXPECT_TRUE(config->IsSSLDisabled());
  const auto org = config->OrganizationFields();
  EXPECT_EQ(org.GUID, "o1");
  EXPECT_EQ(org.QuotaDefinition.Name, "q");
  EXPECT_EQ(org.QuotaDefinition.MemoryLimitInMB, 1024);
  EXPECT_EQ(org.QuotaDefinition.RoutesLimit, 5);
  EXPECT_TRUE(org.QuotaDefinition.NonBasicServicesAllowed);
  EXPECT_EQ(config->SpaceFields().Name, "dev");
  EXPECT_TRUE(config->SpaceFields().AllowSSH);
  EXPECT_TRUE(handler.errors.empty());

  home.Env().Set("CF_HOME", home / "missing");
  auto missing = NewCoreConfig(handler.Get());
  // The report is there before any getter is called, so the folder is looked up while the config
  // is built. The count is 1 because the first config, which shares this handler, reported
  // nothing.
  ASSERT_EQ(handler.errors.size(), 1u);
  EXPECT_EQ(handler.errors[0], "Error locating CF_HOME folder '" + (home / "missing") + "'");
  EXPECT_EQ(missing->UaaEndpoint(), "");
  // A CF_HOME that does not exist is not created, unlike a missing .cf folder in the home folder.
  EXPECT_FALSE(FileExists(home / "missing"));
}

TEST(CfFile, OtherVersionsAndGarbageCountAsEmptyAndStayUnchanged) {
  struct Case {
    std::string content;
    std::string why;  // in the report of the lost write
  };
  // The list [] is valid JSON but has no ConfigVersion, so it fails for the same reason as version
  // 2, not as a parse error.
  const Case cases[] = {
      {R"({"ConfigVersion": 2, "Target": "old"})", "its setting ConfigVersion is not 3"},
      {"garbage",
       "it is not valid JSON: parse error at line 1, column 1: syntax error while parsing value - invalid "
       "literal; last read: 'g'"},
      {"[]", "its setting ConfigVersion is not 3"},
  };
  for (const auto& c : cases) {
    TempHome home;
    WriteAll(home / ".cf/config.json", c.content);
    Handler handler;
    auto config = NewCoreConfig(handler.Get());
    EXPECT_EQ(config->APIEndpoint(), "");
    // The getter before this reports nothing; the setter does, because here a value is lost.
    // Writing anyway would replace content that was not understood.
    config->SetAccessToken("bearer new");
    EXPECT_EQ(ReadAll(home / ".cf/config.json"), c.content);
    // Comparing the whole list proves both the wording and that there is exactly one report.
    EXPECT_EQ(handler.errors, std::vector<std::string>{"The configuration file '" + (home / ".cf/config.json") +
                                                       "' could not be read (" + c.why +
                                                       ") and is left unchanged; the new AccessToken was not saved"});
  }
}

TEST(HostFiles, DeepNestingIsRefusedWithoutACrash) {
  // A member nested 100,000 deep once crashed every start.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  {
    TempHome home;
    // Extra is no known setting, yet its depth still counts. The whole document is refused, so
    // Locale comes back empty although it is well formed, unlike after a type error, where the
    // other settings survive.
    const std::string content = R"({"Locale": "de_DE", "Extra": )" + deep + "}";
    WriteAll(home / ".corvane/config.json", content);
    Handler handler;
    auto config = NewCoreConfig(handler.Get());
    EXPECT_EQ(config->Locale(), "");
    ASSERT_EQ(handler.errors.size(), 1u);
    EXPECT_EQ(handler.errors[0], "The configuration file '" + (home / ".corvane/config.json") +
                                     "' is nested more than 512 levels deep. Correct it, or delete it to start "
                                     "again from the defaults.");
    EXPECT_EQ(ReadAll(home / ".corvane/config.json"), content);
  }
  {
    TempHome home;
    // Here the deep value sits under a key that is read. Target is lost with it, since the file as
    // a whole counts as empty.
    const std::string content = R"({"ConfigVersion": 3, "Target": "t", "OrganizationFields": )" + deep + "}";
    WriteAll(home / ".cf/config.json", content);
    Handler handler;
    auto config = NewCoreConfig(handler.Get());
    EXPECT_EQ(config->APIEndpoint(), "");
    EXPECT_EQ(config->OrganizationFields().Name, "");
    EXPECT_EQ(ReadAll(home / ".cf/config.json"), content);
  }
}

TEST(CfFile, SettersKeepTheOtherKeys) {
  TempHome home;
  WriteAll(home / ".cf/config.json", R"({"ConfigVersion": 3, "Target": "t", "Custom": {"a": 1}})");
  Handler handler;
  auto config = NewCoreConfig(handler.Get());
  config->SetAccessToken("bearer a");
  config->SetRefreshToken("r");
  // ordered_json keeps the order of the file, while plain json would sort the keys. The comparison
  // thus also shows that old keys keep their places and new ones are added at the end.
  const auto document = nlohmann::ordered_json::parse(ReadAll(home / ".cf/config.json"));
  EXPECT_EQ(document.dump(),
            R"({"ConfigVersion":3,"Target":"t","Custom":{"a":1},"AccessToken":"bearer a","RefreshToken":"r"})");
  EXPECT_TRUE(handler.errors.empty());
  // A new config has nothing in memory from the first one, so this value must come from the disk.
  EXPECT_EQ(NewCoreConfig(handler.Get())->RefreshToken(), "r");
}

TEST(CfFile, UserFieldsAreDecodedFromTheAccessToken) {
  TempHome home;
  // {"user_name":"ann","user_id":"u-1","email":"ann@example.com"} in base64url without padding.
  const std::string payload = "eyJ1c2VyX25hbWUiOiJhbm4iLCJ1c2VyX2lkIjoidS0xIiwiZW1haWwiOiJhbm5AZXhhbXBsZS5jb20ifQ";
  // The token has three parts joined by dots after the word bearer; the user fields come from the
  // middle part.
  WriteAll(home / ".cf/config.json",
           R"({"ConfigVersion": 3, "AccessToken": "bearer eyJhbGciOiJIUzI1NiJ9.)" + payload + R"(.sig"})");
  Handler handler;
  auto config = NewCoreConfig(handler.Get());
  EXPECT_EQ(config->Username(), "ann");
  EXPECT_EQ(config->UserGUID(), "u-1");
  EXPECT_EQ(config->UserEmail(), "ann@example.com");

  // Covers tokens with too few parts, with characters outside the base64url alphabet and with
  // parts that hold no user fields. Each must give empty fields, not an exception.
  for (const char* garbage : {"", "bearer", "a.b.c", "x.!!!.y", "x.W10.y", "bearer .e30."}) {
    const auto user = DecodeUserToken(garbage);
    // The joined text is empty just when all three fields are, so one check covers them.
    EXPECT_EQ(user.userName + user.userId + user.email, "") << garbage;
  }
}

TEST(Files, AFailedWriteLeavesThePreviousContent) {
  TempHome home;
  const std::string path = home / "keep.json";
  WriteAll(path, "previous content that must survive");
  ::chmod(path.c_str(), 0640);

  // A file size limit makes the write fail for any user, root included.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Passing the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write call returns an error instead.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Lowers the soft limit alone, so that the old value can be restored without privileges. The 64
  // bytes written next cannot fit into 8.
  small.rlim_cur = 8;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto status = WriteFileAtomic(path, std::string(64, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  // The limit and the signal handler are restored before this first assertion: a failing ASSERT
  // leaves the test at once and would otherwise pass the limit on to later tests.
  ASSERT_FALSE(status);
  EXPECT_EQ(ReadAll(path), "previous content that must survive");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Path()), {}), 1) << "no temporary file is left";

  ASSERT_TRUE(WriteFileAtomic(path, "new"));
  EXPECT_EQ(ReadAll(path), "new");
  // The file had 0640 before, so the mode is set by the write and not taken over from the old
  // file.
  EXPECT_EQ(Mode(path), 0600u) << "the files written so hold secrets";
}

TEST(Files, WriteFileReplacesTheContentInPlaceAndNamesTheFileOnFailure) {
  TempHome home;
  const std::string path = home / "template.json";
  ASSERT_TRUE(WriteFile(path, "a longer first content", 0640));
  EXPECT_EQ(ReadAll(path), "a longer first content");
  // The second text is shorter to show that the file is truncated. Without that, the result would
  // be "shortger first content".
  ASSERT_TRUE(WriteFile(path, "short", 0600));
  EXPECT_EQ(ReadAll(path), "short");

  // Missing parent folders are not made by this function. The error carries the path and the
  // system's own text, and IsNotExist still recognises its cause.
  const std::string missing = home / "no/such/folder/t.json";
  const auto status = WriteFile(missing, "x", 0644);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "open " + missing + ": No such file or directory");
  EXPECT_TRUE(IsNotExist(status.error()));
}

// A link is kept (a dotfiles folder holds the file) and the file it leads to written with
// permission 0600, whatever it had: it holds the API key.
TEST(Files, AWriteThroughASymbolicLinkReplacesTheTargetWithAPrivateFile) {
  TempHome home;
  std::filesystem::create_directories(home / "dotfiles/deeper");
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> links;  // link, where it points
    std::string target;
  };
  // A relative link is resolved from the folder that holds the link: in the chain,
  // deeper/real.json is read from dotfiles and leads to dotfiles/deeper/real.json.
  const Case cases[] = {
      {"absolute", {{"link.json", home / "dotfiles/real.json"}}, "dotfiles/real.json"},
      {"relative", {{"link.json", "dotfiles/real.json"}}, "dotfiles/real.json"},
      {"a chain",
       {{"link.json", "dotfiles/next.json"}, {"dotfiles/next.json", "deeper/real.json"}},
       "dotfiles/deeper/real.json"},
      {"to a file not yet made", {{"link.json", "dotfiles/new.json"}}, "dotfiles/new.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [link, to] : c.links) std::filesystem::create_symlink(to, home / link);
    // In the last case the target stays absent, so the write has to create it at the end of the
    // link.
    if (c.what != "to a file not yet made") {
      WriteAll(home / c.target, "old");
      ::chmod((home / c.target).c_str(), 0644);
    }
    ASSERT_TRUE(WriteFileAtomic(home / "link.json", "new"));
    // Renaming a new file over link.json would pass a check of the content alone, so the links
    // themselves and where they point are checked too.
    for (const auto& [link, to] : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(home / link));
      EXPECT_EQ(std::filesystem::read_symlink(home / link), to);
    }
    EXPECT_EQ(ReadAll(home / c.target), "new");
    EXPECT_EQ(Mode(home / c.target), 0600u);
    // The cases share the name link.json, and creating a link fails when the name is taken.
    // Removing a link does not touch its target.
    for (const auto& [link, to] : c.links) std::filesystem::remove(home / link);
    std::filesystem::remove(home / c.target);
  }

  // A loop of links leads to no file: nothing is written.
  std::filesystem::create_symlink("b.json", home / "a.json");
  std::filesystem::create_symlink("a.json", home / "b.json");
  const auto loop = WriteFileAtomic(home / "a.json", "new");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().Text(), "write " + (home / "a.json") + ": too many levels of symbolic links");
  EXPECT_TRUE(std::filesystem::is_symlink(home / "a.json"));
}

TEST(Files, AWriteThroughALinkToAnotherUsersFileIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  TempHome home;
  const std::string theirs = home / "theirs.json";
  WriteAll(theirs, "theirs");
  ::chmod(theirs.c_str(), 0644);
  // The IDs are plain numbers and need no entry in the password database.
  ASSERT_EQ(::chown(theirs.c_str(), 64123, 64123), 0);
  std::filesystem::create_symlink(theirs, home / "link.json");

  const auto status = WriteFileAtomic(home / "link.json", "secret");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "write " + (home / "link.json") + ": it links to " + theirs +
                                       ", a file of another user (uid 64123); run the command as that user, or "
                                       "replace the link with a file of your own");
  EXPECT_EQ(ReadAll(theirs), "theirs");
  // The refusal must come before any change, so content, mode and link are all as they were.
  EXPECT_EQ(Mode(theirs), 0644u);
  EXPECT_TRUE(std::filesystem::is_symlink(home / "link.json"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Path()), {}), 2) << "no temporary file is left";
}

// Only a regular file is read: what else a path may name is refused at once, by what it is,
// never waited on (a pipe nobody writes to) nor read without end (a device).
TEST(Files, OnlyARegularFileOfBoundedSizeIsRead) {
  TempHome home;
  const std::string fifo = home / "fifo";
  // Opening a pipe for reading normally blocks until a writer opens it, so a plain open would hang
  // this test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(home / "folder");
  // The type is judged after links are followed: the link's own name says nothing about the
  // device, which would deliver zeros without end.
  std::filesystem::create_symlink("/dev/zero", home / "zero");
  // Sixteen bytes against a limit of 16 shows that the limit itself is allowed; one byte more is
  // refused.
  WriteAll(home / "sixteen", std::string(16, 'x'));
  WriteAll(home / "seventeen", std::string(17, 'x'));
  const std::pair<std::string, std::string> refused[] = {
      {home / "folder", "read " + (home / "folder") + ": a folder, not a file"},
      {fifo, "read " + fifo + ": not a regular file"},
      {home / "zero", "read " + (home / "zero") + ": not a regular file"},
      {"/dev/null", "read /dev/null: not a regular file"},
      {home / "seventeen",
       "read " + (home / "seventeen") + ": larger than 16 bytes (0 MiB), the most a file may hold here"},
      {home / "missing", "open " + (home / "missing") + ": No such file or directory"},
  };
  for (const auto& [path, message] : refused) {
    const auto read = ReadFile(path, 16);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error().Text(), message);
    // Each refusal has the type FileError, so callers can tell a file problem from other errors,
    // whatever its cause.
    EXPECT_NE(read.error().As<FileError>(), nullptr) << path;
  }
  EXPECT_TRUE(IsNotExist(ReadFile(home / "missing").error()));
  const auto whole = ReadFile(home / "sixteen", 16);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, std::string(16, 'x'));
}

TEST(Files, StaleTemporaryFilesOfOurOwnAreRemovedOnTheNextWrite) {
  // A write killed during the first start once left them behind forever.
  TempHome home;
  // Sets the modification time five minutes back, because age decides whether a temporary file
  // counts as left over.
  const auto backdate = [](const std::string& path) {
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    std::filesystem::last_write_time(path, old);
  };
  // The first two names fit the pattern for config.json: a dot, the file name, .tmp- and six
  // characters. The others differ in one point each: another file's name, seven characters, no
  // leading dot.
  for (const char* name : {".config.json.tmp-a1B2c3", ".config.json.tmp-zzzzzz", ".other.json.tmp-a1B2c3",
                           ".config.json.tmp-toolong", "config.json.tmp-a1B2c3"}) {
    WriteAll(home / name, "left over");
    backdate(home / name);
  }
  // This name fits the pattern as well, but the file is new. Removing it could take the file away
  // from a process that is still writing.
  WriteAll(home / ".config.json.tmp-young1", "a write running in another process");
  ASSERT_TRUE(WriteFileAtomic(home / "config.json", "{}"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(home.Path())) {
    left.push_back(entry.path().filename());
  }
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{".config.json.tmp-toolong", ".config.json.tmp-young1",
                                            ".other.json.tmp-a1B2c3", "config.json", "config.json.tmp-a1B2c3"}));
}

TEST(Files, AKillAtAnyPointLeavesTheOldOrTheNewHostFiles) {
  TempHome home;
  const std::string hostPath = home / ".corvane/config.json";
  const std::string cfPath = home / ".cf/config.json";
  // Large values make a kill in the middle of a write likely.
  const std::string values[] = {std::string(300'000, 'a'), std::string(200'000, 'b')};
  CorvaneConfigData initial = DefaultConfigData();
  initial.Locale = "initial";
  WriteAll(hostPath, EncodeConfigData(initial));
  WriteAll(cfPath, R"({"ConfigVersion": 3, "AccessToken": "initial"})");
  Handler handler;
  sdk::testing::KillWhileWriting(
      25,
      [&](int i) {
        CorvaneConfigData data = DefaultConfigData();
        // The two values differ in both letter and length, so a mixture or a shortened value would
        // equal neither.
        data.Locale = values[i % 2];
        // Ends the process at once with status 3, without running destructors or exit handlers.
        if (!DiskPersistor{hostPath}.Save(EncodeConfigData(data))) std::_Exit(3);
        NewCoreConfig(handler.Get())->SetAccessToken(values[i % 2]);
      },
      [&] {
        CorvaneConfigData data;
        ASSERT_TRUE(DecodeConfigData(ReadAll(hostPath), data)) << "the host file is whole";
        EXPECT_TRUE(data.Locale == "initial" || data.Locale == values[0] || data.Locale == values[1]);
        auto config = NewCoreConfig(handler.Get());
        const std::string token = config->AccessToken();
        // A damaged file of this kind counts as empty, so its token would be "" and match none of
        // the three.
        EXPECT_TRUE(token == "initial" || token == values[0] || token == values[1]) << "the CF-style file is whole";
      });
  EXPECT_TRUE(handler.errors.empty());
}

TEST(Files, AFullFileSystemFailsTheWriteAndKeepsTheOldFile) {
  TempHome home;
  const std::string mountPoint = home / "small";
  std::filesystem::create_directories(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno) << "); needs CAP_SYS_ADMIN";
  }
  const std::string path = mountPoint + "/config.json";
  WriteAll(path, "previous content that must survive");
  // 1 << 20 is 1048576 bytes, sixteen times the 64 KiB of the file system, so the space runs out
  // during the write.
  const auto status = WriteFileAtomic(path, std::string(1 << 20, 'x'));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "write " + path + ": No space left on device");
  EXPECT_EQ(ReadAll(path), "previous content that must survive");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mountPoint), {}), 1) << "no temporary file is left";
  ::umount(mountPoint.c_str());
}

TEST(Files, UnreadableHostFileReachesTheHandler) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  TempHome home;
  // The content is valid, so the one error expected can come from the permissions alone.
  WriteAll(home / ".corvane/config.json", "{}");
  ::chmod((home / ".corvane/config.json").c_str(), 0);
  Handler handler;
  NewCoreConfig(handler.Get())->Trace();
  ASSERT_EQ(handler.errors.size(), 1u);
  EXPECT_NE(handler.errors[0].find("Permission denied"), std::string::npos);
}

}  // namespace
}  // namespace sdk::configuration
