/*
 * Brings a server's DNS records in line with its host name and addresses. Run fetches the guest,
 * finds the zone of its domain, then syncs the A, PTR and AAAA records in that order, as the flags
 * ask. The A and AAAA paths check for an address and share syncForward, while the PTR path
 * searches the reverse zone by itself. Each helper returns the record it wrote, which Run adds to
 * the JSON document. The first failure ends the command, and records written before it stay as
 * they are.
 */
#include "plugin/commands/virtual/dns_sync.h"

#include "api/filter/filter.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/document.h"
#include "plugin/output/format.h"
#include "plugin/utils/usage.h"

namespace plugin::commands::virtual_ {
namespace {

using api::filter::Path;
using i18n::T;
using sdk::errors::Fail;
using sdk::errors::Result;
using sdk::errors::Status;
namespace dt = api::datatypes;

// Applies when --ttl is not given, to each kind of record the run writes.
constexpr std::int64_t kDefaultTtl = 7200;
// The domain finds the zone, the host name becomes the host of the A and AAAA records, and the
// full name becomes the target of the PTR record. The addresses come from primaryIpAddress and,
// for AAAA, from the nested IPv6 record.
constexpr const char* kGuestMask =
    "id,globalIdentifier,fullyQualifiedDomainName,hostname,domain,primaryBackendIpAddress,primaryIpAddress,"
    "primaryNetworkComponent[id,primaryIpAddress,primaryVersion6IpAddressRecord[ipAddress]]";
// syncForward sends a found record back through EditObject with these fields, so its id has to be
// among them to address the edit.
constexpr const char* kRecordMask =
    "id,expire,domainId,host,minimum,refresh,retry,mxPriority,ttl,type,data,responsiblePerson";

// Fills the {{.VsId}} placeholder of the messages; a guest without an id shows as 0.
i18n::Data vsId(const dt::Virtual_Guest& guest) { return {{"VsId", guest.Id.value_or(0)}}; }

// Selects the record type to search for, the create call and the wording of the errors in
// syncForward.
enum class Kind { A, AAAA };

// Creates the host's record of the kind, or edits the one that matches it
// exactly; several matches are left alone.
Written syncForward(const api::services::Dns_Domain& zoneService,
                    const api::services::Dns_Domain_ResourceRecord& recordService, std::int64_t zoneId,
                    const dt::Virtual_Guest& guest, const std::string& address, std::int64_t ttl, Kind kind) {
  const std::string host = guest.Hostname.value_or("");
  NB_TRY_ASSIGN(const auto records,
                getRecords(zoneService, zoneId, host, kind == Kind::A ? "a" : "aaaa", address, ttl));
  // No match means a new record. The two kinds differ in the create call, and what the API returns
  // is handed back as the record written.
  if (records.empty()) {
    const auto zone = zoneService.Id(zoneId);
    if (kind == Kind::A) {
      NB_TRY_ASSIGN(dt::Dns_Domain_ResourceRecord created, zone.CreateARecord(host, address, ttl));
      return created;
    }
    NB_TRY_ASSIGN(dt::Dns_Domain_ResourceRecord created, zone.CreateAaaaRecord(host, address, ttl));
    return created;
  }
  // With several matches there is no telling which one to edit, so the sync fails before it
  // changes any of them.
  if (records.size() > 1) {
    const i18n::Data count = {{"Num", records.size()}};
    return Fail(kind == Kind::A ? T("Aborting A record sync, found {{.Num}} A records exists!", count)
                                : T("Aborting AAAA record sync, found {{.Num}} AAAA records exists!", count));
  }
  // The edit starts from a copy of the found record, so fields that are not set here, such as its
  // type and priority, go back as they came.
  dt::Dns_Domain_ResourceRecord record = records.front();
  record.Host = host;
  record.Data = address;
  record.Ttl = ttl;
  NB_TRY_ASSIGN(const bool edited, recordService.Id(record.Id.value_or(0)).EditObject(record));
  // An edit can fail in two ways: the macro above returns an error from the call, and a plain
  // false from the API is turned into an error here.
  if (!edited) {
    // "virutal" is kept on purpose: the translations are keyed by this exact text.
    return Fail(kind == Kind::A
                    ? T("Failed to synchronize A record for virutal server instance: {{.VsId}}.", vsId(guest))
                    : T("Failed to synchronize AAAA record for virtual server instance: {{.VsId}}.", vsId(guest)));
  }
  return record;
}

}  // namespace

Result<std::int64_t> getZoneId(const api::services::Account& account, const std::string& domain) {
  NB_TRY_ASSIGN(const auto zones,
                account.Mask("id").Filter(api::filter::Build({Path("domains.name").Eq(domain)})).GetDomains());
  // Just one zone with an id will do. No match, several matches and a match without an id end in
  // the same error, so callers can use the result without further tests.
  if (zones.size() != 1 || !zones.front().Id) {
    return Fail(T("Failed to find ID for domain: {{.Domain}} under your account.", {{"Domain", domain}}));
  }
  return *zones.front().Id;
}

Result<std::vector<dt::Dns_Domain_ResourceRecord>> getRecords(const api::services::Dns_Domain& zoneService,
                                                              std::int64_t zoneId, const std::string& host,
                                                              const std::string& type, const std::string& address,
                                                              std::int64_t ttl) {
  // The conditions are combined in one filter that goes with the request, so the matching is left
  // to the API. For an A record of host web the type condition is the lower-case "a".
  const std::string filter =
      api::filter::Build({Path("resourceRecords.domainId").Eq(zoneId), Path("resourceRecords.host").Eq(host),
                          Path("resourceRecords.type").Eq(type), Path("resourceRecords.data").Eq(address),
                          Path("resourceRecords.ttl").Eq(ttl)});
  return zoneService.Id(zoneId).Mask(kRecordMask).Filter(filter).GetResourceRecords();
}

Written syncARecord(const api::services::Dns_Domain& zoneService,
                    const api::services::Dns_Domain_ResourceRecord& recordService, std::int64_t zoneId,
                    const dt::Virtual_Guest& guest, std::int64_t ttl) {
  // A server without a public address stops here, before any record is looked up or created.
  if (!guest.PrimaryIpAddress) {
    return Fail(T("No primary IP address associated with virtual server instance: {{.VsId}}.", vsId(guest)));
  }
  return syncForward(zoneService, recordService, zoneId, guest, *guest.PrimaryIpAddress, ttl, Kind::A);
}

Written syncAAAARecord(const api::services::Dns_Domain& zoneService,
                       const api::services::Dns_Domain_ResourceRecord& recordService, std::int64_t zoneId,
                       const dt::Virtual_Guest& guest, std::int64_t ttl) {
  const auto& component = guest.PrimaryNetworkComponent;
  // The IPv6 address sits two optional levels below the guest. Each is tested before the next is
  // read, which is what allows the dereferences in the call below.
  if (!component || !component->PrimaryVersion6IpAddressRecord ||
      !component->PrimaryVersion6IpAddressRecord->IpAddress) {
    return Fail(T("No IP V6 address associated with virtual server instance: {{.VsId}}.", vsId(guest)));
  }
  return syncForward(zoneService, recordService, zoneId, guest, *component->PrimaryVersion6IpAddressRecord->IpAddress,
                     ttl, Kind::AAAA);
}

// The server's PTR record sits in its reverse zone under the last part of its
// address ("4" for 10.2.3.4 in 3.2.10.in-addr.arpa).
Written syncPTRRecord(const api::services::Virtual_Guest& guestService, const api::services::Dns_Domain& zoneService,
                      const api::services::Dns_Domain_ResourceRecord& recordService, const dt::Virtual_Guest& guest,
                      std::int64_t ttl) {
  NB_TRY_ASSIGN(const auto zones, guestService.Id(guest.Id.value_or(0)).GetReverseDomainRecords());
  // The code below works with the first reverse zone, so the list must not be empty when front()
  // is called.
  if (zones.empty()) return Fail(T("Domain record is not found."));
  const std::string address = guest.PrimaryIpAddress.value_or("");
  // rfind gives the position of the last dot, and adding 1 steps past it. Without a dot it gives
  // npos, and npos + 1 wraps around to 0, so the whole text is taken.
  const std::string host = address.substr(address.rfind('.') + 1);
  const std::string name = guest.FullyQualifiedDomainName.value_or("");
  if (zones.front().ResourceRecords) {
    for (const auto& found : *zones.front().ResourceRecords) {
      // A record without a type counts as a PTR record. One without a host is skipped, since an
      // empty optional does not equal a string.
      if (found.Host != host || found.Type.value_or("ptr") != "ptr") continue;
      // The first match is edited and ends the search. The loop variable is const, so the new ttl
      // and name go into a copy.
      dt::Dns_Domain_ResourceRecord record = found;
      record.Ttl = ttl;
      record.Data = name;
      NB_TRY_ASSIGN(const bool edited, recordService.Id(record.Id.value_or(0)).EditObject(record));
      if (!edited) {
        return Fail(T("Failed to synchronize PTR record for virtual server instance: {{.VsId}}.", vsId(guest)));
      }
      return record;
    }
  }
  // Reached when the reverse zone has no record for this host. The create call takes the full
  // address, unlike the search above, which compares the last part.
  return zoneService.CreatePtrRecord(address, name, ttl);
}

Status DnsSyncCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  auto& ui = messages.UI();
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(ui, c));
  if (!id) return messages.WithoutResult();
  // With --force the question is not asked, because && skips Confirm. A refusal ends the command
  // before the session is made.
  if (!c.Bool("force") &&
      !ui.Confirm("%s", T("Attempt to update DNS records for virtual server instance: {{.VsId}}. Continue?",
                          {{"VsId", *id}}))) {
    ui.Say("Aborted.");
    return messages.WithoutResult();
  }

  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const api::services::Virtual_Guest guestService{.Session = &session};
  const api::services::Dns_Domain zoneService{.Session = &session};
  const api::services::Dns_Domain_ResourceRecord recordService{.Session = &session};
  const auto guest = guestService.Id(*id).Mask(kGuestMask).GetObject();
  if (!guest) return utils::SayFailed(ui, guest.error());

  const bool a = c.Bool("a-record");
  const bool aaaa = c.Bool("aaaa-record");
  const bool ptr = c.Bool("ptr");
  // Without a choice of records the command syncs A and PTR; AAAA needs its own flag. With --ptr
  // alone, none is false and the A record is left as it is.
  const bool none = !a && !aaaa && !ptr;
  const std::int64_t ttl = c.IsSet("ttl") ? c.Int("ttl") : kDefaultTtl;

  // The zone is looked up whatever the flags say, so a domain that is not found ends the command
  // before the first record is written.
  const auto zoneId = getZoneId(api::services::Account{.Session = &session}, guest->Domain.value_or(""));
  if (!zoneId) return utils::SayFailed(ui, zoneId.error());
  const i18n::Data server = vsId(*guest);
  // Under --output json the sentences are progress, on standard error, and the
  // document names the records written: {"id": 123, "aRecord": {...}, "ptrRecord": {...}}.
  output::JsonObject document;
  document.Add("id", *id);
  if (none || a) {
    const auto written = syncARecord(zoneService, recordService, *zoneId, *guest, ttl);
    if (!written) return utils::SayFailed(ui, written.error());
    document.Add("aRecord", *written);
    ui.Say("%s", T("Synchronized A record for virtual server instance: {{.VsId}}.", server));
  }
  // PTR takes no zone id, because it finds the reverse zone from the guest.
  if (none || ptr) {
    const auto written = syncPTRRecord(guestService, zoneService, recordService, *guest, ttl);
    if (!written) return utils::SayFailed(ui, written.error());
    document.Add("ptrRecord", *written);
    ui.Say("%s", T("Synchronized PTR record for virtual server instance: {{.VsId}}.", server));
  }
  if (aaaa) {
    const auto written = syncAAAARecord(zoneService, recordService, *zoneId, *guest, ttl);
    if (!written) return utils::SayFailed(ui, written.error());
    document.Add("aaaaRecord", *written);
    ui.Say("%s", T("Synchronized AAAA record for virtual server instance: {{.VsId}}.", server));
  }
  // The document is printed once, after the last sync, so a run that fails midway leaves no
  // partial document on the output.
  if (messages.Json()) return messages.Print(document.Document());
  return {};
}

}  // namespace plugin::commands::virtual_
