// vs-edit end to end: the calls each flag makes and their order, refused
// speeds, user data from a flag or a file, the host name and domain round
// trip, and the messages of false answers.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/support/commands.h"

namespace {

using e2e::json;

class VsEdit : public e2e::CommandsTest {
 protected:
  // The override replaces the base fixture's SetUp, so that one is called explicitly first. Both
  // ports start at 1000, which the speed tests depend on.
  void SetUp() override {
    CommandsTest::SetUp();
    json guest = e2e::Guest(123, "web1");
    e2e::SetAddresses(guest, "169.1.1.1", "10.1.1.1");
    guest["primaryNetworkComponent"]["speed"] = 1000;
    guest["primaryBackendNetworkComponent"]["speed"] = 1000;
    StartEmulator(e2e::SeedWith({{"virtualGuests", {guest}}}));
  }
};

TEST_P(VsEdit, SpeedsTagsAndUserDataInTheirOrder) {
  // The private speed is given before the public one and the tags after both, yet the calls go out
  // as tags, public, private, user data. The order therefore comes from the command and not from
  // the command line.
  const auto result = Nimbrel({"vs-edit", "123", "--private-speed", "1000", "--public-speed", "100", "--tag", "web",
                               "--tag", "prod", "-u", "role=web"});
  EXPECT_EQ(result.out, "Virtual server instance: 123 is updated.\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(),
            Sent(std::vector<std::string>{"POST Nimbrel_Virtual_Guest/123/setTags.json",
                                          "POST Nimbrel_Virtual_Guest/123/setPublicNetworkInterfaceSpeed.json",
                                          "POST Nimbrel_Virtual_Guest/123/setPrivateNetworkInterfaceSpeed.json",
                                          "POST Nimbrel_Virtual_Guest/123/setUserMetadata.json"}));
  // Both tags travel as one string joined with a comma. The user data has an extra pair of
  // brackets because the single parameter is itself a list of strings.
  EXPECT_EQ(Bodies(), (std::vector<json>{
                          json::parse(R"({"parameters":["web,prod"]})"), json::parse(R"({"parameters":[100]})"),
                          json::parse(R"({"parameters":[1000]})"), json::parse(R"({"parameters":[["role=web"]]})")}));
}

TEST_P(VsEdit, NoFlagChangesNothingAndSaysSo) {
  // Success is reported without any request, so this message alone does not show that the server
  // exists.
  const auto result = Nimbrel({"vs-edit", "123"});
  EXPECT_EQ(result.out, "Virtual server instance: 123 is updated.\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

TEST_P(VsEdit, AnEmptyTagRemovesAllTags) {
  // An empty value still counts as a given flag: the request is sent with an empty string, unlike
  // the run with no flag, which sends nothing.
  EXPECT_EQ(Nimbrel({"vs-edit", "123", "--tag", ""}).status, 0);
  EXPECT_EQ(Bodies(), std::vector<json>{json::parse(R"({"parameters":[""]})")});
}

// Each value is checked when its own step is reached, not up front. A refused speed therefore
// leaves the earlier steps done, here the tags.
TEST_P(VsEdit, RefusedSpeedsEndTheCommandAfterEarlierSteps) {
  auto result = Nimbrel({"vs-edit", "123", "--tag", "a", "--public-speed", "5"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Public network interface speed must be in: 0, 10, 100, 1000, 10000 (Mbps).\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"POST Nimbrel_Virtual_Guest/123/setTags.json"}));

  // Clears the setTags call of the first run, so the empty list below shows that a lone refused
  // speed sends nothing.
  emulator_->ResetLog();
  result = Nimbrel({"vs-edit", "123", "--private-speed=20"});
  EXPECT_EQ(result.err, "Private network interface speed must be in: 0, 10, 100, 1000, 10000 (Mbps).\n");
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));

  // 10000 is allowed here but more than the port was ordered with: the API answers false.
  result = Nimbrel({"vs-edit", "123", "--public-speed", "10000"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Failed to set public network interface speed for virtual server instace: 123.\n");
  EXPECT_EQ(result.status, 1);
}

TEST_P(VsEdit, UserDataFromAFileOrAFlagNotBoth) {
  const auto file = home_ / "user data.txt";
  // The stream is a temporary and is closed at the end of this statement, so the file is complete
  // before the command opens it. The text holds quotes, a percent sign and line breaks to show
  // that it arrives unchanged, last line break included.
  std::ofstream(file) << "#cloud-config\nruncmd: [\"echo 100%\"]\n";
  auto result = Nimbrel({"vs-edit", "123", "-F", file.string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Bodies(),
            std::vector<json>{json::parse(R"({"parameters":[["#cloud-config\nruncmd: [\"echo 100%\"]\n"]]})")});

  emulator_->ResetLog();
  // The clash of -u and -F is noticed only at the user data step, so the tag call has already gone
  // out by then.
  result = Nimbrel({"vs-edit", "123", "--tag", "x", "-u", "a", "-F", file.string()});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "[-u|--userdata] is not allowed with [-F|--userfile].\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"POST Nimbrel_Virtual_Guest/123/setTags.json"}));

  result = Nimbrel({"vs-edit", "123", "-F", (home_ / "missing").string()});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "open " + (home_ / "missing").string() + ": No such file or directory\n");
  EXPECT_EQ(result.status, 1);
}

// A rename reads the server, changes the field and puts the result back. Fields that were not
// asked for must survive the trip, hence the checks on domain and id after changing only the host
// name.
TEST_P(VsEdit, HostNameAndDomainGoBackInTheWholeRecord) {
  auto result = Nimbrel({"vs-edit", "123", "-H", "web2"});
  EXPECT_EQ(result.out, "Virtual server instance: 123 is updated.\n");
  EXPECT_EQ(ApiCalls(),
            Sent(std::vector<std::string>{"GET Nimbrel_Virtual_Guest/123.json", "PUT Nimbrel_Virtual_Guest/123.json"}));
  // The PUT is the last request, so its body is at the back; the record is its first parameter.
  const json sent = Bodies().back()["parameters"][0];
  EXPECT_EQ(sent["hostname"], "web2");
  EXPECT_EQ(sent["domain"], "example.com");
  EXPECT_EQ(sent["id"], 123);

  emulator_->ResetLog();
  // A refusal from the API on this path prints FAILED to standard output, whereas the speed and
  // user data errors above leave it empty.
  result = Nimbrel({"vs-edit", "123", "-D", "not a domain"});
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("The domain is not valid."), std::string::npos) << result.err;

  // Reads the server through another command to show that the new host name was stored, and that
  // the refused domain did not undo it.
  result = Nimbrel({"vs-list"});
  EXPECT_NE(result.out.find("web2"), std::string::npos) << result.out;
}

// The same tests run over each transport, with TransportName supplying the suffix of the test
// names.
INSTANTIATE_TEST_SUITE_P(Over, VsEdit, e2e::BothTransports(), e2e::TransportName);

}  // namespace
