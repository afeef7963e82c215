// vs-upgrade end to end: the prices chosen for each flag, the order placed,
// and the usage and lookup failures.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/support/commands.h"

namespace {

using e2e::json;

// Checks vs-upgrade against an emulator seeded with guest 123 and one small product package, once
// per transport. Item, Price and Package build the package and SetUp seeds it. The tests then run
// the command and compare its output, the recorded API calls and the body of the order. The
// package holds near-duplicates on purpose, so a wrong choice shows up as a different price id.
// OrderedPrices reads the last request body, so call it straight after the run it belongs to.
json Item(std::int64_t id, const std::string& description, double capacity, std::vector<json> prices) {
  return {{"id", id}, {"description", description}, {"capacity", capacity}, {"prices", prices}};
}

// The extra pair of braces makes categories an array holding one object. The locationGroupId key
// is left out, not set to null, when the price is bound to no location.
json Price(std::int64_t id, const std::string& category, bool locationBound = false) {
  json price = {{"id", id}, {"categories", {{{"categoryCode", category}}}}};
  if (locationBound) price["locationGroupId"] = 503;
  return price;
}

// The order of the items matters: 1642, which is location-bound, stands before 1641, and the
// private uplink 891 stands before 890. Taking the first match on capacity alone would therefore
// give the wrong price id.
json Package() {
  return {{"id", 46},
          {"name", "Cloud Server"},
          {"type", {{"keyName", "VIRTUAL_SERVER_INSTANCE"}}},
          {"items",
           {Item(860, "1 x 2.0 GHz Core", 1, {Price(1642, "guest_core", true), Price(1641, "guest_core")}),
            Item(861, "2 x 2.0 GHz Cores", 2, {Price(1643, "guest_core")}),
            Item(870, "Private 2 x 2.0 GHz Cores", 2, {Price(1650, "guest_core")}),
            Item(880, "4 GB", 4, {Price(1660, "ram")}), Item(881, "1 GB", 1, {Price(1661, "ram")}),
            Item(891, "1 Gbps Private Network Uplink", 1000, {Price(1671, "port_speed")}),
            Item(890, "1 Gbps Public & Private Network Uplinks", 1000, {Price(1670, "port_speed")})}}};
}

class VsUpgrade : public e2e::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    json guest = e2e::Guest(123, "web1");
    // Changes guest in place, so it has to run before guest is copied into the seed.
    e2e::SetAddresses(guest, "169.1.1.1", "10.1.1.1");
    StartEmulator(e2e::SeedWith({{"virtualGuests", {guest}}, {"productPackages", {Package()}}}));
  }

  // The price ids of the order placed last.
  std::vector<std::int64_t> OrderedPrices() {
    // The body is const, so nlohmann's operator[] adds no missing keys: the last request must
    // really have been an order.
    const json body = LastBody();
    std::vector<std::int64_t> ids;
    for (const auto& price : body["parameters"][0]["prices"]) ids.push_back(price["id"]);
    return ids;
  }
};

TEST_P(VsUpgrade, CpuAndMemoryInOneOrder) {
  // Memory is given in MB while the items count GB: 4096 / 1024 = 4 finds item 880 and so price
  // 1660. With -f no question is asked, so no input is needed.
  const auto result = Nimbrel({"vs-upgrade", "123", "-c", "2", "-m", "4096", "-f"});
  EXPECT_TRUE(
      std::regex_match(result.out, std::regex("Order: \\d+ to upgrade virtual server instance: 123 is placed.\n")))
      << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ApiCalls(),
            Sent(std::vector<std::string>{
                "GET Nimbrel_Product_Package/getAllObjects.json mask=mask[id,name,description,isActive,type.keyName] "
                R"(filter={"type":{"keyName":{"operation":"VIRTUAL_SERVER_INSTANCE"}}})",
                "GET Nimbrel_Product_Package/46/getItems.json "
                "mask=mask[description,capacity,prices[id,locationGroupId,categories]]",
                "POST Nimbrel_Product_Order/placeOrder.json"}));
  const json body = LastBody();
  ASSERT_EQ(body["parameters"].size(), 2u);
  EXPECT_EQ(body["parameters"][1], false);
  json order = body["parameters"][0];
  const std::string window = order["properties"][0]["value"];
  EXPECT_TRUE(std::regex_match(window, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"))) << window;
  // The window depends on the time of the run. Its form is checked above, then a fixed word
  // replaces it so that the whole order can be compared at once.
  order["properties"][0]["value"] = "now";
  EXPECT_EQ(order, json::parse(R"({"complexType":"Nimbrel_Container_Product_Order_Virtual_Guest_Upgrade",
    "packageId":46,"prices":[{"id":1643},{"id":1660}],
    "properties":[{"name":"MAINTENANCE_WINDOW","value":"now"}],"virtualGuests":[{"id":123}]})"));
  const json server = emulator_->State()["virtualGuests"][0];
  EXPECT_EQ(server["startCpus"], 2);
  EXPECT_EQ(server["maxMemory"], 4096);
}

TEST_P(VsUpgrade, PricesFollowTheHostKindAndSkipLocationBoundOnes) {
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::int64_t> prices;
  };
  // 1536 MB is 1.5 GB, which no item offers; the expected price 1661 belongs to the 1 GB item, so
  // the fraction is dropped. The --cpu=1 row has to pass over 1642 to reach 1641.
  const Case cases[] = {
      {{"-c", "2", "--private"}, {1650}},
      {{"--cpu=1"}, {1641}},
      {{"-m", "1536"}, {1661}},
      {{"--network", "1000"}, {1670}},
  };
  for (const auto& c : cases) {
    auto args = c.flags;
    args.insert(args.begin(), {"vs-upgrade", "123", "--force"});
    const auto result = Nimbrel(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(OrderedPrices(), c.prices) << c.flags[0];
  }
}

// The CPU option exists but 8192 / 1024 = 8 GB does not, and one missing option stops the whole
// order: the two calls counted are the package and item lookups.
TEST_P(VsUpgrade, AValueNoItemOffersPlacesNoOrder) {
  const auto result = Nimbrel({"vs-upgrade", "123", "-c", "2", "-m", "8192", "-f"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Unable to find ram option with value 8\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ApiCalls().size(), 2u);
}

TEST_P(VsUpgrade, UsageErrorsAndDeclinedOrdersCallNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    int status;
  };
  // Usage messages about options end with status 0, while a bad id ends with 1. The id "abc"
  // without options gets the message about options, so those are checked before the id.
  const Case cases[] = {
      {{"vs-upgrade", "123", "--private"},
       "",
       "FAILED\nIncorrect Usage.\n Must specify [--cpu] when using [--private].\n",
       0},
      {{"vs-upgrade", "123", "--private", "-m", "1024"},
       "",
       "FAILED\nIncorrect Usage.\n Must specify [--cpu] when using [--private].\n",
       0},
      {{"vs-upgrade", "abc"},
       "",
       "FAILED\nIncorrect Usage.\n Must provide [--cpu], [--memory], or [--network] to upgrade.\n",
       0},
      {{"vs-upgrade", "abc", "-c", "2"}, "", "FAILED\nIncorrect Usage.\n\n", 1},
      {{"vs-upgrade", "123", "-c", "2"},
       "n\n",
       "\nThis action will incur charges on your account. Continue?> Aborted.\n",
       0},
  };
  for (const auto& c : cases) {
    const auto result = Nimbrel(c.args, c.input);
    EXPECT_EQ(result.out, c.out) << c.args[1];
    EXPECT_EQ(result.status, c.status) << c.args[1];
  }
  // Nothing in the loop clears the log, so one check at the end covers all the runs.
  EXPECT_EQ(ApiCalls(), Sent(std::vector<std::string>{}));
}

TEST_P(VsUpgrade, NoVirtualServerPackage) {
  // Replaces the emulator that SetUp started with one whose seed names no product packages.
  StartEmulator(e2e::SeedWith({{"virtualGuests", {e2e::Guest(123, "web1")}}}));
  const auto result = Nimbrel({"vs-upgrade", "123", "-c", "2", "-f"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "No package found for type: VIRTUAL_SERVER_INSTANCE\n");
  EXPECT_EQ(result.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Over, VsUpgrade, e2e::BothTransports(), e2e::TransportName);

}  // namespace
