// The API emulator seen from outside: its REST side through curl, its fault switches,
// its request log, TLS and saving state. (The XML-RPC side is tested from Python.)
#include "e2e/support/emulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "paths.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Drives the emulator as a separate process, mostly with curl, and checks its answers, log and
// state. Curl and Post build a request and split curl's output into an Answer; FetchCoded does the
// same for compressed answers. EmulatorRest starts a fresh emulator for each test, while the
// EmulatorProcess tests choose their own arguments or run the program directly to see it refuse.
// Inside a test the requests build on the changes of earlier ones, so their order matters.
struct Answer {
  // The exit status of curl, not of the request: a dropped connection makes it non-zero, while an
  // HTTP 500 leaves it at 0 because curl runs without its fail option.
  int curlStatus = -1;
  int http = 0;
  std::string body;
  // With exceptions turned off, a body that is not JSON gives a discarded value instead of a
  // throw, and tests can ask for that with is_discarded.
  json Json() const { return json::parse(body, nullptr, false); }
};

// One request with curl; `extra` holds further curl arguments (method, data, query parts).
Answer Curl(const e2e::Emulator& emu, const std::string& path, std::vector<std::string> extra = {},
            const std::string& credentials = std::string(e2e::Emulator::kUser) + ":" + e2e::Emulator::kApiKey) {
  // The -w text puts a line break and the HTTP code after the body, which is how both come back
  // through one output stream.
  std::vector<std::string> argv = {"curl", "-sS", "--max-time", "20", "-w", "\n%{http_code}"};
  // Empty credentials send no login at all, which is a different case from a wrong one.
  if (!credentials.empty()) argv.insert(argv.end(), {"-u", credentials});
  // Set when the emulator serves TLS: curl then accepts the certificate that the emulator wrote.
  if (!emu.CertFile().empty()) argv.insert(argv.end(), {"--cacert", emu.CertFile()});
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(emu.RestEndpoint() + path);
  const auto run = e2e::RunInheritingEnvironment(argv);
  Answer a;
  a.curlStatus = run.status;
  // The last line break is the one added by -w, so line breaks in the body survive: "[1]\n200"
  // gives the body "[1]" and the code 200.
  const auto cut = run.out.rfind('\n');
  if (cut != std::string::npos) {
    a.body = run.out.substr(0, cut);
    a.http = std::atoi(run.out.c_str() + cut + 1);
  }
  return a;
}

// The parameters must be a JSON array with one element per argument of the method: a single string
// "a" is sent as {"parameters":["a"]}.
Answer Post(const e2e::Emulator& emu, const std::string& path, const json& parameters) {
  // Like the plug-in's client: a JSON body without a content type.
  return Curl(emu, path,
              {"-X", "POST", "-H", "Content-Type:", "--data-binary", json{{"parameters", parameters}}.dump()});
}

class EmulatorRest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes the test framework skip the test body, so no request goes to an
  // emulator that did not start.
  void SetUp() override { ASSERT_TRUE(emu.Start()) << emu.Error(); }
  // One second of provisioning; the wait in the provisioning test is chosen to outlast it.
  e2e::Emulator emu{{"--provision-delay", "1"}};
};

TEST_F(EmulatorRest, ChecksBasicCredentialsOnEveryRequest) {
  struct Case {
    std::string credentials;
    // The refused rows are no login, a wrong key, a wrong user with the right key, and an empty
    // key. The last row shows that the same request works with the right pair.
    int status;
  } cases[] = {{"", 401},
               {"demo:wrong", 401},
               {"nobody:" + std::string(e2e::Emulator::kApiKey), 401},
               {"keyless:", 401},
               {std::string("demo:") + e2e::Emulator::kApiKey, 200}};
  for (const auto& c : cases) {
    const auto a = Curl(emu, "/Nimbrel_Account/getCurrentUser.json", {}, c.credentials);
    EXPECT_EQ(a.http, c.status) << c.credentials;
    if (c.status == 401) {
      EXPECT_EQ(a.Json()["code"], "Nimbrel_Exception_InvalidCredentials");
      EXPECT_TRUE(a.Json()["error"].is_string());
    } else {
      EXPECT_EQ(a.Json()["username"], "demo");
      // Members whose names begin with an underscore are internal and stay out of answers, even
      // for the user's own record.
      EXPECT_FALSE(a.Json().contains("_passwordHash"));
    }
  }
}

TEST_F(EmulatorRest, AnswersUnknownObjectsServicesAndMethodsWith404) {
  // Four ways to miss: an id without a server, an unknown service, an unknown method of an
  // existing server, and an ending other than .json.
  for (const std::string path : {"/Nimbrel_Virtual_Guest/1.json", "/Nimbrel_Nothing/getObject.json",
                                 "/Nimbrel_Virtual_Guest/100000001/fly.json", "/Nimbrel_Virtual_Guest/100000001.xml"}) {
    const auto a = Curl(emu, path);
    EXPECT_EQ(a.http, 404) << path;
    EXPECT_EQ(a.Json()["code"], "Nimbrel_Exception_NotFound") << path;
  }
}

TEST_F(EmulatorRest, RefusesMalformedOrTooDeeplyNestedInput) {
  // The brackets are balanced, so this is valid JSON and only its depth can be the reason for
  // refusing it.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // Despite its name this mask is one level deep with a name of 3000 letters. It is answered with
  // 200, so length alone is no reason to refuse.
  const std::string deepMask = "mask[" + std::string(3000, 'a') + "]";
  std::string nestedMask = "id";
  // Each turn wraps the mask once more: two turns give a[a[id]].
  for (int i = 0; i < 200; ++i) nestedMask = "a[" + nestedMask + "]";
  struct Case {
    std::vector<std::string> curl;
    int status;
  } cases[] = {
      {{"-X", "POST", "-H", "Content-Type:", "--data-binary", R"({"parameters":)" + deep + "}"}, 400},
      {{"-X", "POST", "-H", "Content-Type:", "--data-binary", "{not json"}, 400},
      {{"-X", "POST", "-H", "Content-Type:", "--data-binary", R"({"parameters":{"a":1}})"}, 400},
      {{"-G", "--data-urlencode", "objectMask=" + nestedMask}, 400},
      {{"-G", "--data-urlencode", "objectMask=mask[id"}, 400},
      {{"-G", "--data-urlencode", "objectFilter=" + std::string(2000, '{')}, 400},
      {{"-G", "--data-urlencode", "objectFilter=[1]"}, 400},
      {{"-G", "--data-urlencode", "resultLimit=-1,5"}, 400},
      {{"-G", "--data-urlencode", "objectMask=" + deepMask}, 200},
  };
  for (const auto& c : cases) {
    const auto a = Curl(emu, "/Nimbrel_Account/getVirtualGuests.json", c.curl);
    // Some arguments are thousands of characters long, so the label is cut to 60.
    EXPECT_EQ(a.http, c.status) << c.curl.back().substr(0, 60);
  }
}

TEST_F(EmulatorRest, ListReturnsExactlyTheMaskedPropertiesOfFilteredServers) {
  const std::string mask =
      "mask[id, hostname, datacenter.name, billingItem[orderItem.order.userRecord.username, recurringFee], "
      "tagReferences.tag.name]";
  // Repeated tagReferences members mean that a server carries all of the tags.
  const std::string filter =
      R"({"virtualGuests":{"datacenter":{"name":{"operation":"dal10"}},)"
      R"("tagReferences":{"tag":{"name":{"operation":"web"}}},"tagReferences":{"tag":{"name":{"operation":"prod"}}}}})";
  // The filter is kept as raw text because a json object holds one member per name and would lose
  // one of the two tagReferences.
  const auto a = Curl(emu, "/Nimbrel_Account/getVirtualGuests.json",
                      {"-G", "--data-urlencode", "objectMask=" + mask, "--data-urlencode", "objectFilter=" + filter});
  ASSERT_EQ(a.http, 200) << a.body;
  const json list = a.Json();
  ASSERT_EQ(list.size(), 2u) << a.body;
  for (const auto& g : list) {
    // The mask names five members at the top level, so a sixth would be one that nobody asked for.
    EXPECT_EQ(g.size(), 5u) << g.dump();
    EXPECT_EQ(g["datacenter"], (json{{"name", "dal10"}}));
    EXPECT_EQ(g["billingItem"]["orderItem"]["order"]["userRecord"].size(), 1u);
    EXPECT_TRUE(g["billingItem"].contains("recurringFee"));
    // Rebuilds the reference from the tag's name alone, so any further member of the tag or of the
    // reference makes the comparison fail.
    for (const auto& t : g["tagReferences"]) EXPECT_EQ(t, (json{{"tag", {{"name", t["tag"]["name"]}}}}));
  }
  // Without a mask a server comes with its own properties only, and resultLimit pages.
  const auto page =
      Curl(emu, "/Nimbrel_Account/getHourlyVirtualGuests.json", {"-G", "--data-urlencode", "resultLimit=1,2"});
  // The limit 1,2 skips one server and returns the next two.
  ASSERT_EQ(page.Json().size(), 2u);
  for (const auto& g : page.Json()) {
    EXPECT_TRUE(g["hourlyBillingFlag"].get<bool>());
    EXPECT_FALSE(g.contains("datacenter"));
    EXPECT_TRUE(g.contains("hostname"));
  }
}

// A listing's exact text: members in name order, absent and internal ones left out, numbers as
// the JSON library writes them, a list of one element bare when asked.
TEST_F(EmulatorRest, ListingsAreWrittenExactly) {
  const std::string web01 = R"({"virtualGuests":{"hostname":{"operation":"web01"}}})";
  // Two names here have nothing to show: status.nothing leaves an empty status object, while
  // _secret disappears altogether. The disk images are named without members, so they come with
  // their own properties.
  const std::string mask =
      "mask[id, createDate, privateNetworkOnlyFlag, status.nothing, billingItem[recurringFee, hourlyRecurringFee], "
      "tagReferences.tag.name, blockDevices.diskImage, _secret]";
  struct Case {
    std::vector<std::string> query;
    std::string body;
  } cases[] = {
      {{"objectMask=" + mask, "objectFilter=" + web01},
       R"([{"billingItem":{"hourlyRecurringFee":0.074,"recurringFee":0.0},"blockDevices":[{"diskImage":{"capacity":25,)"
       R"("id":8800000,"units":"GB"}},{"diskImage":{"capacity":2,"id":8800001,"units":"MB"}}],)"
       R"("createDate":"2024-01-01T08:00:00-06:00","id":100000001,"privateNetworkOnlyFlag":false,"status":{},)"
       R"("tagReferences":[{"tag":{"name":"web"}},{"tag":{"name":"prod"}}]}])"},
      {{"objectFilter=" + web01},
       R"([{"accountId":278444,"createDate":"2024-01-01T08:00:00-06:00","dedicatedAccountHostOnlyFlag":false,)"
       R"("domain":"example.com","fullyQualifiedDomainName":"web01.example.com",)"
       R"("globalIdentifier":"6ffbdca8-2685-bd45-d29f-5da1077dbe47","hostname":"web01","hourlyBillingFlag":true,)"
       R"("id":100000001,"localDiskFlag":true,"maxCpu":2,"maxMemory":4096,"modifyDate":"2024-01-01T08:00:00-06:00",)"
       R"("operatingSystemReferenceCode":"UBUNTU_22_64","primaryBackendIpAddress":"10.177.4.13",)"
       R"("primaryIpAddress":"169.60.130.13","privateNetworkOnlyFlag":false,)"
       R"("provisionDate":"2024-01-01T09:00:00-06:00","startCpus":2}])"},
      {{"objectMask=mask[id,datacenter.name]", "resultLimit=1,2"},
       R"([{"datacenter":{"name":"dal10"},"id":100000008},{"datacenter":{"name":"dal13"},"id":100000015}])"},
      {{"objectMask=id", "objectFilter=" + web01, "bareSingle"}, R"({"id":100000001})"},
      {{"objectMask=id", R"(objectFilter={"virtualGuests":{"hostname":{"operation":"nobody"}}})"}, "[]"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> curl = {"-G"};
    // curl encodes only what follows the first equals sign, so the parameter names stay readable.
    // The word bareSingle has no equals sign and is sent as it is.
    for (const auto& part : c.query) curl.insert(curl.end(), {"--data-urlencode", part});
    const auto a = Curl(emu, "/Nimbrel_Account/getVirtualGuests.json", curl);
    EXPECT_EQ(a.http, 200) << c.query.front();
    EXPECT_EQ(a.body, c.body) << c.query.front();
  }
}

TEST_F(EmulatorRest, OrderedServerProvisionsAfterTheDelayAndAnswersPowerActions) {
  const json order = {{"hostname", "e2e1"},
                      {"domain", "example.com"},
                      {"startCpus", 2},
                      {"maxMemory", 4096},
                      {"datacenter", {{"name", "fra02"}}},
                      {"operatingSystemReferenceCode", "UBUNTU_LATEST"},
                      {"hourlyBillingFlag", true},
                      {"localDiskFlag", true}};
  json missing = order;
  // One property is removed from an order that is otherwise accepted below, so the refusal can
  // only be about the missing domain.
  missing.erase("domain");
  const auto refused = Post(emu, "/Nimbrel_Virtual_Guest/generateOrderTemplate.json", json::array({missing}));
  EXPECT_EQ(refused.http, 400);
  EXPECT_EQ(refused.Json()["code"], "Nimbrel_Exception_MissingCreationProperty");
  EXPECT_EQ(Post(emu, "/Nimbrel_Virtual_Guest/generateOrderTemplate.json", json::array({order})).http, 200);

  // A POST to the service without a method name creates the server; the two template requests
  // above only checked the order.
  const auto created = Post(emu, "/Nimbrel_Virtual_Guest.json", json::array({order}));
  ASSERT_EQ(created.http, 200) << created.body;
  const json vs = created.Json();
  EXPECT_EQ(vs["fullyQualifiedDomainName"], "e2e1.example.com");
  EXPECT_TRUE(vs["globalIdentifier"].is_string());
  EXPECT_TRUE(vs["createDate"].is_string());
  const std::string base = "/Nimbrel_Virtual_Guest/" + std::to_string(vs["id"].get<long>());
  // These are the members that tell a server's progress: a transaction that is still active, the
  // last reload, and the date when provisioning ended.
  const std::string readyMask = "objectMask=id, lastOperatingSystemReload.id, activeTransaction.id, provisionDate";

  // Has to be asked within the second of provisioning, when the transaction is active and no
  // provision date exists yet.
  auto state = Curl(emu, base + ".json", {"-G", "--data-urlencode", readyMask}).Json();
  EXPECT_FALSE(state.contains("provisionDate"));
  EXPECT_TRUE(state["activeTransaction"].contains("id"));
  EXPECT_EQ(Curl(emu, base + "/pause.json").body, "false");  // not while provisioning

  // The delay of 1000 ms plus a margin of 300 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  state = Curl(emu, base + ".json", {"-G", "--data-urlencode", readyMask + ",primaryIpAddress,powerState.name"}).Json();
  EXPECT_TRUE(state.contains("provisionDate"));
  EXPECT_FALSE(state.contains("activeTransaction"));
  EXPECT_THAT(state["primaryIpAddress"].get<std::string>(), ::testing::StartsWith("159.122.70."));
  EXPECT_EQ(state["powerState"]["name"], "Running");

  // The steps walk through the power states, so their order is part of the test: a second pause is
  // answered false because the server is paused already, and a soft reboot is answered false
  // because the server is off.
  const std::pair<const char*, const char*> steps[] = {
      {"pause", "true"},       {"pause", "false"},  {"resume", "true"},     {"powerOff", "true"},
      {"rebootSoft", "false"}, {"powerOn", "true"}, {"rebootHard", "true"}, {"executeRescueLayer", "true"}};
  for (const auto& [method, answer] : steps) EXPECT_EQ(Curl(emu, base + "/" + method + ".json").body, answer) << method;

  const auto reload = Post(emu, base + "/reloadOperatingSystem.json", json::array({"FORCE", json::object()}));
  // The answer is a JSON string, so its quotes belong to the raw body.
  EXPECT_EQ(reload.body, "\"1\"");
  state = Curl(emu, base + ".json", {"-G", "--data-urlencode", readyMask}).Json();
  // During a reload the active transaction is the reload itself. Equal ids are what tells a reload
  // in progress from a finished one.
  EXPECT_EQ(state["activeTransaction"]["id"], state["lastOperatingSystemReload"]["id"]);

  EXPECT_EQ(Curl(emu, base + ".json", {"-X", "DELETE"}).body, "true");
  EXPECT_EQ(Curl(emu, base + ".json").http, 404);
}

TEST_F(EmulatorRest, EditsTagsUserDataSpeedsAndNames) {
  const std::string base = "/Nimbrel_Virtual_Guest/100000001";
  // The space before green is trimmed and the second blue is dropped, which leaves blue and green
  // in the order given.
  EXPECT_EQ(Post(emu, base + "/setTags.json", json::array({"blue, green,blue"})).body, "true");
  // The method takes a list as its first argument, hence an array inside the array of parameters.
  EXPECT_EQ(Post(emu, base + "/setUserMetadata.json", json::array({json::array({"#cloud-config"})})).body, "true");
  EXPECT_EQ(Post(emu, base + "/setPublicNetworkInterfaceSpeed.json", json::array({100})).body, "true");
  // 7 is not a speed the emulator accepts, and such a value is refused instead of being rounded.
  EXPECT_EQ(Post(emu, base + "/setPrivateNetworkInterfaceSpeed.json", json::array({7})).http, 400);
  // The body also carries another id. The checks below show that it is ignored, and that the full
  // name follows the new hostname.
  EXPECT_EQ(
      Curl(emu, base + ".json", {"-X", "PUT", "--data-binary", R"({"parameters":[{"hostname":"renamed","id":5}]})"})
          .body,
      "true");
  const auto g = Curl(emu, base + ".json",
                      {"-G", "--data-urlencode",
                       "objectMask=mask[id,fullyQualifiedDomainName,tagReferences.tag.name,userData.value,"
                       "primaryNetworkComponent.maxSpeed]"})
                     .Json();
  EXPECT_EQ(g["id"], 100000001);
  EXPECT_EQ(g["fullyQualifiedDomainName"], "renamed.example.com");
  EXPECT_EQ(g["tagReferences"], json::parse(R"([{"tag":{"name":"blue"}},{"tag":{"name":"green"}}])"));
  EXPECT_EQ(g["userData"], json::parse(R"([{"value":"#cloud-config"}])"));
  EXPECT_EQ(g["primaryNetworkComponent"]["maxSpeed"], 100);
}

TEST_F(EmulatorRest, SynchronisesDnsRecordsThroughFilteredLookups) {
  const auto zones = Curl(emu, "/Nimbrel_Account/getDomains.json",
                          {"-G", "--data-urlencode", "objectMask=id", "--data-urlencode",
                           R"(objectFilter={"domains":{"name":{"operation":"example.com"}}})"})
                         .Json();
  ASSERT_EQ(zones.size(), 1u);
  const long zone = zones[0]["id"];
  const auto created = Post(emu, "/Nimbrel_Dns_Domain/" + std::to_string(zone) + "/createARecord.json",
                            json::array({"e2e-host", "10.1.2.3", 900}));
  ASSERT_EQ(created.http, 200) << created.body;
  // The same call with data that is no IP address, to show that the content is checked and not
  // just the number of arguments.
  EXPECT_EQ(Post(emu, "/Nimbrel_Dns_Domain/" + std::to_string(zone) + "/createARecord.json",
                 json::array({"e2e-host", "not-an-ip", 900}))
                .http,
            400);

  // A record has to meet all five conditions. The first lookup finds the new record by its TTL of
  // 900, and the second misses it after the change.
  const json filter = {{"resourceRecords",
                        {{"domainId", {{"operation", zone}}},
                         {"host", {{"operation", "e2e-host"}}},
                         {"type", {{"operation", "a"}}},
                         {"data", {{"operation", "10.1.2.3"}}},
                         {"ttl", {{"operation", 900}}}}}};
  // Both lookups go through this one function, so the changed TTL is the only difference between
  // them.
  const auto find = [&] {
    return Curl(emu, "/Nimbrel_Dns_Domain/" + std::to_string(zone) + "/getResourceRecords.json",
                {"-G", "--data-urlencode", "objectMask=id,domainId,host,ttl,type,data", "--data-urlencode",
                 "objectFilter=" + filter.dump()})
        .Json();
  };
  const auto found = find();
  ASSERT_EQ(found.size(), 1u);
  json record = found[0];
  // The record is sent back whole with one member changed, as it came from the lookup.
  record["ttl"] = 1800;
  EXPECT_EQ(Curl(emu, "/Nimbrel_Dns_Domain_ResourceRecord/" + std::to_string(record["id"].get<long>()) + ".json",
                 {"-X", "PUT", "--data-binary", json{{"parameters", {record}}}.dump()})
                .body,
            "true");
  EXPECT_TRUE(find().empty());  // the TTL no longer matches

  const auto reverse = Curl(emu, "/Nimbrel_Virtual_Guest/100000001/getReverseDomainRecords.json").Json();
  ASSERT_EQ(reverse.size(), 1u);
  EXPECT_EQ(reverse[0]["name"], "130.60.169.in-addr.arpa");
  const auto ptr =
      Post(emu, "/Nimbrel_Dns_Domain/createPtrRecord.json", json::array({"169.60.130.13", "web01.example.com.", 600}));
  // Within the reverse zone the host is the last number of the address alone, 13.
  EXPECT_EQ(ptr.Json()["host"], "13");
  EXPECT_EQ(ptr.Json()["type"], "ptr");
}

TEST_F(EmulatorRest, UpgradeOrderChangesTheServer) {
  const auto packages =
      Curl(emu, "/Nimbrel_Product_Package/getAllObjects.json",
           {"-G", "--data-urlencode", "objectMask=id,name,description,isActive,type.keyName", "--data-urlencode",
            R"(objectFilter={"type":{"keyName":{"operation":"VIRTUAL_SERVER_INSTANCE"}}})"})
          .Json();
  ASSERT_EQ(packages.size(), 1u);
  const auto items =
      Curl(emu, "/Nimbrel_Product_Package/" + std::to_string(packages[0]["id"].get<long>()) + "/getItems.json",
           {"-G", "--data-urlencode", "objectMask=description,capacity,prices[id,locationGroupId,categories]"})
          .Json();
  // Both start at -1, an id that no price has, so a missing item is noticed before an order is
  // built from it.
  long cpuPrice = -1, groupPrice = -1;
  for (const auto& item : items) {
    if (item["description"] != "8 x 2.0 GHz Cores") continue;
    // The conditional picks the variable to assign to: a price with a location group goes to
    // groupPrice, one without to cpuPrice.
    for (const auto& p : item["prices"]) (p.contains("locationGroupId") ? groupPrice : cpuPrice) = p["id"];
  }
  ASSERT_GT(cpuPrice, 0);
  json order = {{"complexType", "Nimbrel_Container_Product_Order_Virtual_Guest_Upgrade"},
                {"packageId", packages[0]["id"]},
                {"prices", {{{"id", groupPrice}}}},
                {"properties", {{{"name", "MAINTENANCE_WINDOW"}, {"value", "2024-01-01T00:00:00Z"}}}},
                {"virtualGuests", {{{"id", 100000001}}}}};
  // The order is complete except that its price is bound to a location group. It is refused, and
  // replacing only the price makes the same order pass.
  EXPECT_EQ(Post(emu, "/Nimbrel_Product_Order/placeOrder.json", json::array({order, false})).http, 400);
  order["prices"] = {{{"id", cpuPrice}}};
  const auto receipt = Post(emu, "/Nimbrel_Product_Order/placeOrder.json", json::array({order, false}));
  ASSERT_EQ(receipt.http, 200) << receipt.body;
  EXPECT_TRUE(receipt.Json()["orderId"].is_number_integer());
  // The server had 2 CPUs in the built-in account, so 8 can only come from the order.
  EXPECT_EQ(Curl(emu, "/Nimbrel_Virtual_Guest/100000001.json", {"-G", "--data-urlencode", "objectMask=maxCpu"})
                .Json()["maxCpu"],
            8);
}

TEST_F(EmulatorRest, CaptureAddsAPrivateImage) {
  const auto disks =
      Curl(emu, "/Nimbrel_Virtual_Guest/100000001.json", {"-G", "--data-urlencode", "objectMask=mask[id,blockDevices]"})
          .Json()["blockDevices"];
  // Only the disk of device 0 goes into the accepted request.
  json boot = json::array();
  for (const auto& d : disks) {
    if (d["device"] == "0") boot.push_back(d);
  }
  // A capture of the second disk alone is refused. This relies on the server having at least two
  // block devices, as web01 does.
  const auto swap = json::array({disks[1]});
  EXPECT_EQ(
      Post(emu, "/Nimbrel_Virtual_Guest/100000001/createArchiveTransaction.json", json::array({"img", swap, ""})).http,
      400);
  const auto txn = Post(emu, "/Nimbrel_Virtual_Guest/100000001/createArchiveTransaction.json",
                        json::array({"e2e-image", boot, "note"}));
  ASSERT_EQ(txn.http, 200) << txn.body;
  EXPECT_EQ(txn.Json()["guestId"], 100000001);
  EXPECT_TRUE(txn.Json()["transactionStatus"]["name"].is_string());
  // The image is looked up by name among the private images right after the capture, without
  // waiting for the transaction.
  const auto images =
      Curl(emu, "/Nimbrel_Account/getPrivateBlockDeviceTemplateGroups.json",
           {"-G", "--data-urlencode", "objectMask=mask[id, name, imageType, accountId]", "--data-urlencode",
            R"(objectFilter={"privateBlockDeviceTemplateGroups":{"name":{"operation":"e2e-image"}}})"})
          .Json();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]["imageType"]["name"], "System");
}

TEST_F(EmulatorRest, FaultSwitchesBreakAnswersOnDemand) {
  const std::string path = "/Nimbrel_Account/getCurrentUser.json";
  // A rate of 1 hits every answer, which makes the test repeatable. Each call replaces the
  // switches set before it, so one kind is active at a time.
  emu.SetFaults({{"htmlRate", 1}});
  auto a = Curl(emu, path);
  EXPECT_EQ(a.http, 500);
  EXPECT_THAT(a.body, HasSubstr("<html>"));
  emu.SetFaults({{"errorRate", 1}});
  a = Curl(emu, path);
  EXPECT_EQ(a.http, 500);
  // Unlike the HTML page above, this failure is still JSON with a code that a client can read.
  EXPECT_TRUE(a.Json().contains("code"));
  emu.SetFaults({{"malformedRate", 1}});
  EXPECT_TRUE(Curl(emu, path).Json().is_discarded());
  emu.SetFaults({{"truncateRate", 1}});
  // A cut answer and a malformed one look alike to the reader: neither can be parsed.
  EXPECT_TRUE(Curl(emu, path).Json().is_discarded());
  emu.SetFaults({{"dropRate", 1}});
  // The connection ends without an answer, so curl itself fails and there is no HTTP code to
  // check.
  EXPECT_NE(Curl(emu, path).curlStatus, 0);
  emu.SetFaults({{"bareSingle", true}});
  const std::string one = R"(objectFilter={"virtualGuests":{"hostname":{"operation":"web01"}}})";
  // A list of one element comes as the bare element. The filter matches a single server, which is
  // what brings this case about.
  EXPECT_TRUE(Curl(emu, "/Nimbrel_Account/getVirtualGuests.json", {"-G", "--data-urlencode", one}).Json().is_object());
  // An empty object turns every switch off, and the next request gets its array again.
  emu.SetFaults(json::object());
  EXPECT_TRUE(Curl(emu, "/Nimbrel_Account/getVirtualGuests.json", {"-G", "--data-urlencode", one}).Json().is_array());
  // The same effect for a single request, asked for in its query and not through the switches.
  EXPECT_TRUE(Curl(emu, "/Nimbrel_Account/getVirtualGuests.json", {"-G", "--data-urlencode", one, "-d", "bareSingle"})
                  .Json()
                  .is_object());
}

TEST_F(EmulatorRest, LogsEachRequestWithoutItsCredentials) {
  // Clears whatever was logged before, so that the two requests below are entries 0 and 1.
  emu.ResetLog();
  Post(emu, "/Nimbrel_Virtual_Guest/100000001/setTags.json", json::array({"a"}));
  Curl(emu, "/Nimbrel_Virtual_Guest/100000001.json", {"-G", "--data-urlencode", "objectMask=mask[id,hostname]"});
  const json log = emu.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["method"], "POST");
  EXPECT_EQ(log[0]["path"], "/rest/v3.1/Nimbrel_Virtual_Guest/100000001/setTags.json");
  EXPECT_EQ(log[0]["body"], R"({"parameters":["a"]})");
  EXPECT_EQ(log[0]["apiMethod"], "setTags");
  EXPECT_EQ(log[1]["method"], "GET");
  // The query is logged decoded and split by name, although curl sent it encoded.
  EXPECT_EQ(log[1]["query"]["objectMask"], "mask[id,hostname]");
  EXPECT_EQ(log[1]["user"], "demo");
  // Searches the whole log as text, so the key may not turn up in any member. The user name is
  // kept on purpose, as checked above.
  EXPECT_THAT(log.dump(), ::testing::Not(HasSubstr(e2e::Emulator::kApiKey)));
}

TEST(EmulatorProcess, ServesHttpsWithTheCertificateItWrites) {
  e2e::Emulator emu({"--tls"});
  ASSERT_TRUE(emu.Start()) << emu.Error();
  EXPECT_THAT(emu.BaseUrl(), ::testing::StartsWith("https://127.0.0.1:"));
  const auto a = Curl(emu, "/Nimbrel_Account/getCurrentUser.json");
  // Curl hands over the emulator's certificate file, so status 0 also means that the certificate
  // was accepted for the address.
  EXPECT_EQ(a.curlStatus, 0);
  EXPECT_EQ(a.Json()["username"], "demo");
}

TEST(EmulatorProcess, SavesTheAccountWhenStoppedAndServesItAgain) {
  const std::string file =
      std::filesystem::temp_directory_path() / ("nb-emulator-save-" + std::to_string(getpid()) + ".json");
  {
    e2e::Emulator emu({"--save", file});
    ASSERT_TRUE(emu.Start()) << emu.Error();
    EXPECT_EQ(Post(emu, "/Nimbrel_Virtual_Guest/100000001/setTags.json", json::array({"saved"})).body, "true");
    // The account is written when the emulator stops, so the file may be read only after this. The
    // block then destroys the first emulator before the second starts.
    EXPECT_EQ(emu.Stop(), 0);
  }
  // The saved account must not be open to the group of its owner.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::group_all,
            std::filesystem::perms::none);
  // The file written by --save is read by --seed without any conversion.
  e2e::Emulator again({"--seed", file});
  ASSERT_TRUE(again.Start()) << again.Error();
  const auto g = Curl(again, "/Nimbrel_Virtual_Guest/100000001.json",
                      {"-G", "--data-urlencode", "objectMask=tagReferences.tag.name"});
  EXPECT_EQ(g.Json()["tagReferences"][0]["tag"]["name"], "saved");
  std::filesystem::remove(file);
}

TEST(EmulatorProcess, RefusesAPortThatAnotherProcessListensOn) {
  e2e::Emulator first;
  ASSERT_TRUE(first.Start()) << first.Error();
  // The first emulator lives until the end of the test, so its port stays taken while the second
  // one tries it.
  const std::string port = std::to_string(first.Port());
  // Runs the program directly to read its exit status and messages. The limit of 20 seconds ends
  // the test if the program keeps running.
  const auto second =
      e2e::RunInheritingEnvironment({paths::kEmulator, "--port", port}, {}, "", std::chrono::seconds(20));
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "nb-emulator: cannot listen on 127.0.0.1 port " + port +
                            ": the port is in use (by another emulator?) or not permitted. Stop the other program, or "
                            "choose another port with --port (0 picks a free one).\n");
}

TEST_F(EmulatorRest, ControlEndpointsTakeAPostWithoutABody) {
  const auto post = [&](const std::string& path) {
    // Without a data option curl sends no body. The limit of five seconds turns an emulator that
    // waits for one into a failure.
    return e2e::RunInheritingEnvironment({"curl", "-sS", "--max-time", "5", "-X", "POST", emu.BaseUrl() + path});
  };
  emu.SetFaults({{"htmlRate", 1}});
  // With the switch on even a valid change fails, so the later 200 proves that the reset cleared
  // the switches.
  EXPECT_EQ(Post(emu, "/Nimbrel_Virtual_Guest/100000001/setTags.json", json::array({"changed"})).http, 500);
  const auto reset = post("/_emulator/reset");
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(reset.out, "true");
  EXPECT_EQ(emu.State()["faults"], nullptr);
  EXPECT_EQ(Curl(emu, "/Nimbrel_Account/getCurrentUser.json").http, 200) << "the faults are off again";
  EXPECT_EQ(post("/_emulator/reset-log").out, "true");
  EXPECT_EQ(emu.Requests(), json::array());
  const auto faults = post("/_emulator/faults");
  EXPECT_EQ(faults.status, 0) << faults.err;
  // A missing body is not an object, so it is refused with a message and does not count as turning
  // the switches off. Status 0 only says that curl got its answer.
  EXPECT_EQ(faults.out, R"({"code":"Nimbrel_Exception_Public","error":"faults must be a JSON object"})");
}

TEST(EmulatorProcess, ShowsProgressWhileGeneratingManyServers) {
  const std::string errFile =
      std::filesystem::temp_directory_path() / ("nb-emulator-progress-" + std::to_string(getpid()) + ".txt");
  e2e::Emulator emu({"--servers", "10000"});
  // Has to be set before the start, because the progress lines are written while the emulator is
  // starting.
  emu.CaptureStandardError(errFile);
  ASSERT_TRUE(emu.Start()) << emu.Error();
  // One line per thousand: 0, 1000 and eight more up to 9000, after which the summary stands in
  // for 10000. The whole text must match, so an extra line fails.
  EXPECT_THAT(emu.StandardError(),
              ::testing::MatchesRegex("nb-emulator: generating servers: 0 of 10000\n"
                                      "nb-emulator: generating servers: 1000 of 10000\n"
                                      "(nb-emulator: generating servers: [0-9]+ of 10000\n){8}"
                                      "nb-emulator: generated 10000 servers in [0-9]+\\.[0-9] s\n"));
  std::filesystem::remove(errFile);
  const auto a = Curl(emu, "/Nimbrel_Account/getVirtualGuests.json", {"-G", "--data-urlencode", "objectMask=id"});
  // The generated servers are added to the 30 that the account has without them.
  EXPECT_EQ(a.Json().size(), 10030u);
}

// An answer fetched with a given Accept-Encoding ("" sends none) and decoded by curl: the
// coding and Vary the emulator answered with, the bytes that crossed and the decoded body.
struct Coded {
  std::string coding;
  std::string vary;
  // The size of the body as it was transferred, before curl decoded it.
  std::size_t wireBytes = 0;
  std::string body;
};

Coded FetchCoded(const std::string& acceptEncoding, std::vector<std::string> request) {
  const std::string bodyFile =
      std::filesystem::temp_directory_path() / ("nb-emulator-coded-" + std::to_string(getpid()) + ".out");
  // The option --compressed makes curl decode the answer, while the explicit header replaces the
  // list of codings that curl would offer. The body goes to a file, so that standard output holds
  // only the three values of the -w text.
  std::vector<std::string> argv = {"curl",
                                   "-sS",
                                   "--max-time",
                                   "20",
                                   "--compressed",
                                   "-H",
                                   "Accept-Encoding: " + acceptEncoding,
                                   "-o",
                                   bodyFile,
                                   "-w",
                                   "%header{content-encoding}\n%header{vary}\n%{size_download}"};
  argv.insert(argv.end(), request.begin(), request.end());
  const auto run = e2e::RunInheritingEnvironment(argv);
  EXPECT_EQ(run.status, 0) << run.err;
  Coded coded;
  std::istringstream lines(run.out);
  // A header that is missing leaves an empty line, so the values keep their places and the field
  // stays empty.
  std::getline(lines, coded.coding);
  std::getline(lines, coded.vary);
  lines >> coded.wireBytes;
  std::ifstream in(bodyFile, std::ios::binary);
  coded.body.assign(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(bodyFile);
  return coded;
}

// Answers are compressed in the coding the client prefers of gzip and brotli (brotli when it
// weighs both alike), and in plain text to a client that accepts neither.
TEST(EmulatorProcess, CompressesAnswersInTheCodingTheClientAccepts) {
  e2e::Emulator emu;
  ASSERT_TRUE(emu.Start()) << emu.Error();
  const std::vector<std::string> rest = {"-u", std::string(e2e::Emulator::kUser) + ":" + e2e::Emulator::kApiKey,
                                         emu.RestEndpoint() + "/Nimbrel_Account/getVirtualGuests.json"};
  const std::string plain = FetchCoded("", rest).body;
  // The size checks below compare with a quarter of this, which means something only for a large
  // answer.
  ASSERT_GT(plain.size(), 10000u);
  // A weight of 0 rules a coding out, and the asterisk speaks for the codings not named, so "*,
  // br;q=0" leaves gzip. Names match in any case. A weight that is no number, or codings the
  // emulator does not have, end in plain text.
  const struct {
    std::string acceptEncoding;
    std::string coding;
  } cases[] = {
      {"", ""},
      {"gzip", "gzip"},
      {"br", "br"},
      {"deflate, gzip, br, zstd", "br"},
      {"GZIP", "gzip"},
      {"x-gzip", "gzip"},
      {"gzip;q=1, br;q=0.5", "gzip"},
      {"br;q=0, gzip", "gzip"},
      {"br; q=0.2, gzip;q=0.1", "br"},
      {"*", "br"},
      {"*, br;q=0", "gzip"},
      {"gzip;q=0, br;q=0", ""},
      {"gzip;q=nonsense", ""},
      {"identity", ""},
      {"deflate, zstd", ""},
  };
  for (const auto& c : cases) {
    const Coded coded = FetchCoded(c.acceptEncoding, rest);
    EXPECT_EQ(coded.coding, c.coding) << c.acceptEncoding;
    // Sent with plain answers too, since they also depend on the request header and a cache must
    // not hand them to every client.
    EXPECT_EQ(coded.vary, "Accept-Encoding") << c.acceptEncoding;
    EXPECT_EQ(coded.body, plain) << c.acceptEncoding;
    if (c.coding.empty()) {
      EXPECT_EQ(coded.wireBytes, plain.size()) << c.acceptEncoding;
    } else {
      // Merely naming a coding is not enough; the answer must really have shrunk to under a
      // quarter.
      EXPECT_LT(coded.wireBytes, plain.size() / 4) << c.acceptEncoding;
    }
  }
}

// XML-RPC answers, errors and the control endpoints are compressed alike; --no-compression
// answers every client in plain text.
TEST(EmulatorProcess, CompressesEveryAnswerUnlessToldNotTo) {
  // In XML-RPC the login travels inside the call, as a headers struct, so this request needs no
  // user option for curl.
  const std::string call =
      "<?xml version=\"1.0\"?><methodCall><methodName>getVirtualGuests</methodName><params><param><value><struct>"
      "<member><name>headers</name><value><struct><member><name>authenticate</name><value><struct><member><name>"
      "username</name><value><string>" +
      std::string(e2e::Emulator::kUser) + "</string></value></member><member><name>apiKey</name><value><string>" +
      e2e::Emulator::kApiKey + "</string></value></member></struct></value></member></struct></value></member>" +
      "</struct></value></param></params></methodCall>";
  for (const bool compressing : {true, false}) {
    e2e::Emulator emu(compressing ? std::vector<std::string>{} : std::vector<std::string>{"--no-compression"});
    ASSERT_TRUE(emu.Start()) << emu.Error();
    // One request of each kind: an XML-RPC call, a REST request refused for its wrong key, and a
    // control endpoint that is asked without a login.
    const std::vector<std::vector<std::string>> requests = {
        {"-H", "Content-Type: text/xml", "--data-binary", call, emu.XmlRpcEndpoint() + "/Nimbrel_Account"},
        {"-u", "demo:wrong", emu.RestEndpoint() + "/Nimbrel_Account/getVirtualGuests.json"},
        {emu.BaseUrl() + "/_emulator/state"},
    };
    for (const auto& request : requests) {
      // Each request is made twice and the bodies are compared byte for byte, so it has to be one
      // that answers the same both times.
      const std::string plain = FetchCoded("", request).body;
      const Coded coded = FetchCoded("gzip, br", request);
      EXPECT_EQ(coded.coding, compressing ? "br" : "") << request.back();
      // Without compression the answer no longer depends on the request header, so Vary is left
      // out as well.
      EXPECT_EQ(coded.vary, compressing ? "Accept-Encoding" : "") << request.back();
      EXPECT_EQ(coded.body, plain) << request.back();
      EXPECT_FALSE(plain.empty()) << request.back();
    }
  }
}

TEST(EmulatorProcess, RefusesAddressesOffLoopback) {
  const auto run = e2e::RunInheritingEnvironment({paths::kEmulator, "--host", "0.0.0.0"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("loopback"));
}

}  // namespace
