// vs-create end to end: the interactive questions, the order built from
// flags, templates and an existing server, --export, --test, the order and
// what follows it (tags, user data, the table, --wait), and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "e2e/support/commands.h"
#include "paths.h"

namespace {

using e2e::json;
using e2e::ReadText;

// The input is piped and not echoed, so the prompts follow one another directly. Their order is
// also the order in which a test must supply its answers.
const std::string kQuestions =
    "\nHostname: > \nDomain: > \nCpu: > \nMemory: > \nDatacenter: > \nOperating System Code: > ";
// Asked before a real order unless -f is given. In an interactive run it comes after the six
// questions.
const std::string kConfirm = "\nThis action will incur charges on your account. Continue?> ";

class VsCreate : public e2e::CommandsTest {
 protected:
  // The emulator's own seed: its order options, images and servers.
  void SetUp() override {
    // This override replaces the base class's SetUp, which therefore has to be called by hand,
    // before the emulator is started.
    CommandsTest::SetUp();
    StartEmulator(e2e::BuiltInSeed());
  }

  // The order record built from the flags, as --export writes it.
  std::string Exported(std::vector<std::string> flags) {
    // Returns the file's text on success and the command's output otherwise, so that one helper
    // serves both the records and the usage errors.
    const auto file = home_ / "exported.json";
    // The home directory is shared by the calls within a test. A file left by an earlier call
    // would otherwise be taken for this one's result.
    std::filesystem::remove(file);
    flags.insert(flags.begin(), {"vs-create", "--export", file.string()});
    const auto result = Nimbrel(flags);
    // The status alone is not enough: usage errors exit with 0, and then only the absent file
    // tells that nothing was exported.
    if (result.status != 0 || !std::filesystem::exists(file)) return result.out + result.err;
    return ReadText(file);
  }

  // The help that vs-create prints after a usage error. It is read from the source tree, so a
  // change to the command's flags means a change to that golden file.
  std::string Help() {
    return ReadText(std::filesystem::path(paths::kSourceDir) / "tests/e2e/golden/vs_create_help.txt");
  }

  // vs-create with the six required flags and the given others.
  std::vector<std::string> Create(const std::vector<std::string>& others) {
    std::vector<std::string> args = {"vs-create"};
    // The required flags come first. A test can then repeat one of them in the others, as with a
    // second -d, and count on the later value being used.
    args.insert(args.end(), required_.begin(), required_.end());
    args.insert(args.end(), others.begin(), others.end());
    return args;
  }

  // The base record in FlagsBuildTheOrderRecord is built from these values, so the two must change
  // together.
  const std::vector<std::string> required_ = {"-H", "web1", "-D", "lab.example.com", "-c", "1",
                                              "-m", "1024", "-d", "dal10",           "-o", "CENTOS_LATEST"};
};

TEST_P(VsCreate, InteractiveAnswersOrderTheSixSettings) {
  // Six answers in the order of the questions, then "y" to accept the charges.
  const auto result = Nimbrel({"vs-create"}, "web1\nlab.example.com\n2\n2048\ndal10\nCENTOS_LATEST\ny\n");
  // The prompts contain "?" and ".", which have a meaning in a regular expression. The replacement
  // puts a backslash before each, $& being the matched text, so "Continue?" becomes "Continue\?".
  const std::regex expected(std::regex_replace(kQuestions + kConfirm, std::regex(R"([?.])"), R"(\$&)") +
                            "name      value   \n"
                            "id        \\d+   \n"
                            "FQDN      web1\\.lab\\.example\\.com   \n"
                            "created   \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[-+]\\d\\d:\\d\\d)   \n"
                            "guid      [-0-9a-f]+   \n");
  EXPECT_TRUE(std::regex_match(result.out, expected)) << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"POST Nimbrel_Virtual_Guest.json"}));
  // The answers for cpu and memory are sent as numbers. The billing, dedicated and private flags
  // are absent here, whereas an order built from flags carries them with their defaults.
  EXPECT_EQ(Body(0), json::parse(R"({"parameters":[{"datacenter":{"name":"dal10"},"domain":"lab.example.com",
    "hostname":"web1","localDiskFlag":true,"maxMemory":2048,"operatingSystemReferenceCode":"CENTOS_LATEST",
    "startCpus":2}]})"));
}

TEST_P(VsCreate, InvalidSettingsShowTheUsageAndTheHelp) {
  // The prefix is what is printed before the error: the questions when they were asked, otherwise
  // nothing.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string prefix;
    std::string message;
  };
  // The questions are asked only when the command stands alone; a single flag such as --force goes
  // straight to the checks. A cpu of 0 and a memory of "two" are both refused as not positive
  // integers. The case with -o and --image also names a missing template, and the error shows that
  // the conflict is found before the template is looked for.
  const Case cases[] = {
      {{"vs-create"}, "\n\n\n\n\n\n", kQuestions, "[-H|--hostname] is required."},
      {{"vs-create"},
       "web1\nlab\n0\n1024\ndal10\nX\n",
       kQuestions,
       "[-c|--cpu] is required and must be positive integer."},
      {{"vs-create"},
       "web1\nlab\n1\ntwo\ndal10\nX\n",
       kQuestions,
       "[-m|--memory] is required and must be positive integer."},
      {{"vs-create", "--force"}, "", "", "[-H|--hostname] is required."},
      {{"vs-create", "-H", "a", "-D", "b", "-c", "1", "-m", "1", "-d", "x"},
       "",
       "",
       "either [-o|--os] or [--image] is required."},
      {{"vs-create", "-o", "X", "--image", "1", "-t", "/nonexistent"},
       "",
       "",
       "[-o|--os] is not allowed with [--image]."},
      {{"vs-create", "-t", "/nonexistent/t.json"}, "", "", "Template file: /nonexistent/t.json does not exist."},
      // A device was once read whole (bad_alloc) and a pipe blocked forever.
      {{"vs-create", "-t", "/dev/zero"}, "", "", "read /dev/zero: not a regular file"},
  };
  for (const auto& c : cases) {
    const auto result = Nimbrel(c.args, c.input);
    // The help follows the message and the status is still 0, so a script cannot tell a usage
    // error by the exit status.
    EXPECT_EQ(result.out, c.prefix + "FAILED\nIncorrect Usage.\n " + c.message + "\n" + Help()) << c.message;
    EXPECT_EQ(result.status, 0);
  }
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

// The record built from the command line, seen through --export.
TEST_P(VsCreate, FlagsBuildTheOrderRecord) {
  // Members are in alphabetical order without spaces, as the json library writes them. The first
  // check compares text, so this order matters there; the cases below compare parsed values.
  const std::string base = R"({"datacenter":{"name":"dal10"},"dedicatedAccountHostOnlyFlag":false,)"
                           R"("domain":"lab.example.com","hostname":"web1","hourlyBillingFlag":true,)"
                           R"("localDiskFlag":true,"maxMemory":1024,"operatingSystemReferenceCode":"CENTOS_LATEST",)"
                           R"("privateNetworkOnlyFlag":false,"startCpus":1})";
  EXPECT_EQ(Exported(required_), base);

  struct Case {
    std::vector<std::string> flags;
    std::string expected;  // a JSON object merged into the base record, or the usage message
  };
  // Disk numbers skip "1": sizes 25 and 100 become devices "0" and "2", and five SAN disks become
  // 0, 2, 3, 4 and 5. The limits are tested at their edges, two and three local disks, five and
  // six on SAN. The billing word is case sensitive. A VLAN id may be hexadecimal, so 0x10 gives
  // 16, while "x" gives 0 instead of an error.
  const Case cases[] = {
      {{"--billing", "monthly"}, R"({"hourlyBillingFlag":false})"},
      {{"--billing", "Monthly"}, "[--billing] billing rate must be either hourly or monthly."},
      {{"--disk", "25", "--disk", "100"},
       R"({"blockDevices":[{"device":"0","diskImage":{"capacity":25}},{"device":"2","diskImage":{"capacity":100}}]})"},
      {{"--disk", "1", "--disk", "2", "--disk", "3"}, "Local disk number cannot excceed two."},
      {{"--san", "--disk", "1", "--disk", "2", "--disk", "3", "--disk", "4", "--disk", "5"},
       R"({"localDiskFlag":false,"blockDevices":[{"device":"0","diskImage":{"capacity":1}},)"
       R"({"device":"2","diskImage":{"capacity":2}},{"device":"3","diskImage":{"capacity":3}},)"
       R"({"device":"4","diskImage":{"capacity":4}},{"device":"5","diskImage":{"capacity":5}}]})"},
      {{"--san", "--disk", "1", "--disk", "2", "--disk", "3", "--disk", "4", "--disk", "5", "--disk", "6"},
       "San disk number cannot excceed five."},
      {{"-k", "11", "-k", "22"}, R"({"sshKeys":[{"id":11},{"id":22}]})"},
      {{"--key", "33"}, R"({"sshKeys":[{"id":33}]})"},
      {{"--dedicated", "--private", "-n", "100", "-i", "https://example.com/s.sh"},
       R"({"dedicatedAccountHostOnlyFlag":true,"privateNetworkOnlyFlag":true,"networkComponents":[{"maxSpeed":100}],)"
       R"("postInstallScriptUri":"https://example.com/s.sh"})"},
      {{"--vlan-public", "0x10", "--vlan-private", "x"},
       R"({"primaryNetworkComponent":{"networkVlan":{"id":16}},"primaryBackendNetworkComponent":{"networkVlan":{"id":0}}})"},
  };
  for (const auto& c : cases) {
    auto flags = required_;
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    const std::string out = Exported(flags);
    // A record begins with a brace and a message does not, not even one that begins with
    // "[--billing]", so the first character tells which is expected.
    if (c.expected.starts_with("{")) {
      json want = json::parse(base);
      // The merge replaces the named members and keeps the rest: {"hourlyBillingFlag":false}
      // changes that one flag of the base. Arrays are replaced whole, not joined.
      want.merge_patch(json::parse(c.expected));
      EXPECT_EQ(json::parse(out), want) << c.flags[0];
    } else {
      EXPECT_EQ(out, "FAILED\nIncorrect Usage.\n " + c.expected + "\n" + Help()) << c.flags[0];
    }
  }
  // Building and exporting a record needs no request, whether the flags are accepted or refused.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

TEST_P(VsCreate, ATemplateUnderTheFlags) {
  const auto file = home_ / "web.json";
  // --export takes precedence over --test: the file is written and nothing is sent for checking.
  // Monthly billing is stored so that the second half can show it is not taken over.
  auto exported = Nimbrel({"vs-create", "--export", file.string(), "--test", "-H", "web1", "-D", "lab.example.com",
                           "-c", "1", "-m", "1024", "-d", "dal10", "-o", "CENTOS_LATEST", "--billing", "monthly"});
  EXPECT_EQ(exported.out, "Virtual server template is exported to: " + file.string() + ".\n");
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The owner must be able to read and write the file, and nobody may execute it. The read and
  // write bits of group and others are left open, as they may depend on the umask.
  EXPECT_EQ(info.st_mode & 0600, 0600u);
  EXPECT_EQ(info.st_mode & 0111, 0u);

  // Given back with another host name: that name, the template's other members,
  // and billing set afresh from the command line.
  const auto result = Nimbrel({"vs-create", "-t", file.string(), "-H", "web2", "--test"});
  EXPECT_EQ(result.out, "The order is correct.\n");
  // --test posts the order to generateOrderTemplate, not to the address that creates a server.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"POST Nimbrel_Virtual_Guest/generateOrderTemplate.json"}));
  const json order = Body(0)["parameters"][0];
  EXPECT_EQ(order["hostname"], "web2");
  EXPECT_EQ(order["domain"], "lab.example.com");
  EXPECT_EQ(order["hourlyBillingFlag"], true);

  // A template that is not JSON counts as a usage error with status 0. Only the start of the
  // output is compared, which leaves the parser's own wording open.
  std::ofstream(home_ / "broken.json") << "{not json";
  const auto broken = Nimbrel({"vs-create", "-t", (home_ / "broken.json").string()});
  EXPECT_TRUE(broken.out.starts_with("FAILED\nIncorrect Usage.\n ")) << broken.out;
  EXPECT_EQ(broken.status, 0);
}

// api01 (100000022) is billed monthly: without --billing the order is still hourly.
TEST_P(VsCreate, LikeAnExistingServer) {
  // -H and -o are given beside --like, and the host name in the record is the one from the flag.
  const auto out = Exported({"--like", "100000022", "-H", "copy", "-o", "CENTOS_LATEST"});
  const json api01 = emulator_->State()["virtualGuests"][3];
  // The server is found by its position in the built-in seed. These two asserts stop the test if
  // the seed is reordered or the server's billing changes, since the checks below would then prove
  // nothing.
  ASSERT_EQ(api01["id"], 100000022);
  ASSERT_EQ(api01["hourlyBillingFlag"], false);
  const json order = json::parse(out);
  EXPECT_EQ(order["hostname"], "copy");
  EXPECT_EQ(order["hourlyBillingFlag"], true);
  // The id belongs to the existing server and must not reach a new order.
  EXPECT_FALSE(order.contains("id"));
  EXPECT_TRUE(order.contains("datacenter"));
  EXPECT_TRUE(order["startCpus"].is_number_integer());
  // The one request is the read of the existing server; the export itself adds none.
  EXPECT_EQ(ApiCalls().size(), 1u);
  EXPECT_TRUE(ApiCalls()[0].starts_with(Sent("GET Nimbrel_Virtual_Guest/100000022.json mask=mask[id, hostname,")))
      << ApiCalls()[0];

  // Cleared so that the first entry below belongs to the next command.
  emulator_->ResetLog();
  // An id that is not a number is not refused at once: "abc" becomes 0, server 0 is asked for, and
  // the failed lookup is reported as a usage error.
  const auto missing = Nimbrel({"vs-create", "--like", "abc", "--export", (home_ / "x.json").string()});
  EXPECT_TRUE(missing.out.starts_with("FAILED\nIncorrect Usage.\n ")) << missing.out;
  EXPECT_TRUE(ApiCalls()[0].starts_with(Sent("GET Nimbrel_Virtual_Guest/0.json"))) << ApiCalls()[0];
}

TEST_P(VsCreate, TestNeverOrdersAndADeclinedOrderIsAborted) {
  auto result = Nimbrel(Create({"--test"}));
  EXPECT_EQ(result.out, "The order is correct.\n");
  // The second -d overrides dal10. The refusal by the API gives status 1 and a reason on stderr,
  // unlike the usage errors.
  result = Nimbrel(Create({"-d", "nowhere", "--test"}));
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(result.err.empty());

  // The two --test runs have sent requests of their own, which would hide whether the declined
  // order sent any.
  emulator_->ResetLog();
  result = Nimbrel(Create({}), "no\n");
  EXPECT_EQ(result.out, kConfirm + "Aborted.\n");
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

TEST_P(VsCreate, AnOrderThenTagsUserDataAndTheWait) {
  // With -f there is no question, so no input is needed. A wait of 0 looks at the new server once
  // and reports it as not ready.
  const auto result = Nimbrel(Create({"--tag", "a", "--tag", "b", "-u", "role=web", "--wait", "0", "-f"}));
  EXPECT_TRUE(std::regex_search(result.out, std::regex("\nready     false   \n$"))) << result.out;
  EXPECT_EQ(result.status, 0);
  const auto calls = ApiCalls();
  // Asserted first because the lines below index up to the fourth call.
  ASSERT_EQ(calls.size(), 4u);
  // The emulator adds a new server at the end of its list, so the last one is the server just
  // ordered.
  const std::string id = emulator_->State()["virtualGuests"].back()["id"].dump();
  EXPECT_EQ(calls[0], Sent("POST Nimbrel_Virtual_Guest.json"));
  EXPECT_EQ(calls[1], Sent("POST Nimbrel_Virtual_Guest/" + id + "/setTags.json"));
  EXPECT_EQ(calls[2], Sent("POST Nimbrel_Virtual_Guest/" + id + "/setUserMetadata.json"));
  EXPECT_TRUE(calls[3].starts_with(Sent("GET Nimbrel_Virtual_Guest/" + id + ".json mask=mask["))) << calls[3];
  // Body 0 is the order, so the tags are body 1 and the user data body 2. Two --tag flags are
  // joined into the one string "a,b", while the user data is wrapped in a list of its own.
  EXPECT_EQ(Body(1), json::parse(R"({"parameters":["a,b"]})"));
  EXPECT_EQ(Body(2), json::parse(R"({"parameters":[["role=web"]]})"));
}

// A user-data file that cannot be read fails before anything is ordered, tested or exported.
TEST_P(VsCreate, AnUnreadableUserFileOrdersNothing) {
  const std::string missing = (home_ / "missing").string();
  const std::string large = (home_ / "large").string();
  // 1 << 20 is 1048576, the largest size allowed, so this file is over the limit by a single byte.
  std::ofstream(large) << std::string((1 << 20) + 1, 'x');
  const std::string exported = (home_ / "exported.json").string();
  struct Case {
    std::string file, error;
  };
  const Case cases[] = {
      {missing, "open " + missing + ": No such file or directory"},
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {large, "read " + large + ": larger than 1048576 bytes (1 MiB), the most a file may hold here"}};
  for (const auto& c : cases) {
    // The four ways to run the command: ordering without a question, testing, exporting, and
    // ordering after the question. The last has no flag of its own, hence the "(asked)" in the
    // trace.
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"-f"}, {"--test"}, {"--export", exported}, {}}) {
      SCOPED_TRACE(c.file + " " + (mode.empty() ? "(asked)" : mode.front()));
      emulator_->ResetLog();
      auto flags = mode;
      flags.insert(flags.end(), {"-F", c.file});
      // The "y" matters for the asked mode alone. There the output is still just FAILED, without
      // the question, so the file is read before the user is asked to accept charges.
      const auto result = Nimbrel(Create(flags), "y\n");
      EXPECT_EQ(result.out, "FAILED\n");
      EXPECT_EQ(result.err, c.error + "\n");
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
      EXPECT_FALSE(std::filesystem::exists(exported));
    }
  }

  // A readable file is sent after the order, as it is.
  emulator_->ResetLog();
  const auto data = home_ / "user-data";
  std::ofstream(data) << "#cloud-config\nruncmd: [true]\n";
  const auto result = Nimbrel(Create({"-F", data.string(), "-f"}));
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  const auto calls = ApiCalls();
  // Neither --tag nor --wait is given, so the order is followed by the user data and nothing else.
  ASSERT_EQ(calls.size(), 2u);
  const std::string id = emulator_->State()["virtualGuests"].back()["id"].dump();
  EXPECT_EQ(calls[0], Sent("POST Nimbrel_Virtual_Guest.json"));
  EXPECT_EQ(calls[1], Sent("POST Nimbrel_Virtual_Guest/" + id + "/setUserMetadata.json"));
  EXPECT_EQ(Body(1), json({{"parameters", {{"#cloud-config\nruncmd: [true]\n"}}}}));
}

TEST_P(VsCreate, FailuresAfterTheOrderLeaveTheServer) {
  // 1000 MB is not a memory size on offer: the order fails and nothing follows it.
  const auto result = Nimbrel({"vs-create", "-H", "web1", "-D", "lab.example.com", "-c", "1", "-m", "1000", "-d",
                               "dal10", "-o", "CENTOS_LATEST", "--tag", "x", "-f"});
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.status, 1);
  // The order request is in the log, so the API refuses the size and not the command. The --tag is
  // there to show that no setTags call follows a failed order.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"POST Nimbrel_Virtual_Guest.json"}));
}

INSTANTIATE_TEST_SUITE_P(Over, VsCreate, e2e::BothTransports(), e2e::TransportName);

}  // namespace
