#include "plugin/commands/virtual/list.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/format.h"
#include "plugin/output/listing.h"
#include "plugin/utils/lists.h"
#include "plugin/utils/sort.h"
#include "plugin/utils/usage.h"
#include "sdk/configuration/paths.h"

namespace plugin::commands::virtual_ {
namespace {

using api::datatypes::Virtual_Guest;
using i18n::T;

const std::vector<std::string> kStandardColumns = {"id",         "hostname",   "domain",     "cpu",   "memory",
                                                   "primary_ip", "backend_ip", "datacenter", "action"};
const std::vector<std::string> kOptionalColumns = {"guid", "power_state", "created_by", "tags"};
const std::vector<std::string> kSortColumns = {"id",     "hostname",   "domain",     "cpu",
                                               "memory", "primary_ip", "backend_ip", "datacenter"};

constexpr std::string_view kMask =
    "mask[id, globalIdentifier, hostname, domain, fullyQualifiedDomainName, status.name, powerState.name, "
    "activeTransaction, datacenter.name, maxCpu, maxMemory, primaryIpAddress, primaryBackendIpAddress, "
    "privateNetworkOnlyFlag, dedicatedAccountHostOnlyFlag, createDate, modifyDate, "
    "billingItem[orderItem.order.userRecord.username, recurringFee], notes, tagReferences.tag.name]";

std::string Quoted(std::string_view text) { return nlohmann::json(text).dump(); }

std::string Operation(const std::string& value) { return R"({"operation":)" + value + "}"; }

// The filter keeps the order of the flags and repeats tagReferences once per
// tag, which a JSON object library would sort or merge, so it is written by hand.
std::string BuildFilter(sdk::cli::Context& c) {
  std::vector<std::string> members;
  if (c.IsSet("cpu")) members.push_back(R"("maxCpu":)" + Operation(std::to_string(c.Int("cpu"))));
  if (c.IsSet("domain")) members.push_back(R"("domain":)" + Operation(Quoted(c.String("domain"))));
  if (c.IsSet("hostname")) members.push_back(R"("hostname":)" + Operation(Quoted(c.String("hostname"))));
  if (c.IsSet("datacenter")) {
    members.push_back(R"("datacenter":{"name":)" + Operation(Quoted(c.String("datacenter"))) + "}");
  }
  if (c.IsSet("memory")) members.push_back(R"("maxMemory":)" + Operation(std::to_string(c.Int("memory"))));
  if (c.IsSet("network")) {
    members.push_back(R"("networkComponents":{"maxSpeed":)" + Operation(std::to_string(c.Int("network"))) + "}");
  }
  for (const auto& tag : c.StringSlice("tag")) {
    members.push_back(R"("tagReferences":{"tag":{"name":)" + Operation(Quoted(tag)) + "}}");
  }
  if (members.empty()) return "";
  std::string filter = R"({"virtualGuests":{)";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) filter += ',';
    filter += members[i];
  }
  return filter + "}}";
}

// A cell is the text of a field of the server, or is written into its
// column's scratch space, which is kept from row to row.
struct Scratch {
  char digits[20];  // the longest number, INT64_MIN, has 19 digits and a sign
  std::string text;
};

std::string_view Text(const std::optional<std::string>& value) { return value ? std::string_view(*value) : ""; }

std::string_view Decimal(const std::optional<std::int64_t>& value, Scratch& scratch) {
  if (!value) return "";
  return {scratch.digits, std::to_chars(std::begin(scratch.digits), std::end(scratch.digits), *value).ptr};
}

std::string_view CreatedBy(const Virtual_Guest& guest, Scratch&) {
  const auto& item = guest.BillingItem;
  if (!item || !item->OrderItem || !item->OrderItem->Order || !item->OrderItem->Order->UserRecord) return "";
  return Text(item->OrderItem->Order->UserRecord->Username);
}

std::string_view Action(const Virtual_Guest& guest, Scratch&) {
  const auto& transaction = guest.ActiveTransaction;
  if (!transaction || !transaction->TransactionStatus) return "";
  return Text(transaction->TransactionStatus->Name);
}

// A column: its key on the command line, its translated header, its cell.
struct Column {
  std::string_view key;
  std::string header;
  std::string_view (*cell)(const Virtual_Guest&, Scratch&);
};

std::vector<Column> AllColumns() {
  using G = const Virtual_Guest&;
  using C = Scratch&;
  return {
      {"id", T("id"), [](G g, C c) { return Decimal(g.Id, c); }},
      {"hostname", T("hostname"), [](G g, C) { return Text(g.Hostname); }},
      {"domain", T("domain"), [](G g, C) { return Text(g.Domain); }},
      {"cpu", T("cpu"), [](G g, C c) { return Decimal(g.MaxCpu, c); }},
      {"memory", T("memory"), [](G g, C c) { return Decimal(g.MaxMemory, c); }},
      {"primary_ip", T("primary_ip"), [](G g, C) { return Text(g.PrimaryIpAddress); }},
      {"backend_ip", T("backend_ip"), [](G g, C) { return Text(g.PrimaryBackendIpAddress); }},
      {"datacenter", T("datacenter"), [](G g, C) { return g.Datacenter ? Text(g.Datacenter->Name) : ""; }},
      {"action", T("action"), Action},
      {"guid", T("guid"), [](G g, C) { return Text(g.GlobalIdentifier); }},
      {"power_state", T("power_state"), [](G g, C) { return g.PowerState ? Text(g.PowerState->Name) : ""; }},
      {"created_by", T("created_by"), CreatedBy},
      {"tags", T("tags"),
       [](G g, C c) -> std::string_view {
         if (!g.TagReferences) return "";
         c.text = utils::TagRefsToString(*g.TagReferences);
         return c.text;
       }},
  };
}

// The columns to show, in the order of their keys.
std::vector<Column> Select(const std::vector<std::string>& keys) {
  const auto all = AllColumns();
  std::vector<Column> selected;
  for (const auto& key : keys) {
    selected.push_back(*std::find_if(all.begin(), all.end(), [&](const Column& c) { return c.key == key; }));
  }
  return selected;
}

}  // namespace

sdk::errors::Status ListCommand::Run(sdk::cli::Context& c) {
  const std::string sortBy = c.String("sortby");
  const std::vector<std::string> columns = c.StringSlice("columns");
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  auto& ui = messages.UI();

  // Refuse unknown columns before anything goes over the wire.
  if (!sortBy.empty() && utils::StringInSlice(sortBy, kSortColumns) < 0)
    return utils::SayFailed(ui, T("--sortby '{{.Column}}' is not supported.", {{"Column", sortBy}}));
  if (const auto [known, index] = utils::SliceInSlice(columns, utils::MergeSlice(kStandardColumns, kOptionalColumns));
      !known)
    return utils::SayFailed(ui, T("--columns '{{.Column}}' is not supported.", {{"Column", columns[index]}}));
  const std::vector<Column> shown = Select(utils::MergeSlice(kStandardColumns, columns));
  NB_TRY(utils::RequireUtf8(ui, c,
                            {{"hostname", "[-H|--hostname]"},
                             {"domain", "[-D|--domain]"},
                             {"datacenter", "[-d|--datacenter]"},
                             {"tag", "[--tag]"}}));

  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const auto account = api::services::Account{.Session = &session}.Mask(kMask).Filter(BuildFilter(c));

  if (c.Bool("hourly") && c.Bool("monthly")) {
    return sdk::errors::Fail(T("[--hourly] is not allowed with [--monthly]."));
  }
  // The servers are not kept: each one's cells (or its JSON text) go into the
  // table and its sort key aside as it arrives, and the table is sorted once
  // all have come.
  std::optional<output::JsonListing> json;
  if (format == output::Format::Json) {
    auto listing = output::JsonListing::Create(sdk::configuration::CorvaneTmpDir());
    if (!listing) return utils::SayFailed(ui, listing.error());
    json.emplace(std::move(*listing));
  }
  std::vector<std::string> headers;
  for (const auto& column : shown) headers.push_back(column.header);
  auto table = ui_.Table(headers);
  utils::VirtualGuestOrder order(sortBy);
  std::vector<Scratch> scratches(shown.size());
  std::vector<std::string_view> cells(shown.size());
  // The sort key is taken last: a long one is moved out of the server.
  const api::datatypes::Each<Virtual_Guest> each{[&](Virtual_Guest& guest) -> sdk::errors::Status {
    if (json) {
      NB_TRY(json->Add(guest));
    } else {
      for (std::size_t i = 0; i < shown.size(); ++i) cells[i] = shown[i].cell(guest, scratches[i]);
      table->Add(cells);
    }
    order.Add(guest);
    return {};
  }};
  const auto listed = c.Bool("hourly")    ? account.GetHourlyVirtualGuests(each)
                      : c.Bool("monthly") ? account.GetMonthlyVirtualGuests(each)
                                          : account.GetVirtualGuests(each);
  if (!listed) return utils::SayFailed(ui, listed.error());

  if (json) {
    const auto printed = json->Print(ui_.Writer(), order.Sorted());
    if (!printed) return utils::SayFailed(ui, printed.error());
    return {};
  }
  table->Reorder(order.Sorted());
  table->Print();
  return {};
}

}  // namespace plugin::commands::virtual_
