/*
 * Shows one server as a sheet of rows or as a JSON document. Run makes a single request with
 * kMask, and the row helpers read from that one reply, so a row can show only what the mask asks
 * for. Each helper appends to the same table, which makes the order of the calls in Run the order
 * of the rows. Passwords are shown on request in both forms; the price row belongs to the table
 * alone.
 */
#include "plugin/commands/virtual/detail.h"

#include <fmt/format.h>

#include <string>

#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/format.h"
#include "plugin/output/json.h"
#include "plugin/utils/lists.h"
#include "plugin/utils/usage.h"

namespace plugin::commands::virtual_ {
namespace {

using api::datatypes::Virtual_Guest;
using i18n::T;

// The price row needs the billing item's recurring fee and the owner row the
// user who ordered the server, so the mask asks for both next to the invoice
// amounts: the API sends only what the billing item's brackets name.
constexpr std::string_view kMask =
    "mask[id, globalIdentifier, hostname, domain, fullyQualifiedDomainName, status.name, powerState.name, "
    "activeTransaction, datacenter.name, "
    "operatingSystem[softwareLicense[softwareDescription[name,version]],passwords[username,password]],  maxCpu, "
    "maxMemory, primaryIpAddress, primaryBackendIpAddress, privateNetworkOnlyFlag, dedicatedAccountHostOnlyFlag, "
    "createDate, modifyDate, billingItem[nextInvoiceTotalRecurringAmount, recurringFee, "
    "children[nextInvoiceTotalRecurringAmount], orderItem.order.userRecord.username], "
    "notes, tagReferences.tag.name, networkVlans[id,vlanNumber,networkSpace]]";

std::string Flag(bool value) { return value ? "true" : "false"; }

// The row of an optional value, left out when the value is absent.
void AddIf(sdk::terminal::Table& table, std::string label, const std::optional<std::string>& value) {
  if (value) table.Add({std::move(label), *value});
}

// The first five rows appear for any server, with an empty cell where the value is absent. The
// later ones are left out when there is nothing to show.
void AddIdentityRows(sdk::terminal::Table& table, const Virtual_Guest& guest) {
  table.Add({T("id"), guest.Id ? std::to_string(*guest.Id) : ""});
  table.Add({T("guid"), guest.GlobalIdentifier.value_or("")});
  table.Add({T("hostname"), guest.Hostname.value_or("")});
  table.Add({T("domain"), guest.Domain.value_or("")});
  table.Add({T("fqdn"), guest.FullyQualifiedDomainName.value_or("")});
  // AddIf tests the name itself, but the record that holds it is optional too and must be tested
  // before it is dereferenced.
  if (guest.Status) AddIf(table, T("status"), guest.Status->Name);
  if (guest.PowerState) AddIf(table, T("state"), guest.PowerState->Name);
  if (guest.ActiveTransaction && guest.ActiveTransaction->TransactionStatus) {
    // "transation" is kept on purpose: the translations are keyed by this exact label.
    AddIf(table, T("active transation"), guest.ActiveTransaction->TransactionStatus->Name);
  }
  if (guest.Datacenter) AddIf(table, T("datacenter"), guest.Datacenter->Name);
}

void AddOperatingSystemRows(sdk::terminal::Table& table, const Virtual_Guest& guest) {
  const auto& os = guest.OperatingSystem;
  // The description sits three optional levels down. The test runs from the outside in and stops
  // at the first absent level, before the reference below is bound.
  if (!os || !os->SoftwareLicense || !os->SoftwareLicense->SoftwareDescription) return;
  const auto& description = *os->SoftwareLicense->SoftwareDescription;
  // Name and version are shown as a pair: if one is absent, neither row appears.
  if (description.Name && description.Version) {
    table.Add({T("os"), *description.Name});
    table.Add({T("os version"), *description.Version});
  }
}

void AddSizeAndNetworkRows(sdk::terminal::Table& table, const Virtual_Guest& guest) {
  if (guest.MaxCpu) table.Add({T("cpu cores"), std::to_string(*guest.MaxCpu)});
  if (guest.MaxMemory) table.Add({T("memory"), std::to_string(*guest.MaxMemory)});
  AddIf(table, T("public ip"), guest.PrimaryIpAddress);
  AddIf(table, T("private ip"), guest.PrimaryBackendIpAddress);
  // The test is for presence, not for the flag's value: a flag the API sent as false gives a row
  // that says false, and an absent flag gives no row.
  if (guest.PrivateNetworkOnlyFlag) table.Add({T("private network"), Flag(*guest.PrivateNetworkOnlyFlag)});
  if (guest.DedicatedAccountHostOnlyFlag) table.Add({T("private cpu"), Flag(*guest.DedicatedAccountHostOnlyFlag)});
  if (guest.CreateDate) table.Add({T("created"), guest.CreateDate->String()});
  if (guest.ModifyDate) table.Add({T("modified"), guest.ModifyDate->String()});
}

void AddOwnerAndTagRows(sdk::terminal::Table& table, const Virtual_Guest& guest) {
  const auto& item = guest.BillingItem;
  // The owner is the user who placed the order, reached through the billing item, its order item
  // and the order. Any of these may be absent, and the row is then left out.
  if (item && item->OrderItem && item->OrderItem->Order && item->OrderItem->Order->UserRecord) {
    AddIf(table, T("owner"), item->OrderItem->Order->UserRecord->Username);
  }
  AddIf(table, T("notes"), guest.Notes);
  if (guest.TagReferences && !guest.TagReferences->empty()) {
    table.Add({T("tag"), utils::TagRefsToString(*guest.TagReferences)});
  }
  // value_or returns a temporary vector, which the range-for keeps alive for the whole loop. An
  // absent list therefore runs the loop zero times.
  for (const auto& vlan : guest.NetworkVlans.value_or(std::vector<api::datatypes::Network_Vlan>{})) {
    // A VLAN that lacks one of its three parts is skipped. The others get a row each under the
    // same label, so a PUBLIC network with number 1234 and id 567 reads "PUBLIC 1234 567".
    if (vlan.NetworkSpace && vlan.VlanNumber && vlan.Id) {
      table.Add({T("vlan type/number/id"), fmt::format("{} {} {}", *vlan.NetworkSpace, *vlan.VlanNumber, *vlan.Id)});
    }
  }
}

void AddPasswordRows(sdk::terminal::Table& table, const Virtual_Guest& guest) {
  if (!guest.OperatingSystem || !guest.OperatingSystem->Passwords) return;
  for (const auto& entry : *guest.OperatingSystem->Passwords) {
    // Entries without a user name or a password are skipped. A server with several complete
    // entries gets several rows with the same label.
    if (entry.Username && entry.Password) {
      table.Add({T("username/password"), fmt::format("{} {}", *entry.Username, *entry.Password)});
    }
  }
}

// The recurring amount of the next invoice: the item's own plus its children's.
void AddPriceRow(sdk::terminal::Table& table, const Virtual_Guest& guest) {
  const auto& item = guest.BillingItem;
  // The recurring fee decides whether the row appears but is not part of the sum.
  if (!item || !item->RecurringFee) return;
  // Absent amounts count as zero. With 20.5 for the item, 3 for one child and no amount for
  // another, the total is 23.5, which {:f} prints with six decimals as 23.500000.
  double total = item->NextInvoiceTotalRecurringAmount.value_or(0);
  for (const auto& child : item->Children.value_or(std::vector<api::datatypes::Billing_Item>{})) {
    if (child.NextInvoiceTotalRecurringAmount) total += *child.NextInvoiceTotalRecurringAmount;
  }
  table.Add({T("price rate"), fmt::format("{:f}", total)});
}

}  // namespace

sdk::errors::Status DetailCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  if (!id) return messages.WithoutResult();

  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  // The guest is not const because the JSON branch may remove the passwords from it before
  // printing.
  auto guest = api::services::Virtual_Guest{.Session = &session}.Id(*id).Mask(kMask).GetObject();
  if (!guest) return utils::SayFailed(messages.UI(), guest.error());

  if (format == output::Format::Json) {
    // The passwords come with the sheet's other members; like the sheet, the
    // document shows them only when asked.
    if (!c.Bool("passwords") && guest->OperatingSystem) guest->OperatingSystem->Passwords.reset();
    ui_.Writer() << sdk::terminal::Printable(output::JsonDocument(*guest));
    return {};
  }
  // The optional password and price rows come last, after the rows of the fixed helpers.
  auto table = ui_.Table({T("Name"), T("Value")});
  AddIdentityRows(*table, *guest);
  AddOperatingSystemRows(*table, *guest);
  AddSizeAndNetworkRows(*table, *guest);
  AddOwnerAndTagRows(*table, *guest);
  if (c.Bool("passwords")) AddPasswordRows(*table, *guest);
  if (c.Bool("price")) AddPriceRow(*table, *guest);
  table->Print();
  return {};
}

}  // namespace plugin::commands::virtual_
