/*
 * Turns the wanted CPU count, memory and port speed into price ids and places them as one order.
 * Run checks the flags and asks for consent, then finds the package, loads its items and lets
 * getPriceIdForUpgrade pick a price for each wanted value. The order is sent only after each value
 * has found its price, so a failed lookup never leaves part of an upgrade ordered. The steps
 * before PlaceOrder only read from the API.
 */
#include "plugin/commands/virtual/upgrade.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "api/filter/filter.h"
#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/document.h"
#include "plugin/output/format.h"
#include "plugin/utils/identifiers.h"
#include "plugin/utils/usage.h"

namespace plugin::commands::virtual_ {
namespace {

using i18n::T;
namespace dt = api::datatypes;

constexpr std::string_view kPackageType = "VIRTUAL_SERVER_INSTANCE";

// One wanted value per price category, in the order of the flags.
struct Upgrade {
  std::string_view category;
  std::int64_t value;
};

// Covers what the category code alone cannot tell: the host kind for CPUs and the public network
// for port speeds. Other categories, such as ram, pass unchecked.
bool matchesItem(const dt::Product_Item& item, std::string_view category, Host host) {
  const std::string description = item.Description.value_or("");
  if (category == "guest_core") {
    // An item without description is neither private nor public.
    if (!item.Description) return false;
    // Both sides are truth values, so the item passes when they agree: "Private 4 Cores" fits
    // Host::Private and is refused for Host::Public, where an item without that prefix passes.
    return description.starts_with("Private") == (host == Host::Private);
  }
  if (category == "port_speed") return description.find("Public") != std::string::npos;
  return true;
}

}  // namespace

// The order of items and prices matters, since the search ends at the first match.
std::int64_t getPriceIdForUpgrade(const std::vector<dt::Product_Item>& items, std::string_view category,
                                  std::int64_t value, Host host) {
  for (const auto& item : items) {
    if (!item.Capacity || !item.Prices) continue;
    // Capacity is a floating-point number, so it is written without decimals and compared as text:
    // 4.0 becomes "4" and equals the value 4.
    if (fmt::format("{:.0f}", *item.Capacity) != std::to_string(value)) continue;
    for (const auto& price : *item.Prices) {
      // A price with a location group is skipped, which leaves the standard prices.
      if (price.LocationGroupId || !price.Categories) continue;
      for (const auto& priceCategory : *price.Categories) {
        // A match without an id is passed over and the search goes on, so -1 is left to mean that
        // nothing fitted.
        if (priceCategory.CategoryCode == category && matchesItem(item, category, host) && price.Id) return *price.Id;
      }
    }
  }
  return -1;
}

sdk::errors::Status UpgradeCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  auto& ui = messages.UI();
  if (c.NArg() != 1) {
    utils::SayIncorrectUsage(ui, c, utils::Help::Show);
    return messages.WithoutResult();
  }
  // --private only selects among CPU items, so without --cpu it would have no effect.
  if (c.IsSet("private") && !c.IsSet("cpu")) {
    utils::SayIncorrectUsage(ui, c, utils::Help::Hide,
                             T("Incorrect Usage.\n Must specify [--cpu] when using [--private]."));
    return messages.WithoutResult();
  }
  if (!c.IsSet("cpu") && !c.IsSet("memory") && !c.IsSet("network")) {
    utils::SayIncorrectUsage(ui, c, utils::Help::Hide,
                             T("Incorrect Usage.\n Must provide [--cpu], [--memory], or [--network] to upgrade."));
    return messages.WithoutResult();
  }
  const auto id = utils::ResolveVirtualGuestId(c.Args()[0]);
  if (!id) {
    utils::SayIncorrectUsage(ui, c, utils::Help::Hide);
    return sdk::errors::Fail(id.error());
  }
  // Asked before the session is created, so a refusal ends the command without any API request.
  // --force skips the question.
  if (!c.Bool("force") && !ui.Confirm("%s", T("This action will incur charges on your account. Continue?"))) {
    ui.Say("%s", T("Aborted."));
    return messages.WithoutResult();
  }

  std::vector<Upgrade> upgrades;
  if (c.IsSet("cpu")) upgrades.push_back({"guest_core", c.Int("cpu")});
  // The flag is divided by 1024 to match the capacity of the ram items: 4096 looks for capacity 4.
  if (c.IsSet("memory")) upgrades.push_back({"ram", c.Int("memory") / 1024});
  if (c.IsSet("network")) upgrades.push_back({"port_speed", c.Int("network")});
  const Host host = c.Bool("private") ? Host::Private : Host::Public;

  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const api::services::Product_Package packages{.Session = &session};
  // Filtering by type on the API side lets the first package returned be used below.
  const auto found = packages.Mask("id,name,description,isActive,type.keyName")
                         .Filter(api::filter::Build({api::filter::Path("type.keyName").Eq(std::string(kPackageType))}))
                         .GetAllObjects();
  if (!found) return utils::SayFailed(ui, found.error());
  if (found->empty()) {
    return sdk::errors::Fail(T("No package found for type: {{.PackageType}}", {{"PackageType", kPackageType}}));
  }
  const std::int64_t packageId = found->front().Id.value_or(0);
  // The mask names what getPriceIdForUpgrade reads; without locationGroupId it could not tell
  // standard prices from those tied to a location.
  const auto items =
      packages.Id(packageId).Mask("description,capacity,prices[id,locationGroupId,categories]").GetItems();
  if (!items) return utils::SayFailed(ui, items.error());

  dt::Container_Product_Order_Virtual_Guest_Upgrade order;
  order.PackageId = packageId;
  order.Prices.emplace();
  for (const auto& upgrade : upgrades) {
    const std::int64_t priceId = getPriceIdForUpgrade(*items, upgrade.category, upgrade.value, host);
    // Returning here drops the whole order, including prices already found for other flags.
    if (priceId == -1) {
      return sdk::errors::Fail(T("Unable to find {{.Option}} option with value {{.Value}}",
                                 {{"Option", upgrade.category}, {"Value", upgrade.value}}));
    }
    order.Prices->push_back(dt::Product_Item_Price{.Id = priceId});
  }
  // The current time as maintenance window asks for the upgrade to take effect at once.
  order.Properties = {
      {dt::Container_Product_Order_Property{.Name = "MAINTENANCE_WINDOW", .Value = dt::Time::Now().String()}}};
  // Only the id is set: it names the server to change, and the prices say what changes.
  dt::Virtual_Guest server;
  server.Id = *id;
  order.VirtualGuests = {{std::move(server)}};

  const auto receipt = api::services::Product_Order{.Session = &session}.PlaceOrder(&order, false);
  if (!receipt) return utils::SayFailed(ui, receipt.error());
  if (messages.Json()) return messages.Print(output::JsonObject().Add("id", *id).Add("receipt", *receipt).Document());
  ui_.Say("%s", T("Order: {{.Order}} to upgrade virtual server instance: {{.VsId}} is placed.",
                  {{"Order", receipt->OrderId.value_or(0)}, {"VsId", *id}}));
  return {};
}

}  // namespace plugin::commands::virtual_
