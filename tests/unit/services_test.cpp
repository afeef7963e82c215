// Service bindings: mask normalisation, option builders, parameter packing and
// the order-container check of PlaceOrder.
#include "api/services/services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/api_test_server.h"

namespace dt = api::datatypes;
namespace svc = api::services;
using api::session::Session;
using api::testing::Answer;
using api::testing::TestServer;

namespace {

// A single property, dotted or not, passes through unchanged, while a comma or a bracket makes the
// mask a list that needs the mask[...] wrapper. Text already wrapped is not wrapped again, so
// normalising twice does no harm, and an empty mask stays empty instead of becoming "mask[]".
TEST(Services, MaskNormalisation) {
  EXPECT_EQ(svc::NormalizeMask("id"), "id");
  EXPECT_EQ(svc::NormalizeMask("datacenter.name"), "datacenter.name");
  EXPECT_EQ(svc::NormalizeMask("id,hostname"), "mask[id,hostname]");
  EXPECT_EQ(svc::NormalizeMask("prices[id]"), "mask[prices[id]]");
  EXPECT_EQ(svc::NormalizeMask("mask[id,hostname]"), "mask[id,hostname]");
  EXPECT_EQ(svc::NormalizeMask(""), "");
}

TEST(Services, BuildersReturnCopies) {
  Session s;
  svc::Virtual_Guest base{&s};
  // Each call in the chain returns a changed service, so `base` can be reused for other requests
  // without picking up this id or limit. Mask() stores the normalised form, which is why the check
  // below expects the brackets.
  auto narrowed = base.Id(5).Mask("id,hostname").Filter("{}").Limit(3).Offset(6);
  EXPECT_EQ(narrowed.Options.Id, 5);
  EXPECT_EQ(narrowed.Options.Mask, "mask[id,hostname]");
  EXPECT_EQ(narrowed.Options.Filter, "{}");
  EXPECT_EQ(narrowed.Options.Limit, 3);
  EXPECT_EQ(narrowed.Options.Offset, 6);
  // The copies share the caller's session by pointer, so the session has to outlive every service
  // built from it.
  EXPECT_EQ(narrowed.Session, &s);
  EXPECT_FALSE(base.Options.Id);
  EXPECT_EQ(base.Options.Mask, "");
  EXPECT_FALSE(base.Options.Limit);
}

TEST(Services, OperationsSendTheirMethodAndParameters) {
  // The same "{}" answers every call. The results are not looked at, only the request that
  // arrived.
  TestServer server(Answer(200, "{}"));
  Session s;
  s.Endpoint = server.Url("/rest/v3.1");
  struct Case {
    std::function<bool()> call;
    std::string target;
    std::string body;
  };
  // Only the field set here appears in the expected JSON: unset record fields are left out. Unset
  // parameters are sent as null instead, because their position in the array carries their
  // meaning.
  dt::Container_Hardware_Server_Configuration config;
  config.SshKeyIds = std::vector<std::int64_t>{1, 2};
  std::vector<dt::Virtual_Guest_Block_Device> disks(1);
  disks[0].Device = "0";
  const Case cases[] = {
      {[&] { return bool(svc::Product_Package{&s}.GetAllObjects()); },
       "/rest/v3.1/Nimbrel_Product_Package/getAllObjects.json", ""},
      {[&] { return bool(svc::User_Customer{&s}.GetPortalLoginToken("u", "p", std::nullopt, std::nullopt)); },
       "/rest/v3.1/Nimbrel_User_Customer/getPortalLoginToken.json", R"({"parameters":["u","p",null,null]})"},
      {[&] { return bool(svc::Virtual_Guest{&s}.Id(3).ReloadOperatingSystem("FORCE", config)); },
       "/rest/v3.1/Nimbrel_Virtual_Guest/3/reloadOperatingSystem.json",
       R"({"parameters":["FORCE",{"sshKeyIds":[1,2]}]})"},
      {[&] { return bool(svc::Virtual_Guest{&s}.Id(3).CreateArchiveTransaction("img", disks, "")); },
       "/rest/v3.1/Nimbrel_Virtual_Guest/3/createArchiveTransaction.json",
       R"({"parameters":["img",[{"device":"0"}],""]})"},
      {[&] {
         // The two strings form one list parameter, hence the nested array [["a","b"]] and not two
         // parameters.
         return bool(svc::Virtual_Guest{&s}.Id(3).SetUserMetadata({"a", "b"}));
       },
       "/rest/v3.1/Nimbrel_Virtual_Guest/3/setUserMetadata.json", R"({"parameters":[["a","b"]]})"},
      {[&] { return bool(svc::Virtual_Guest{&s}.Id(3).SetPublicNetworkInterfaceSpeed(std::nullopt)); },
       "/rest/v3.1/Nimbrel_Virtual_Guest/3/setPublicNetworkInterfaceSpeed.json", R"({"parameters":[null]})"},
      {[&] { return bool(svc::Virtual_Guest_Block_Device_Template_Group{&s}.Id(8).GetObject()); },
       "/rest/v3.1/Nimbrel_Virtual_Guest_Block_Device_Template_Group/8.json", ""},
      {[&] { return bool(svc::Virtual_Guest{&s}.GetCreateObjectOptions()); },
       "/rest/v3.1/Nimbrel_Virtual_Guest/getCreateObjectOptions.json", ""},
  };
  for (const auto& c : cases) {
    // The checks read the server's last request, so each call must be followed by its own checks
    // before the next one runs.
    c.call();
    EXPECT_EQ(server.Last().target, c.target);
    EXPECT_EQ(server.Last().body, c.body) << c.target;
  }
}

TEST(Services, PlaceOrderStampsTheContainerOrRefusesWithoutSending) {
  TestServer server(Answer(200, R"({"orderId":77})"));
  Session s;
  s.Endpoint = server.Url("/rest/v3");
  dt::Container_Product_Order_Virtual_Guest_Upgrade order;
  order.PackageId = 46;
  order.Prices = std::vector<dt::Product_Item_Price>{dt::Product_Item_Price{std::nullopt, 1640, std::nullopt}};
  order.VirtualGuests = std::vector<dt::Virtual_Guest>(1);
  order.VirtualGuests->front().Id = 9;
  // PlaceOrder takes a pointer. The test never sets complexType, yet the body below starts with
  // it: the name of the container type with the "Nimbrel_" prefix.
  auto receipt = svc::Product_Order{&s}.PlaceOrder(&order, false);
  ASSERT_TRUE(receipt) << receipt.error().Text();
  EXPECT_EQ(receipt->OrderId, 77);
  EXPECT_EQ(server.Last().target, "/rest/v3/Nimbrel_Product_Order/placeOrder.json");
  EXPECT_EQ(server.Last().body,
            R"({"parameters":[{"complexType":"Nimbrel_Container_Product_Order_Virtual_Guest_Upgrade",)"
            R"("packageId":46,"prices":[{"id":1640}],"virtualGuests":[{"id":9}]},false]})");

  // Taken before the two refused calls, so that the final comparison shows neither of them reached
  // the server.
  std::size_t sent = server.Requests().size();
  dt::Virtual_Guest notAnOrder;
  auto refused = svc::Product_Order{&s}.PlaceOrder(&notAnOrder, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "Did not pass a pointer to a product order: Virtual_Guest");
  // Even the right container type is refused when passed by value, and this message names no type.
  auto byValue = svc::Product_Order{&s}.PlaceOrder(order, false);
  ASSERT_FALSE(byValue);
  EXPECT_EQ(byValue.error().Text(), "Did not pass a pointer to a product order.");
  EXPECT_EQ(server.Requests().size(), sent);
}

// A default-constructed service has a null session, which must come back as an error and not be
// dereferenced.
TEST(Services, AServiceWithoutSessionFails) {
  auto result = svc::Account{}.GetCurrentUser();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), "the service has no session");
}

}  // namespace
