// vs-capture end to end: which disks are sent, the name and note parameters,
// the transaction table, and the usage errors.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/support/commands.h"

namespace {

using e2e::json;

// The number is a string, as the API gives it. With --all, the disks whose mount type is "Swap" or
// "CD" are left out of the capture, so the default "Disk" makes one that may be sent. The capacity
// is the same throughout because no test here looks at it.
json Device(const std::string& number, const std::string& mountType = "Disk") {
  return {{"device", number}, {"mountType", mountType}, {"diskImage", {{"capacity", 25}}}};
}

class VsCapture : public e2e::CommandsTest {
 protected:
  // A test calls this before its first command, since the set of disks is what differs between
  // tests. The server's id 123 is the one the commands below name.
  void StartWith(json devices) {
    json guest = e2e::Guest(123, "web1");
    guest["blockDevices"] = std::move(devices);
    StartEmulator(e2e::SeedWith({{"virtualGuests", {guest}}}));
  }

  // The parameters are positional: the image name, the list of disks, then the note.
  json LastParameters() { return LastBody()["parameters"]; }
};

TEST_P(VsCapture, TheBootDiskAloneByDefault) {
  // Device "2" is an ordinary disk too, so its absence from the request shows that the default
  // picks the boot disk by number and not by mount type.
  StartWith({Device("0"), Device("1", "Swap"), Device("2"), Device("3", "CD")});
  const auto result = Nimbrel({"vs-capture", "123", "-n", "golden"});
  // The transaction's time is the emulator's clock, shown in UTC.
  const std::regex table(
      "name             value   \n"
      "vs_id            123   \n"
      "date_time        \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ   \n"
      "transaction      CLOUD_IMAGE_CAPTURE   \n"
      "transaction_id   \\d+   \n"
      "all_disks        false   \n");
  // regex_match must cover the whole output, so an extra or missing row fails as well. The
  // transaction id and the time change from run to run and are matched by shape.
  EXPECT_TRUE(std::regex_match(result.out, table)) << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"GET Nimbrel_Virtual_Guest/123.json mask=mask[id,blockDevices]",
                                                      "POST Nimbrel_Virtual_Guest/123/createArchiveTransaction.json"}));
  const json parameters = LastParameters();
  // The sizes are asserted before indexing because reading past the end of a const json array is
  // undefined.
  ASSERT_EQ(parameters.size(), 3u);
  EXPECT_EQ(parameters[0], "golden");
  ASSERT_EQ(parameters[1].size(), 1u);
  EXPECT_EQ(parameters[1][0]["device"], "0");
  // Without --note an empty string still takes the third place.
  EXPECT_EQ(parameters[2], "");
}

TEST_P(VsCapture, AllDisksButSwapAndCd) {
  StartWith({Device("0"), Device("1", "Swap"), Device("2"), Device("3", "CD")});
  const auto result = Nimbrel({"vs-capture", "123", "--name=all of it", "--all", "--note", "before upgrade"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("all_disks        true   \n"), std::string::npos) << result.out;
  // Read before image-list runs, while the capture is still the last command sent.
  const json parameters = LastParameters();
  ASSERT_EQ(parameters[1].size(), 2u);
  EXPECT_EQ(parameters[1][0]["device"], "0");
  EXPECT_EQ(parameters[1][1]["device"], "2");
  EXPECT_EQ(parameters[2], "before upgrade");
  // The same emulator now lists the captured image under its name, spaces included.
  EXPECT_NE(Nimbrel({"image-list", "--private"}).out.find("all of it"), std::string::npos);
}

// Without a device "0" nothing is selected; the API refuses the empty list.
TEST_P(VsCapture, NoBootDiskSendsAnEmptyList) {
  StartWith({Device("2")});
  const auto result = Nimbrel({"vs-capture", "123", "-n", "x"});
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.status, 1);
  // The body exists, so the request did go out, and with an empty array rather than null.
  EXPECT_EQ(LastParameters()[1], json::array());
}

TEST_P(VsCapture, UsageErrors) {
  StartWith({Device("0")});
  auto result = Nimbrel({"vs-capture", "123"});
  EXPECT_EQ(result.out, "FAILED\nIncorrect Usage.\n [-n|--name] is required.\n");
  EXPECT_EQ(result.status, 0);
  // The identifier is checked before the name: -n is missing here too, yet the error is about
  // "abc". It also ends with status 1, where the missing name gives 0.
  result = Nimbrel({"vs-capture", "abc"});
  EXPECT_EQ(result.out, "FAILED\nIncorrect Usage.\n\n");
  EXPECT_EQ(result.err, "parsing \"abc\": invalid syntax\n");
  EXPECT_EQ(result.status, 1);
  // The log was not cleared in between, so this covers both runs.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

// A TEST_P runs only when its suite is instantiated: this line runs the tests above once for each
// transport.
INSTANTIATE_TEST_SUITE_P(Over, VsCapture, e2e::BothTransports(), e2e::TransportName);

}  // namespace
