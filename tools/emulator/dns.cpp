// Nimbrel_Dns_Domain and Nimbrel_Dns_Domain_ResourceRecord: forward and reverse zones.
#include <arpa/inet.h>
#include <fmt/format.h>

#include "methods.h"

namespace emulator {
namespace {

bool IsIpv4(const std::string& text) {
  // inet_pton returns 1 only for a complete dotted address with four decimal parts, so short forms
  // and host names are refused.
  in_addr out{};
  return inet_pton(AF_INET, text.c_str(), &out) == 1;
}

bool IsIpv6(const std::string& text) {
  in6_addr out{};
  return inet_pton(AF_INET6, text.c_str(), &out) == 1;
}

// Forward and reverse zones share one id space for callers: the same methods serve both, and the
// forward list is searched first.
json* FindZone(State& state, std::int64_t id) {
  for (const char* list : {"dnsDomains", "reverseDomains"}) {
    if (json* zone = FindById(state.doc[list], id)) return zone;
  }
  return nullptr;
}

// Turns the call's id into its zone, forward or reverse, or into the error to answer with. The
// pointer leads into the state document, so changes made through it are changes to the account.
std::expected<json*, ApiError> ZoneOfCall(Context& c) {
  auto id = RequireId(c.call);
  if (!id) return std::unexpected(id.error());
  json* zone = FindZone(c.state, *id);
  if (zone == nullptr) return std::unexpected(NotFound(fmt::format("Unable to find object with id of '{}'.", *id)));
  return zone;
}

// Where a record lives: its zone and the record itself.
std::pair<json*, json*> FindRecord(State& state, std::int64_t id) {
  // A call names a record by its id alone, so every zone is searched. The zone is returned too
  // because whoever changes the record must also Touch its zone. Both pointers are null when
  // nothing matches, and the record pointer is valid only until that zone's record list grows or
  // shrinks.
  for (const char* list : {"dnsDomains", "reverseDomains"}) {
    for (auto& zone : state.doc[list]) {
      if (json* record = FindById(zone["resourceRecords"], id)) return {&zone, record};
    }
  }
  return {nullptr, nullptr};
}

// Marks a zone as changed; to be called after each change to its records. A zone without a serial
// gets 2024010101, the default plus one.
void Touch(json& zone) {
  zone["serial"] = zone.value("serial", std::int64_t{2024010100}) + 1;
  zone["updateDate"] = NowText();
}

// Checks a complete record, whether newly built or edited, before it is stored. The first failed
// check decides the error: host, then ttl, then data.
std::expected<void, ApiError> CheckRecord(const json& record) {
  const std::string type = record.value("type", "");
  const std::string data = record.value("data", "");
  if (!record.contains("host") || !record["host"].is_string() || record["host"].get<std::string>().empty()) {
    return std::unexpected(MissingProperty("A resource record needs a 'host'."));
  }
  if (!record.contains("ttl") || !record["ttl"].is_number_integer() || record["ttl"].get<std::int64_t>() <= 0) {
    return std::unexpected(BadRequest("A resource record needs a positive integer 'ttl'."));
  }
  // An empty address fails here with the address message; the check for empty data further down
  // serves the other record types.
  if (type == "a" && !IsIpv4(data))
    return std::unexpected(BadRequest(fmt::format("'{}' is not an IPv4 address.", data)));
  if (type == "aaaa" && !IsIpv6(data))
    return std::unexpected(BadRequest(fmt::format("'{}' is not an IPv6 address.", data)));
  if (data.empty()) return std::unexpected(MissingProperty("A resource record needs 'data'."));
  return {};
}

// Takes a new id at once, before the record is checked, so a refused creation leaves a gap in the
// numbering.
json NewRecord(State& state, const json& zone, const json& host, const json& data, const json& ttl, const char* type) {
  return {{"id", state.NewId()}, {"domainId", zone["id"]}, {"host", host}, {"data", data}, {"ttl", ttl},
          {"type", type}};
}

Result CreateForward(Context& c, const char* type) {
  auto zone = ZoneOfCall(c);
  if (!zone) return std::unexpected(zone.error());
  // The call's parameters are host, data and ttl, in that order. They are taken over as they came,
  // and CheckRecord judges them before the zone is touched.
  json record = NewRecord(c.state, **zone, Param(c.call, 0), Param(c.call, 1), Param(c.call, 2), type);
  if (auto ok = CheckRecord(record); !ok) return std::unexpected(ok.error());
  (**zone)["resourceRecords"].push_back(record);
  Touch(**zone);
  return record;
}

Result CreateARecord(Context& c) { return CreateForward(c, "a"); }
Result CreateAaaaRecord(Context& c) { return CreateForward(c, "aaaa"); }

// Creates the PTR record of an address in its reverse zone, or updates the one that is there.
Result CreatePtrRecord(Context& c) {
  auto ip = TextParam(c.call, 0, "ipAddress");
  if (!ip) return std::unexpected(ip.error());
  if (!IsIpv4(*ip)) return std::unexpected(BadRequest(fmt::format("'{}' is not an IPv4 address.", *ip)));
  json* zone = ReverseZoneFor(c.state, *ip);
  if (zone == nullptr) return std::unexpected(NotFound(fmt::format("No reverse zone of this account holds {}.", *ip)));
  const std::string host = ip->substr(ip->rfind('.') + 1);
  json record = NewRecord(c.state, *zone, host, Param(c.call, 1), Param(c.call, 2), "ptr");
  if (auto ok = CheckRecord(record); !ok) return std::unexpected(ok.error());
  for (auto& existing : (*zone)["resourceRecords"]) {
    // A host keeps one PTR record: a second call for the same address changes its data and ttl in
    // place. The record keeps its old id, and the id taken for the new one goes unused.
    if (existing.value("type", "") == "ptr" && existing.value("host", "") == host) {
      existing["data"] = record["data"];
      existing["ttl"] = record["ttl"];
      Touch(*zone);
      // Answers with the stored record, so the caller sees the id that later edits and deletions
      // need.
      return existing;
    }
  }
  (*zone)["resourceRecords"].push_back(record);
  Touch(*zone);
  return record;
}

Result GetZone(Context& c) {
  auto zone = ZoneOfCall(c);
  if (!zone) return std::unexpected(zone.error());
  return ObjectAnswer(**zone, c.call);
}

Result GetResourceRecords(Context& c) {
  auto zone = ZoneOfCall(c);
  if (!zone) return std::unexpected(zone.error());
  return ListAnswer((**zone)["resourceRecords"], c.call, {"resourceRecords"});
}

Result GetDomains(Context& c) { return ListAnswer(c.state.doc["dnsDomains"], c.call, {"domains"}); }

Result GetRecord(Context& c) {
  auto id = RequireId(c.call);
  if (!id) return std::unexpected(id.error());
  auto [zone, record] = FindRecord(c.state, *id);
  if (record == nullptr) return std::unexpected(NotFound(fmt::format("Unable to find object with id of '{}'.", *id)));
  return ObjectAnswer(*record, c.call);
}

Result EditRecord(Context& c) {
  auto id = RequireId(c.call);
  if (!id) return std::unexpected(id.error());
  auto [zone, record] = FindRecord(c.state, *id);
  if (record == nullptr) return std::unexpected(NotFound(fmt::format("Unable to find object with id of '{}'.", *id)));
  const json& changes = Param(c.call, 0);
  if (!changes.is_object())
    return std::unexpected(BadRequest("The template object must be a Nimbrel_Dns_Domain_ResourceRecord."));
  // Edits are made on a copy, so a template that fails the check leaves the stored record as it
  // was.
  json edited = *record;
  // The identity of a record (id, zone, type) stays; its other members take the template's values.
  for (const char* member :
       {"host", "data", "ttl", "mxPriority", "expire", "minimum", "refresh", "retry", "responsiblePerson"}) {
    // A member that is absent or null in the template keeps its old value, so a template with only
    // a `ttl` changes just that; null cannot be used to clear a member.
    if (changes.contains(member) && !changes[member].is_null()) edited[member] = changes[member];
  }
  // The merged record is checked, not the template, so a partial template passes as long as the
  // result is complete. New data is thereby tested against the record's unchanged type.
  if (auto ok = CheckRecord(edited); !ok) return std::unexpected(ok.error());
  *record = edited;
  Touch(*zone);
  return true;
}

Result DeleteRecord(Context& c) {
  auto id = RequireId(c.call);
  if (!id) return std::unexpected(id.error());
  auto [zone, record] = FindRecord(c.state, *id);
  if (record == nullptr) return std::unexpected(NotFound(fmt::format("Unable to find object with id of '{}'.", *id)));
  auto& records = (*zone)["resourceRecords"];
  // The distance between the record and the first element is its index, since a JSON array stores
  // its elements side by side. After the erase `record` no longer points to the deleted record and
  // must not be used.
  records.erase(records.begin() + (record - &records[0]));
  Touch(*zone);
  return true;
}

}  // namespace

json* ReverseZoneFor(State& state, const std::string& ipv4) {
  const auto a = ipv4.find('.');
  const auto b = ipv4.find('.', a + 1);
  const auto last = ipv4.rfind('.');
  // Fewer than three dots cannot be an address: with exactly two, the last dot is also the second.
  // Beyond that the parts are not checked, so callers should pass a valid IPv4 address.
  if (a == std::string::npos || b == std::string::npos || last == b) return nullptr;
  const std::string name = fmt::format("{}.{}.{}.in-addr.arpa", ipv4.substr(b + 1, last - b - 1),
                                       ipv4.substr(a + 1, b - a - 1), ipv4.substr(0, a));
  for (auto& zone : state.doc["reverseDomains"]) {
    if (zone.value("name", "") == name) return &zone;
  }
  return nullptr;
}

void AddDnsMethods(MethodTable& table) {
  const std::string d = "Nimbrel_Dns_Domain";
  table[{d, "getObject"}] = {GetZone};
  table[{d, "getResourceRecords"}] = {GetResourceRecords};
  table[{d, "createARecord"}] = {CreateARecord};
  table[{d, "createAaaaRecord"}] = {CreateAaaaRecord};
  table[{d, "createPtrRecord"}] = {CreatePtrRecord};
  const std::string r = "Nimbrel_Dns_Domain_ResourceRecord";
  table[{r, "getObject"}] = {GetRecord};
  table[{r, "editObject"}] = {EditRecord};
  table[{r, "deleteObject"}] = {DeleteRecord};
  // The list of zones hangs off the account service, as it needs no zone id; it offers the forward
  // zones only.
  table[{"Nimbrel_Account", "getDomains"}] = {GetDomains};
}

}  // namespace emulator
