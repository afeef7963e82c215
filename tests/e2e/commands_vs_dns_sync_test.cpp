// vs-dns-sync end to end: which records are synchronised and in what order,
// exact matching of forward records, the PTR record found under the last part
// of the address, and the failures that stop the sync.
#include <gtest/gtest.h>

#include "e2e/support/commands.h"

namespace {

using e2e::json;

// Builds one entry of a zone's resourceRecords in the shape the seed expects. For the A record
// test the filter is matched on host, data, type and ttl together, so a seeded record is found
// only if all four agree with what the command asks for.
json Record(std::int64_t id, std::int64_t zone, const std::string& host, const std::string& type,
            const std::string& data, std::int64_t ttl) {
  return {{"id", id}, {"domainId", zone}, {"host", host}, {"type", type}, {"data", data}, {"ttl", ttl}};
}

class VsDnsSync : public e2e::CommandsTest {
 protected:
  // Server 123 is web1.example.com at 169.60.130.13, with an IPv6 address.
  void StartWith(json forward, json reverse, json zones = json::array({"example.com"})) {
    json guest = e2e::Guest(123, "web1");
    e2e::SetAddresses(guest, "169.60.130.13", "10.1.1.13");
    guest["primaryNetworkComponent"]["primaryVersion6IpAddressRecord"] = {{"ipAddress", "2001:db8::13"}};
    json dnsDomains = json::array();
    // Ids are handed out from 500 in the order of the names, so two zones called example.com
    // become 500 and 501 and stay distinct. Tests rely on 500 being the first zone, since it
    // appears in the expected paths.
    std::int64_t id = 500;
    for (const auto& name : zones) {
      dnsDomains.push_back({{"id", id}, {"name", name}, {"resourceRecords", id == 500 ? forward : json::array()}});
      ++id;
    }
    json reverseDomains = {{{"id", 600}, {"name", "130.60.169.in-addr.arpa"}, {"resourceRecords", reverse}}};
    StartEmulator(
        e2e::SeedWith({{"virtualGuests", {guest}}, {"dnsDomains", dnsDomains}, {"reverseDomains", reverseDomains}}));
  }

  // The calls without their masks and filters.
  std::vector<std::string> Methods() {
    std::vector<std::string> methods;
    for (const auto& call : ApiCalls())
      methods.push_back(call.substr(0, std::min(call.find(" mask="), call.find(" filter="))));
    return methods;
  }
};

TEST_P(VsDnsSync, WithoutFlagsTheARecordThenThePtrRecord) {
  // The A record already has the right address and the ttl of 7200 used when no --ttl is given, so
  // it is matched and written again. The PTR record differs in both name and ttl, which makes the
  // edit visible in the state checked at the end.
  StartWith({Record(900, 500, "web1", "a", "169.60.130.13", 7200)},
            {Record(901, 600, "13", "ptr", "old.example.com.", 3600)});
  // -f skips the question, so no input is supplied and the output starts directly with the first
  // result.
  const auto result = Nimbrel({"vs-dns-sync", "123", "-f"});
  EXPECT_EQ(result.out,
            "Synchronized A record for virtual server instance: 123.\n"
            "Synchronized PTR record for virtual server instance: 123.\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      ApiCalls(),
      Sent(std::vector<std::string>{
          "GET Nimbrel_Virtual_Guest/123.json "
          "mask=mask[id,globalIdentifier,fullyQualifiedDomainName,hostname,domain,primaryBackendIpAddress,"
          "primaryIpAddress,primaryNetworkComponent[id,primaryIpAddress,primaryVersion6IpAddressRecord["
          "ipAddress]]]",
          R"(GET Nimbrel_Account/getDomains.json mask=id filter={"domains":{"name":{"operation":"example.com"}}})",
          "GET Nimbrel_Dns_Domain/500/getResourceRecords.json "
          "mask=mask[id,expire,domainId,host,minimum,refresh,retry,mxPriority,ttl,type,data,responsiblePerson] "
          R"(filter={"resourceRecords":{"data":{"operation":"169.60.130.13"},"domainId":{"operation":500},)"
          R"("host":{"operation":"web1"},"ttl":{"operation":7200},"type":{"operation":"a"}}})",
          "PUT Nimbrel_Dns_Domain_ResourceRecord/900.json",
          "GET Nimbrel_Virtual_Guest/123/getReverseDomainRecords.json",
          "PUT Nimbrel_Dns_Domain_ResourceRecord/901.json"}));
  // The PTR record found under the last part of the address was edited in place.
  const json ptr = emulator_->State()["reverseDomains"][0]["resourceRecords"];
  // The size is asserted before the elements are read, because a second record would mean the
  // command had created one instead of editing 901.
  ASSERT_EQ(ptr.size(), 1u);
  EXPECT_EQ(ptr[0]["data"], "web1.example.com");
  EXPECT_EQ(ptr[0]["ttl"], 7200);
}

TEST_P(VsDnsSync, ARecordOfAnotherAddressGetsASecondOneBesideIt) {
  // The host and type match but the address ends in 99, not 13, so the exact lookup finds nothing.
  // The command then creates a record, and no PUT to 900 appears among the calls.
  StartWith({Record(900, 500, "web1", "a", "169.60.130.99", 7200)}, json::array());
  const auto result = Nimbrel({"vs-dns-sync", "123", "-f", "--ttl", "300"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Methods(),
            Sent(std::vector<std::string>{"GET Nimbrel_Virtual_Guest/123.json", "GET Nimbrel_Account/getDomains.json",
                                          "GET Nimbrel_Dns_Domain/500/getResourceRecords.json",
                                          "POST Nimbrel_Dns_Domain/500/createARecord.json",
                                          "GET Nimbrel_Virtual_Guest/123/getReverseDomainRecords.json",
                                          "POST Nimbrel_Dns_Domain/createPtrRecord.json"}));
  // The index is the position in the whole list of calls, GETs included: 3 is createARecord and 5
  // is createPtrRecord. The A record takes the bare host name, the PTR record the address and the
  // full name, and both carry the 300 from --ttl.
  EXPECT_EQ(Body(3), json::parse(R"({"parameters":["web1","169.60.130.13",300]})"));
  EXPECT_EQ(Body(5), json::parse(R"({"parameters":["169.60.130.13","web1.example.com",300]})"));
}

TEST_P(VsDnsSync, OnlyTheAaaaRecordWhenAskedAlone) {
  StartWith(json::array(), json::array());
  // Without -f the command reads its answer from the second argument. The question ends without a
  // line break, so the result follows it on the same line.
  const auto result = Nimbrel({"vs-dns-sync", "123", "--aaaa-record"}, "y\n");
  EXPECT_EQ(result.out,
            "\nAttempt to update DNS records for virtual server instance: 123. Continue?> "
            "Synchronized AAAA record for virtual server instance: 123.\n");
  // There is no reverse lookup at the end: naming one record type switches off the others that run
  // without flags.
  EXPECT_EQ(Methods(),
            Sent(std::vector<std::string>{"GET Nimbrel_Virtual_Guest/123.json", "GET Nimbrel_Account/getDomains.json",
                                          "GET Nimbrel_Dns_Domain/500/getResourceRecords.json",
                                          "POST Nimbrel_Dns_Domain/500/createAaaaRecord.json"}));
}

TEST_P(VsDnsSync, DeclinedChangesNothing) {
  StartWith(json::array(), json::array());
  const auto result = Nimbrel({"vs-dns-sync", "123"}, "n\n");
  // Declining is a normal end with status 0. The question comes before even the server lookup,
  // which is why no request is expected.
  EXPECT_EQ(result.out, "\nAttempt to update DNS records for virtual server instance: 123. Continue?> Aborted.\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

TEST_P(VsDnsSync, FailuresStopTheSync) {
  // Each case gives the zones and forward records to seed, the extra flags, the error text, and
  // the number of requests made before the command gives up.
  struct Case {
    json forward;
    json zones;
    std::vector<std::string> args;
    std::string err;
    std::size_t calls;
  };
  // The first case shows that even --ptr alone needs the forward zone. The second has two zones of
  // the same name, reported just like none. In the third, both records match the default ttl of
  // 7200, so the lookup returns two; stopping at 3 calls means the PTR step is not reached either.
  const Case cases[] = {
      {json::array(),
       json::array({"example.org"}),
       {"--ptr"},
       "Failed to find ID for domain: example.com under your account.\n",
       2},
      {json::array(),
       json::array({"example.com", "example.com"}),
       {},
       "Failed to find ID for domain: example.com under your account.\n",
       2},
      {{Record(900, 500, "web1", "a", "169.60.130.13", 7200), Record(902, 500, "web1", "a", "169.60.130.13", 7200)},
       json::array({"example.com"}),
       {},
       "Aborting A record sync, found 2 A records exists!\n",
       3},
  };
  for (const auto& c : cases) {
    // The emulator is started anew for each case, so the call count belongs to that case alone.
    // The empty braces make a null json for the reverse records, which is harmless because each
    // case ends before the reverse lookup.
    StartWith(c.forward, {}, c.zones);
    auto args = c.args;
    args.insert(args.begin(), {"vs-dns-sync", "123", "-f"});
    const auto result = Nimbrel(args);
    EXPECT_EQ(result.out, "FAILED\n");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(ApiCalls().size(), c.calls) << c.err;
  }
}

// Seeds its own server instead of using StartWith, which gives its server an IPv6 address. The two
// calls are the server and the zone lookup, so the missing address is reported only after both.
TEST_P(VsDnsSync, AServerWithoutIpv6AddressFailsAfterTheZoneLookup) {
  json guest = e2e::Guest(124, "db1");
  e2e::SetAddresses(guest, "169.60.130.14", "10.1.1.14");
  StartEmulator(
      e2e::SeedWith({{"virtualGuests", {guest}},
                     {"dnsDomains", {{{"id", 500}, {"name", "example.com"}, {"resourceRecords", json::array()}}}}}));
  const auto result = Nimbrel({"vs-dns-sync", "124", "-f", "--aaaa-record"});
  EXPECT_EQ(result.out, "FAILED\n");
  EXPECT_EQ(result.err, "No IP V6 address associated with virtual server instance: 124.\n");
  EXPECT_EQ(ApiCalls().size(), 2u);
}

// Runs each test above once for every transport in BothTransports; TEST_P bodies do not run
// without an instantiation.
INSTANTIATE_TEST_SUITE_P(Over, VsDnsSync, e2e::BothTransports(), e2e::TransportName);

}  // namespace
