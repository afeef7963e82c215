// The files of this machine that the plug-in reads and writes, when they are not what they
// should be: a ~/.nimbrel, a host file, a template or a user-data file that is a folder, a
// pipe nobody writes to, a device or a socket is named and never waited on or read without
// end; the plug-in's config.json that is a symbolic link is written through the link with
// permission 0600, unless the file it leads to belongs to another user.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "e2e/support/commands.h"
#include "e2e/support/terminal.h"
#include "paths.h"

namespace {

using e2e::json;
namespace fs = std::filesystem;

// No run may wait on a file: well within this, or it waited.
constexpr auto kPatience = std::chrono::seconds(20);

using e2e::ReadText;

// The kinds of entry that are not regular files, each made at a path.
struct Kind {
  std::string name;
  std::function<void(const fs::path&)> make;
  std::string reason;  // what the error says after "read <path>: "
};

const std::vector<Kind>& NonRegularKinds() {
  static const std::vector<Kind> kinds = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "a folder, not a file"},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
      {"a socket",
       [](const fs::path& p) {
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(p.string().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, p.c_str());
         ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(s);
       },
       "not a regular file"},
  };
  return kinds;
}

class LocalFiles : public e2e::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartEmulator(e2e::SeedWith({{"virtualGuests", {e2e::Guest(123, "web1")}}}));
  }

  e2e::Output Patiently(const std::vector<std::string>& args) {
    return e2e::Run(paths::kNimbrel, args, env_, {}, kPatience);
  }

  static std::string Dated(const std::string& text) {
    static const std::regex date(R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    return std::regex_replace(text, date, "$1DATE ");
  }
};

// Every command reads ~/.nimbrel, even config --list: one that is not a regular file is named
// in the warning, and the command goes on without it.
TEST_P(LocalFiles, ANimbrelFileThatIsNotAFileIsNamedAndLeftOut) {
  const fs::path nimbrel = home_ / ".nimbrel";
  for (const Kind& kind : NonRegularKinds()) {
    fs::remove_all(nimbrel);
    kind.make(nimbrel);
    const std::string warning = "DATE [WARN] session: Could not parse " + nimbrel.string() + " : read " +
                                nimbrel.string() + ": " + kind.reason + "\n";
    for (const std::vector<std::string>& command : {std::vector<std::string>{"config", "--list"}, {"vs-list"}}) {
      const auto result = Patiently(command);
      const std::string what = kind.name + ", " + command[0];
      EXPECT_FALSE(result.timedOut) << what;
      EXPECT_EQ(Dated(result.err), warning) << what;
      EXPECT_EQ(result.status, 0) << what;
    }
  }
}

// The host's file and the plug-in's own: a run ends at once with the path and what it is;
// the handshake, which reads the host's file for the language only, still answers.
TEST_P(LocalFiles, AHostOrPluginFileThatIsNotAFileIsNamed) {
  const fs::path host = home_ / ".corvane" / "config.json";
  const fs::path plugin = home_ / ".corvane" / "plugins" / "nimbrel" / "config.json";
  for (const Kind& kind : NonRegularKinds()) {
    for (const auto& [file, prefix] :
         {std::pair{host, std::string("Configuration error: ")}, std::pair{plugin, std::string()}}) {
      fs::remove_all(home_ / ".corvane");
      fs::create_directories(plugin.parent_path());
      kind.make(file);
      const std::string what = kind.name + " at " + file.string();
      const auto result = Patiently({"vs-list"});
      EXPECT_FALSE(result.timedOut) << what;
      EXPECT_EQ(result.err, prefix + "read " + file.string() + ": " + kind.reason + "\n") << what;
      EXPECT_EQ(result.status, 1) << what;
      const auto handshake = Patiently({"SendMetadata"});
      EXPECT_FALSE(handshake.timedOut) << what;
      EXPECT_EQ(handshake.status, 0) << what;
    }
  }
}

// A template (-t) and a user-data file (-F) are read by the same rule.
TEST_P(LocalFiles, ATemplateOrUserDataFileThatIsNotAFileIsNamed) {
  const fs::path file = home_ / "named";
  for (const Kind& kind : NonRegularKinds()) {
    fs::remove_all(file);
    kind.make(file);
    const std::string message = "read " + file.string() + ": " + kind.reason;
    auto result = Patiently({"vs-edit", "123", "-F", file.string()});
    EXPECT_FALSE(result.timedOut) << kind.name;
    EXPECT_EQ(result.err, message + "\n") << kind.name;
    EXPECT_EQ(result.status, 1) << kind.name;

    result = Patiently({"vs-create", "-t", file.string()});
    EXPECT_FALSE(result.timedOut) << kind.name;
    EXPECT_NE(result.out.find(message), std::string::npos) << kind.name << ": " << result.out;
  }
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(Over, LocalFiles, e2e::BothTransports(), e2e::TransportName);

// nb config stores the key in the plug-in's config.json; users who keep that file in a
// dotfiles folder link it there.
class LinkedStore : public e2e::ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    fs::create_directories(ConfigFile().parent_path());
    fs::create_directories(home_ / "dotfiles");
  }

  e2e::TerminalRun Configure() {
    return ConfigTest::Configure({{"Username [", "demo\n"},
                                  {"API Key or password [", std::string(e2e::Emulator::kApiKey) + "\n"},
                                  {"Endpoint (public|private|custom) [", "public\n"},
                                  {"Are you sure", "y\n"}});
  }
};

TEST_P(LinkedStore, TheKeyIsWrittenThroughTheLinkWithPermission0600) {
  const fs::path shared = home_ / "dotfiles" / "nimbrel.json";
  const fs::path missing = home_ / "dotfiles" / "new.json";
  for (const auto& [target, before] : {std::pair{shared, std::string("{}")}, std::pair{missing, std::string()}}) {
    fs::remove(ConfigFile());
    fs::remove(target);
    if (!before.empty()) {
      std::ofstream(target) << before;
      fs::permissions(target, static_cast<fs::perms>(0644));
    }
    fs::create_symlink(target, ConfigFile());
    const auto run = Configure();
    const std::string what = target.string();
    EXPECT_EQ(run.status, 0) << what << ": " << run.screen << run.err;
    EXPECT_EQ(run.err, "") << what;
    ASSERT_TRUE(fs::is_symlink(ConfigFile())) << what;
    EXPECT_EQ(fs::read_symlink(ConfigFile()), target) << what;
    EXPECT_NE(ReadText(target).find(e2e::Emulator::kApiKey), std::string::npos) << what;
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0) << what;
    EXPECT_EQ(info.st_mode & 07777, 0600u) << what;
    EXPECT_EQ(info.st_uid, geteuid()) << what;
  }
}

TEST_P(LinkedStore, AFileOfAnotherUserIsNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  constexpr uid_t kOtherUser = 64123;  // no account has it
  const fs::path theirs = home_ / "dotfiles" / "theirs.json";
  const std::string before = R"({"NimbrelUsername": "someone"})";
  std::ofstream(theirs) << before;
  fs::permissions(theirs, static_cast<fs::perms>(0644));
  ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  fs::create_symlink(theirs, ConfigFile());

  const auto run = Configure();
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_EQ(run.err, "Failed to set the value of 'NimbrelApiEndpoint' -  write " + ConfigFile().string() +
                         ": it links to " + theirs.string() +
                         ", a file of another user (uid 64123); run the command as that user, or " +
                         "replace the link with a file of your own\n");
  EXPECT_EQ(ReadText(theirs), before);
  struct stat info {};
  ASSERT_EQ(stat(theirs.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOtherUser);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_TRUE(fs::is_symlink(ConfigFile()));
}

// The store is the same whatever the transport; the key is checked over REST.
INSTANTIATE_TEST_SUITE_P(Once, LinkedStore, ::testing::Values(e2e::Transport::Rest), e2e::TransportName);

}  // namespace
