/*
 * Holds the column rows and turns a row and a server into cell text. A row has either a sort key,
 * whose field Cell formats itself, or a cell function, and Cell picks by which is set. Cell texts
 * are views into the server record or the caller's scratch, so they are good only while the record
 * lives and until the scratch is used again.
 */
#include "plugin/utils/columns.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "plugin/i18n/i18n.h"
#include "plugin/utils/lists.h"

namespace plugin::utils {
namespace {

using i18n::T;

std::string_view Text(const std::optional<std::string>& value) { return value ? std::string_view(*value) : ""; }

// The view runs from the start of digits to where to_chars stopped, as no null byte is written: 42
// gives a view of length 2. The buffer fits every 64-bit value, so the error code is not checked.
std::string_view Decimal(const std::optional<std::int64_t>& value, CellScratch& scratch) {
  if (!value) return "";
  return {scratch.digits, std::to_chars(std::begin(scratch.digits), std::end(scratch.digits), *value).ptr};
}

// Each link to the user may be absent, so the checks must run from the outside in.
std::string_view CreatedBy(const Virtual_Guest& guest, CellScratch&) {
  const auto& item = guest.BillingItem;
  if (!item || !item->OrderItem || !item->OrderItem->Order || !item->OrderItem->Order->UserRecord) return "";
  return Text(item->OrderItem->Order->UserRecord->Username);
}

std::string_view Action(const Virtual_Guest& guest, CellScratch&) {
  const auto& transaction = guest.ActiveTransaction;
  if (!transaction || !transaction->TransactionStatus) return "";
  return Text(transaction->TransactionStatus->Name);
}

// The joined text is a temporary, so it is kept in scratch for the view to outlive this call.
std::string_view Tags(const Virtual_Guest& guest, CellScratch& scratch) {
  if (!guest.TagReferences) return "";
  scratch.text = TagRefsToString(*guest.TagReferences);
  return scratch.text;
}

}  // namespace

// Headers are translated as the rows are built, so translations must be installed before this
// call. A row with an empty sort key must name a cell function.
std::vector<VirtualGuestColumn> VirtualGuestColumns() {
  using G = const Virtual_Guest&;
  using C = CellScratch&;
  constexpr Shown kStandard = Shown::Standard;
  constexpr Shown kOptional = Shown::Optional;
  return {
      {"id", T("id"), kStandard, {.number = [](G g) { return &g.Id; }}},
      {"hostname", T("hostname"), kStandard, {.text = [](G g) { return &g.Hostname; }}},
      {"domain", T("domain"), kStandard, {.text = [](G g) { return &g.Domain; }}},
      {"cpu", T("cpu"), kStandard, {.number = [](G g) { return &g.MaxCpu; }}},
      {"memory", T("memory"), kStandard, {.number = [](G g) { return &g.MaxMemory; }}},
      {"primary_ip", T("primary_ip"), kStandard, {.text = [](G g) { return &g.PrimaryIpAddress; }}},
      {"backend_ip", T("backend_ip"), kStandard, {.text = [](G g) { return &g.PrimaryBackendIpAddress; }}},
      {"datacenter",
       T("datacenter"),
       kStandard,
       {.text = [](G g) { return g.Datacenter ? &g.Datacenter->Name : nullptr; }}},
      {"action", T("action"), kStandard, {}, Action},
      {"guid", T("guid"), kOptional, {}, [](G g, C) { return Text(g.GlobalIdentifier); }},
      {"power_state",
       T("power_state"),
       kOptional,
       {},
       [](G g, C) { return g.PowerState ? Text(g.PowerState->Name) : ""; }},
      {"created_by", T("created_by"), kOptional, {}, CreatedBy},
      {"tags", T("tags"), kOptional, {}, Tags},
  };
}

std::string_view Cell(const VirtualGuestColumn& column, const Virtual_Guest& guest, CellScratch& scratch) {
  if (column.sortKey.number != nullptr) {
    const auto* number = column.sortKey.number(guest);
    // A field can be missing in two ways, both shown as empty text: a null pointer when its parent
    // record is absent, as for datacenter, or an empty optional.
    return number ? Decimal(*number, scratch) : "";
  }
  if (column.sortKey.text != nullptr) {
    const auto* text = column.sortKey.text(guest);
    return text ? Text(*text) : "";
  }
  // Reached only when both sort functions are null, so cell must be set.
  return column.cell(guest, scratch);
}

// The match is exact, case included. The result points into columns, so the vector must outlive it
// and not be changed meanwhile.
const VirtualGuestColumn* FindColumn(const std::vector<VirtualGuestColumn>& columns, std::string_view key) {
  const auto found = std::ranges::find(columns, key, &VirtualGuestColumn::key);
  return found == columns.end() ? nullptr : &*found;
}

}  // namespace plugin::utils
