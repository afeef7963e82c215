// Nimbrel_Product_Package, Nimbrel_Product_Order and image templates.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "guests.h"

namespace emulator {
namespace {

// The list `object` holds under `name`, or an empty list; a reference, never a copy.
const json& ListOf(const json& object, const char* name) {
  // The static empty array outlives every call, so the returned reference stays valid when the
  // member is missing or is not an array. In the other case the reference points into `object`,
  // which must therefore outlive its use.
  static const json kEmpty = json::array();
  return object.contains(name) && object[name].is_array() ? object[name] : kEmpty;
}

// Walks every price of every item and returns the first with this id. `*item` is set to the item
// that holds the price, and only on a hit, so callers must test the result before they read it.
// Both pointers lead into `package` and copy nothing.
const json* FindPrice(const json& package, std::int64_t priceId, const json** item) {
  for (const auto& i : ListOf(package, "items")) {
    for (const auto& p : ListOf(i, "prices")) {
      if (p.value("id", std::int64_t{-1}) == priceId) {
        *item = &i;
        return &p;
      }
    }
  }
  return nullptr;
}

// Only the first category of a price counts; a price without categories yields an empty string,
// which matches none of the category names compared here.
std::string CategoryOf(const json& price) {
  const json categories = price.value("categories", json::array());
  return categories.empty() ? std::string() : categories[0].value("categoryCode", "");
}

// The first standard price (not bound to a location group) of an item of the category and capacity.
const json* StandardPrice(const json& package, const std::string& category, double capacity,
                          const std::function<bool(const std::string&)>& describes) {
  for (const auto& item : ListOf(package, "items")) {
    // Capacities are compared as doubles with a small tolerance, because callers may pass a
    // quotient such as megabytes divided by 1024. An item without a capacity never matches, not
    // even a wanted capacity of 0.
    if (!item.contains("capacity") || std::abs(item.value("capacity", 0.0) - capacity) > 1e-9) continue;
    if (!describes(item.value("description", ""))) continue;
    for (const auto& p : ListOf(item, "prices")) {
      // A price with a `locationGroupId` is passed over, and the search goes on with the item's
      // other prices and then with later items, so document order decides between several matches.
      if (!p.contains("locationGroupId") && CategoryOf(p) == category) return &p;
    }
  }
  return nullptr;
}

Result GetAllPackages(Context& c) { return ListAnswer(c.state.doc["productPackages"], c.call, {}); }

// Resolves the call's id to a package for the methods below, with an error when the id is missing
// or unknown. The pointer leads into the state document, so it holds only while the package list
// is not changed.
std::expected<json*, ApiError> PackageOfCall(Context& c) {
  auto id = RequireId(c.call);
  if (!id) return std::unexpected(id.error());
  json* package = FindById(c.state.doc["productPackages"], *id);
  if (package == nullptr) return std::unexpected(NotFound(fmt::format("Unable to find object with id of '{}'.", *id)));
  return package;
}

Result GetPackage(Context& c) {
  auto package = PackageOfCall(c);
  if (!package) return std::unexpected(package.error());
  return ObjectAnswer(**package, c.call);
}

Result GetItems(Context& c) {
  auto package = PackageOfCall(c);
  if (!package) return std::unexpected(package.error());
  // A package without `items` is answered as an empty list, not as an error.
  return ListAnswer((**package).value("items", json::array()), c.call, {"items"});
}

// An upgrade order: each price changes the CPUs, the memory or the port speed of the server.
Result PlaceOrder(Context& c) {
  const json& order = Param(c.call, 0);
  if (!order.is_object()) return std::unexpected(BadRequest("Parameter 'orderData' must be an order container."));
  if (Param(c.call, 1).is_boolean() && Param(c.call, 1).get<bool>()) {
    return std::unexpected(BadRequest("Quotes cannot be saved on this account."));
  }
  const std::string type = order.value("complexType", "");
  if (type != "Nimbrel_Container_Product_Order_Virtual_Guest_Upgrade") {
    return std::unexpected(BadRequest(fmt::format("Order containers of type '{}' cannot be placed here.", type)));
  }
  const json* package = FindById(c.state.doc["productPackages"], order.value("packageId", std::int64_t{-1}));
  if (package == nullptr)
    return std::unexpected(MissingProperty("The order needs the 'packageId' of an existing package."));
  const json guests = order.value("virtualGuests", json::array());
  if (!guests.is_array() || guests.size() != 1 || !guests[0].contains("id")) {
    return std::unexpected(MissingProperty("An upgrade order names exactly one server in 'virtualGuests'."));
  }
  // The lookup covers only the records in `doc["virtualGuests"]`; a generated server is found here
  // only once MaterializeGuests has turned it into a record.
  json* guest = FindById(c.state.doc["virtualGuests"], guests[0].value("id", std::int64_t{-1}));
  if (guest == nullptr) return std::unexpected(NotFound("The server of the upgrade order does not exist."));
  const json prices = order.value("prices", json::array());
  if (!prices.is_array() || prices.empty()) return std::unexpected(MissingProperty("The order lists no prices."));
  // All changes go to a copy that replaces the server only after the whole price list has been
  // accepted. If the second of two prices is refused, the first leaves no trace.
  json changed = *guest;
  // Prices apply in the order listed, so of two prices in the same category the later one decides
  // the value.
  for (const auto& wanted : prices) {
    const json* item = nullptr;
    const json* price = FindPrice(*package, wanted.value("id", std::int64_t{-1}), &item);
    if (price == nullptr)
      return std::unexpected(BadRequest(fmt::format("Price {} is not offered by package {}.",
                                                    wanted.value("id", std::int64_t{-1}), (*package)["id"].dump())));
    if (price->contains("locationGroupId")) {
      return std::unexpected(BadRequest(fmt::format("Price {} is bound to a location group.", (*price)["id"].dump())));
    }
    // Rounded to a whole number because the catalog value is read as a double; an item without a
    // capacity counts as 0.
    const auto capacity = static_cast<std::int64_t>(std::llround(item->value("capacity", 0.0)));
    const std::string category = CategoryOf(*price);
    if (category == "guest_core") {
      changed["startCpus"] = capacity;
      // The start of the item's description tells dedicated cores from shared ones. PricesFor
      // relies on the same prefix, so the two must change together.
      changed["dedicatedAccountHostOnlyFlag"] = item->value("description", "").starts_with("Private");
    } else if (category == "ram") {
      // The catalog states memory in units of 1024 of what the server record holds: an item of
      // capacity 8 sets `maxMemory` to 8192. PricesFor divides by the same factor.
      changed["maxMemory"] = capacity * 1024;
    } else if (category == "port_speed") {
      for (const char* component : {"primaryNetworkComponent", "primaryBackendNetworkComponent"}) {
        // A server may lack one of the two components; it is skipped, since indexing it would
        // create an incomplete one.
        if (!changed.contains(component)) continue;
        changed[component]["maxSpeed"] = capacity;
        changed[component]["speed"] = capacity;
      }
    } else {
      return std::unexpected(
          BadRequest(fmt::format("Price {} cannot be used to upgrade a server.", (*price)["id"].dump())));
    }
  }
  changed["modifyDate"] = NowText();
  // Runs on the copy once every price has been applied, so it sees the final values, and before
  // the copy is stored.
  RefreshGuest(changed);
  *guest = changed;
  // The order id comes from the counter that numbers new records too. The order itself is not
  // stored; it exists only in this answer.
  const std::int64_t orderId = c.state.NewId();
  return json{{"orderId", orderId},
              {"orderDate", NowText()},
              {"placedOrder", {{"id", orderId}, {"status", "APPROVED"}, {"userRecordId", c.user["id"]}}}};
}

Result GetPublicImages(Context& c) { return ListAnswer(c.state.doc["publicImages"], c.call, {}); }

Result GetImage(Context& c) {
  auto id = RequireId(c.call);
  if (!id) return std::unexpected(id.error());
  for (const char* list : {"publicImages", "privateImages"}) {
    // Public images are searched first, so a public image wins if both lists hold the same id.
    if (const json* image = FindById(c.state.doc[list], *id)) return ObjectAnswer(*image, c.call);
  }
  return std::unexpected(NotFound(fmt::format("Unable to find object with id of '{}'.", *id)));
}

}  // namespace

// Finds the package by the `keyName` of its type rather than by a fixed id, so the seed may number
// its packages freely. Null when there is none.
const json* VirtualServerPackage(State& state) {
  for (const auto& p : state.doc["productPackages"]) {
    if (p.contains("type") && p["type"].value("keyName", "") == "VIRTUAL_SERVER_INSTANCE") return &p;
  }
  return nullptr;
}

// Looks up the standard prices that fit a server's CPUs, memory and port speed, and returns the id
// and recurring fee of each. The answer is an empty list without a virtual server package, and
// holds at most three entries otherwise.
json PricesFor(State& state, const json& order, std::int64_t portSpeed) {
  json out = json::array();
  const json* package = VirtualServerPackage(state);
  if (package == nullptr) return out;
  const bool dedicated = order.value("dedicatedAccountHostOnlyFlag", false);
  auto add = [&](const json* price) {
    // A part with no matching price is left out instead of failing the call, so callers cannot
    // rely on a price's position in the list.
    if (price != nullptr) out.push_back({{"id", (*price)["id"]}, {"recurringFee", price->value("recurringFee", 0.0)}});
  };
  add(StandardPrice(*package, "guest_core", order.value("startCpus", 0.0),
                    [&](const std::string& d) { return d.starts_with("Private") == dedicated; }));
  // A `maxMemory` of 4096 looks for an item of capacity 4; the description does not matter here.
  add(StandardPrice(*package, "ram", order.value("maxMemory", 0.0) / 1024.0, [](const std::string&) { return true; }));
  add(StandardPrice(*package, "port_speed", static_cast<double>(portSpeed),
                    [](const std::string& d) { return d.find("Public") != std::string::npos; }));
  return out;
}

void AddCatalogMethods(MethodTable& table) {
  const std::string p = "Nimbrel_Product_Package";
  table[{p, "getAllObjects"}] = {GetAllPackages};
  table[{p, "getObject"}] = {GetPackage};
  table[{p, "getItems"}] = {GetItems};
  table[{"Nimbrel_Product_Order", "placeOrder"}] = {PlaceOrder};
  const std::string t = "Nimbrel_Virtual_Guest_Block_Device_Template_Group";
  table[{t, "getPublicImages"}] = {GetPublicImages};
  table[{t, "getObject"}] = {GetImage};
  // The user methods are registered from here, so a caller of this function gets them along with
  // the catalog.
  AddUserMethods(table);
}

}  // namespace emulator
