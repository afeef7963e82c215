// vs-detail and vs-credentials end to end: the property sheet and the password table of one
// server, the identifier checks, and the API's refusal of an unknown server.
#include <gtest/gtest.h>

#include "e2e/support/commands.h"

namespace {

using e2e::json;

// Compared character by character with the request, including the two spaces before maxCpu.
// Passwords and billing are asked for even without --passwords and --price, so those flags decide
// what is shown and not what is fetched.
const std::string kDetailMask =
    "mask[id, globalIdentifier, hostname, domain, fullyQualifiedDomainName, status.name, powerState.name, "
    "activeTransaction, datacenter.name, "
    "operatingSystem[softwareLicense[softwareDescription[name,version]],passwords[username,password]],  maxCpu, "
    "maxMemory, primaryIpAddress, primaryBackendIpAddress, privateNetworkOnlyFlag, dedicatedAccountHostOnlyFlag, "
    "createDate, modifyDate, billingItem[nextInvoiceTotalRecurringAmount, recurringFee, "
    "children[nextInvoiceTotalRecurringAmount], orderItem.order.userRecord.username], notes, tagReferences.tag.name, "
    "networkVlans[id,vlanNumber,networkSpace]]";
const std::string kCredentialsMask = "mask[operatingSystem[passwords[username,password]]]";

// Printed when the number or order of the arguments is wrong, but not when the identifier fails to
// parse. The last line, three spaces and a newline, is part of the output.
const std::string kHelp =
    "NAME:\n"
    "   nimbrel vs-detail - corvane nb vs-detail [OPTIONS] IDENTIFIER\n"
    "\n"
    "USAGE:\n"
    "   nimbrel vs-detail [command options] [arguments...]\n"
    "\n"
    "OPTIONS:\n"
    "   --passwords     Show passwords (check over your shoulder!)\n"
    "   --price         Show associated prices\n"
    "   --output value  Output format. Options are: table,json. Default is: table\n"
    "   \n";

// app1 has every row of the sheet; bare has only what the sheet always shows, an operating
// system without a version and a billing item without a recurring fee.
json DetailSeed() {
  json app = e2e::Guest(201, "app1");
  e2e::SetAddresses(app, "169.60.1.5", "10.1.2.3");
  e2e::SetTags(app, {"web", "prod"});
  app["activeTransaction"] = {{"id", 9}, {"transactionStatus", {{"name", "CLOUD_BACKUP"}}}};
  // The middle password entry has no username and must appear in neither command's output. The
  // quote in one password and the space in another show that values are printed unescaped.
  app["operatingSystem"] = {
      {"softwareLicense", {{"softwareDescription", {{"name", "Ubuntu"}, {"version", "22.04-64 Minimal"}}}}},
      {"passwords",
       {{{"username", "root"}, {"password", "s3cr\"t"}},
        {{"password", "orphan"}},
        {{"username", "ubuntu"}, {"password", "p w"}}}}};
  app["privateNetworkOnlyFlag"] = false;
  app["dedicatedAccountHostOnlyFlag"] = true;
  app["notes"] = "rack 12";
  // The price is the server's next invoice amount plus those of its children: 10.5 + 1.25 + 2 =
  // 13.75, the child without an amount adding nothing. The recurring fee of 54 is not part of the
  // sum.
  app["billingItem"] = {{"recurringFee", 54},
                        {"nextInvoiceTotalRecurringAmount", 10.5},
                        {"children",
                         {{{"nextInvoiceTotalRecurringAmount", 1.25}},
                          {{"categoryCode", "ram"}},
                          {{"nextInvoiceTotalRecurringAmount", 2}}}},
                        {"orderItem", {{"order", {{"userRecord", {{"username", "dana"}}}}}}}};
  // The middle VLAN has no number and gets no row, so three VLANs make two rows.
  app["networkVlans"] = {{{"id", 2200000}, {"vlanNumber", 1100}, {"networkSpace", "PUBLIC"}},
                         {{"id", 2200001}, {"networkSpace", "PRIVATE"}},
                         {{"id", 2200002}, {"vlanNumber", 1500}, {"networkSpace", "PRIVATE"}}};

  // Written out by hand rather than taken from Guest, whose ready-made values would fill rows that
  // this server must lack.
  json bare = {{"id", 202},
               {"globalIdentifier", "guid-202"},
               {"hostname", "bare"},
               {"domain", "example.com"},
               {"operatingSystem", {{"softwareLicense", {{"softwareDescription", {{"name", "Debian"}}}}}}},
               {"billingItem", {{"nextInvoiceTotalRecurringAmount", 5}}},
               {"tagReferences", json::array()}};
  return e2e::SeedWith({{"virtualGuests", {app, bare}}});
}

class VsDetail : public e2e::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartEmulator(DetailSeed());
  }
};

// The first column is as wide as its longest label, here "vlan type/number/id" with 19 characters,
// plus three spaces. A longer label would shift all the values.
const std::string kSheet =
    "Name                  Value   \n"
    "id                    201   \n"
    "guid                  guid-201   \n"
    "hostname              app1   \n"
    "domain                example.com   \n"
    "fqdn                  app1.example.com   \n"
    "status                Active   \n"
    "state                 Running   \n"
    "active transation     CLOUD_BACKUP   \n"
    "datacenter            dal10   \n"
    "os                    Ubuntu   \n"
    "os version            22.04-64 Minimal   \n"
    "cpu cores             2   \n"
    "memory                4096   \n"
    "public ip             169.60.1.5   \n"
    "private ip            10.1.2.3   \n"
    "private network       false   \n"
    "private cpu           true   \n"
    "created               2024-01-01T08:00:00-06:00   \n"
    "modified              2024-01-02T09:30:00Z   \n"
    "owner                 dana   \n"
    "notes                 rack 12   \n"
    "tag                   web,prod   \n"
    "vlan type/number/id   PUBLIC 1100 2200000   \n"
    "vlan type/number/id   PRIVATE 1500 2200002   \n";

TEST_P(VsDetail, ShowsTheWholeSheet) {
  const auto result = Nimbrel({"vs-detail", "201"});
  EXPECT_EQ(result.out, kSheet);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"GET Nimbrel_Virtual_Guest/201.json mask=" + kDetailMask}));
}

TEST_P(VsDetail, PasswordsAndPriceAddRowsAtTheEnd) {
  const auto result = Nimbrel({"vs-detail", "--passwords", "--price", "201"});
  // The rows added by the flags have shorter labels than the VLAN rows, so the sheet before them
  // stays the same to the character. The price is printed with six decimals.
  EXPECT_EQ(result.out, kSheet +
                            "username/password     root s3cr\"t   \n"
                            "username/password     ubuntu p w   \n"
                            "price rate            13.750000   \n");
  EXPECT_EQ(result.status, 0);
}

TEST_P(VsDetail, RowsOfAbsentValuesAreLeftOut) {
  // Here both flags come after the identifier, which is accepted. Flags on both sides of it are
  // refused, as WrongArgumentsMakeNoRequest shows.
  const auto result = Nimbrel({"vs-detail", "202", "--passwords", "--price"});
  // Both flags are set, yet there is no password row, as there are no passwords, and no price row
  // despite an invoice amount of 5, as the recurring fee is absent. An operating system without a
  // version loses its name row too. The column is narrower because "hostname" is now the longest
  // label.
  EXPECT_EQ(result.out,
            "Name       Value   \n"
            "id         202   \n"
            "guid       guid-202   \n"
            "hostname   bare   \n"
            "domain     example.com   \n"
            "fqdn       bare.example.com   \n");
  EXPECT_EQ(result.status, 0);
}

TEST_P(VsDetail, ThroughTheHost) {
  // Run through the host, the command must give the same sheet as when it is run directly.
  const auto result = Corvane({"vs-detail", "201"});
  EXPECT_EQ(result.out, kSheet);
  EXPECT_EQ(result.status, 0);
}

TEST_P(VsDetail, WrongArgumentsMakeNoRequest) {
  // There are two kinds of failure. A wrong count or placing of arguments prints the help and
  // exits with 0. An identifier that does not parse prints its reason on stderr, no help, and
  // exits with 1. Identifiers are decimal only, so 0x10 is refused, and twenty nines exceed what
  // 64 bits can hold.
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {{"vs-detail"}, "FAILED\nIncorrect Usage.\n\n" + kHelp, "", 0},
      {{"vs-detail", "201", "202"}, "FAILED\nIncorrect Usage.\n\n" + kHelp, "", 0},
      {{"vs-detail", "--price", "201", "--passwords"}, "FAILED\nIncorrect Usage.\n\n" + kHelp, "", 0},
      {{"vs-detail", "abc"}, "FAILED\nIncorrect Usage.\n\n", "parsing \"abc\": invalid syntax\n", 1},
      {{"vs-detail", "0x10"}, "FAILED\nIncorrect Usage.\n\n", "parsing \"0x10\": invalid syntax\n", 1},
      {{"vs-detail", "99999999999999999999"},
       "FAILED\nIncorrect Usage.\n\n",
       "parsing \"99999999999999999999\": value out of range\n",
       1},
      {{"vs-credentials", "1", "2"},
       "FAILED\nIncorrect Usage.\n\n"
       "NAME:\n"
       "   nimbrel vs-credentials - corvane nb vs-credentials [OPTIONS] IDENTIFIER\n\n"
       "USAGE:\n"
       "   nimbrel vs-credentials [command options] [arguments...]\n\n"
       "OPTIONS:\n"
       "   --output value  Output format. Options are: table,json. Default is: table\n"
       "   \n",
       "",
       0},
      {{"vs-credentials", "web1"}, "FAILED\nIncorrect Usage.\n\n", "parsing \"web1\": invalid syntax\n", 1},
  };
  for (const auto& c : cases) {
    const auto result = Nimbrel(c.args);
    EXPECT_EQ(result.out, c.out) << c.args.back();
    EXPECT_EQ(result.err, c.err) << c.args.back();
    EXPECT_EQ(result.status, c.status) << c.args.back();
  }
  // Checked once after the loop, as the log gathers the calls of all the cases.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

TEST_P(VsDetail, AnUnknownServerShowsTheApiError) {
  for (const char* command : {"vs-detail", "vs-credentials"}) {
    // 404 is simply an id that the seed lacks. It happens to equal the HTTP status, so the number
    // stands twice in the message for different reasons.
    const auto result = Nimbrel({command, "404"});
    EXPECT_EQ(result.out, "FAILED\n") << command;
    EXPECT_EQ(result.err, "Nimbrel_Exception_NotFound: Unable to find object with id of '404'. (HTTP 404)\n")
        << command;
    EXPECT_EQ(result.status, 1) << command;
  }
}

TEST_P(VsDetail, CredentialsListsCompleteEntriesInOrder) {
  auto result = Nimbrel({"vs-credentials", "201"});
  EXPECT_EQ(result.out,
            "username   password   \n"
            "root       s3cr\"t   \n"
            "ubuntu     p w   \n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // A leading plus is accepted and dropped, as the request for 202 below shows. A server without
  // passwords still gives the heading line and status 0.
  result = Nimbrel({"vs-credentials", "+202"});
  EXPECT_EQ(result.out, "username   password   \n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{"GET Nimbrel_Virtual_Guest/201.json mask=" + kCredentialsMask,
                                                      "GET Nimbrel_Virtual_Guest/202.json mask=" + kCredentialsMask}));
}

TEST_P(VsDetail, ColourMarksTheRowLabels) {
  // Set before the commands run, as it is their environment that turns colour on.
  env_["CORVANE_COLOR"] = "true";
  const auto result = Nimbrel({"vs-credentials", "201"});
  // Column widths count visible characters, not the escape codes: "root" is followed by seven
  // spaces, four to match "username" and three between columns. The headings and the first column
  // are coloured, the passwords are not.
  EXPECT_EQ(result.out,
            "\x1b[1;38musername\x1b[0m   \x1b[1;38mpassword\x1b[0m   \n"
            "\x1b[1;36mroot\x1b[0m       s3cr\"t   \n"
            "\x1b[1;36mubuntu\x1b[0m     p w   \n");
  const auto failed = Nimbrel({"vs-detail", "x"});
  // On a failure the colour is confined to the word FAILED, and the reset comes before the
  // newline.
  EXPECT_EQ(failed.out, "\x1b[1;31mFAILED\x1b[0m\nIncorrect Usage.\n\n");
}

INSTANTIATE_TEST_SUITE_P(Over, VsDetail, e2e::BothTransports(), e2e::TransportName);

}  // namespace
