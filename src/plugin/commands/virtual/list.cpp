/*
 * Lists the account's servers as a table or as JSON, filtered and sorted by the flags. Column
 * names and text filters are checked first, then the flags become a hand-written JSON filter on
 * the account service. The API call hands over servers one at a time to a callback, which stores
 * each one's output and its sort key. Output and keys are added in step, so the order worked out
 * at the end can be applied to the stored rows or JSON texts.
 */
#include "plugin/commands/virtual/list.h"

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
#include "plugin/utils/columns.h"
#include "plugin/utils/lists.h"
#include "plugin/utils/sort.h"
#include "plugin/utils/usage.h"
#include "sdk/configuration/paths.h"

namespace plugin::commands::virtual_ {
namespace {

using api::datatypes::Virtual_Guest;
using i18n::T;

// The mask names the fields the API is asked to send, so a column that reads another field needs
// that field added here.
constexpr std::string_view kMask =
    "mask[id, globalIdentifier, hostname, domain, fullyQualifiedDomainName, status.name, powerState.name, "
    "activeTransaction, datacenter.name, maxCpu, maxMemory, primaryIpAddress, primaryBackendIpAddress, "
    "privateNetworkOnlyFlag, dedicatedAccountHostOnlyFlag, createDate, modifyDate, "
    "billingItem[orderItem.order.userRecord.username, recurringFee], notes, tagReferences.tag.name]";

// Gives a JSON string with its quotes and escapes. The library's dump throws on text that is not
// valid UTF-8, which is why Run checks the text flags before the filter is built.
std::string Quoted(std::string_view text) { return nlohmann::json(text).dump(); }

// The value must already be JSON: numbers go in bare, text has to pass through Quoted first.
std::string Operation(const std::string& value) { return R"({"operation":)" + value + "}"; }

// The filter keeps the order of the flags and repeats tagReferences once per
// tag, which a JSON object library would sort or merge, so it is written by hand.
std::string BuildFilter(sdk::cli::Context& c) {
  // Each entry is one name with its value and no outer braces, for example
  // "maxCpu":{"operation":4} for --cpu 4.
  std::vector<std::string> members;
  if (c.IsSet("cpu")) members.push_back(R"("maxCpu":)" + Operation(std::to_string(c.Int("cpu"))));
  if (c.IsSet("domain")) members.push_back(R"("domain":)" + Operation(Quoted(c.String("domain"))));
  if (c.IsSet("hostname")) members.push_back(R"("hostname":)" + Operation(Quoted(c.String("hostname"))));
  if (c.IsSet("datacenter")) {
    // The added brace closes the object opened before name; Operation closes only its own.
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
  // With --cpu 4 and --domain a.com the result is
  // {"virtualGuests":{"maxCpu":{"operation":4},"domain":{"operation":"a.com"}}}.
  std::string filter = R"({"virtualGuests":{)";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) filter += ',';
    filter += members[i];
  }
  return filter + "}}";
}

// The columns to show, in the order of their keys.
std::vector<utils::VirtualGuestColumn> Select(const std::vector<utils::VirtualGuestColumn>& all,
                                              const std::vector<std::string>& keys) {
  std::vector<utils::VirtualGuestColumn> selected;
  // The lookup is dereferenced without a test, so each key must belong to a column in the list.
  // Run ensures this by taking the standard keys from that list and refusing unknown ones
  // beforehand.
  for (const auto& key : keys) selected.push_back(*utils::FindColumn(all, key));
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
  const auto all = utils::VirtualGuestColumns();
  std::vector<std::string> keys;
  std::vector<std::string> standard;
  for (const auto& column : all) {
    keys.emplace_back(column.key);
    if (column.shown == utils::Shown::Standard) standard.emplace_back(column.key);
  }
  // An empty --sortby passes. A column that exists but has no usable sort key is refused just like
  // an unknown name.
  if (const auto* sorted = utils::FindColumn(all, sortBy); !sortBy.empty() && (!sorted || !sorted->sortKey.Sorts()))
    return utils::SayFailed(ui, T("--sortby '{{.Column}}' is not supported.", {{"Column", sortBy}}));
  if (const auto [known, index] = utils::SliceInSlice(columns, keys); !known)
    return utils::SayFailed(ui, T("--columns '{{.Column}}' is not supported.", {{"Column", columns[index]}}));
  const auto shown = Select(all, utils::MergeSlice(standard, columns));
  // These four flags are the ones whose text BuildFilter quotes; a new text filter belongs in this
  // list too.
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
  // From here on, whether json holds a value decides between the two outputs. The listing is
  // created before the servers are requested, so a failure to create it ends the command without
  // that request.
  if (format == output::Format::Json) {
    auto listing = output::JsonListing::Create(sdk::configuration::CorvaneTmpDir());
    if (!listing) return utils::SayFailed(ui, listing.error());
    json.emplace(std::move(*listing));
  }
  std::vector<std::string> headers;
  for (const auto& column : shown) headers.push_back(column.header);
  auto table = ui_.Table(headers);
  utils::VirtualGuestOrder order(sortBy);
  // There is one scratch per shown column, reused for every server. The cells are views and own no
  // text, so what they point to must stay unchanged until the row has been added.
  std::vector<utils::CellScratch> scratches(shown.size());
  std::vector<std::string_view> cells(shown.size());
  // The sort key is taken last: a long one is moved out of the server.
  const api::datatypes::Each<Virtual_Guest> each{[&](Virtual_Guest& guest) -> sdk::errors::Status {
    if (json) {
      NB_TRY(json->Add(guest));
    } else {
      for (std::size_t i = 0; i < shown.size(); ++i) cells[i] = utils::Cell(shown[i], guest, scratches[i]);
      table->Add(cells);
    }
    // Runs once per server in both formats, keeping the sort keys in step with the rows or JSON
    // texts added above.
    order.Add(guest);
    return {};
  }};
  // Both flags at once were refused above, so at most one of the first two calls can apply; with
  // neither, all servers are requested.
  const auto listed = c.Bool("hourly")    ? account.GetHourlyVirtualGuests(each)
                      : c.Bool("monthly") ? account.GetMonthlyVirtualGuests(each)
                                          : account.GetVirtualGuests(each);
  if (!listed) return utils::SayFailed(ui, listed.error());

  if (json) {
    const auto printed = json->Print(ui_.Writer(), order.Sorted());
    if (!printed) return utils::SayFailed(ui, printed.error());
    return {};
  }
  // Rows were added in order of arrival, so they have to be rearranged before printing.
  table->Reorder(order.Sorted());
  table->Print();
  return {};
}

}  // namespace plugin::commands::virtual_
