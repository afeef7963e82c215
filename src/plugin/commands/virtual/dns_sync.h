// vs-dns-sync: makes the account's DNS agree with one server: the A record
// (host name to primary IPv4 address), the PTR record (that address to the
// fully qualified name) and, on request, the AAAA record; in that order, the
// first failure stopping the rest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/services/services.h"
#include "plugin/commands/command.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::virtual_ {

// The identifier of the account's one zone named domain.
sdk::errors::Result<std::int64_t> getZoneId(const api::services::Account& account, const std::string& domain);

// The zone's records of exactly this host, type ("a" or "aaaa"), address and TTL.
sdk::errors::Result<std::vector<api::datatypes::Dns_Domain_ResourceRecord>> getRecords(
    const api::services::Dns_Domain& zoneService, std::int64_t zoneId, const std::string& host, const std::string& type,
    const std::string& address, std::int64_t ttl);

// Each gives the record it wrote: the one the API created, or the one it
// edited as sent.
using Written = sdk::errors::Result<api::datatypes::Dns_Domain_ResourceRecord>;
Written syncARecord(const api::services::Dns_Domain& zoneService,
                    const api::services::Dns_Domain_ResourceRecord& recordService, std::int64_t zoneId,
                    const api::datatypes::Virtual_Guest& guest, std::int64_t ttl);
Written syncAAAARecord(const api::services::Dns_Domain& zoneService,
                       const api::services::Dns_Domain_ResourceRecord& recordService, std::int64_t zoneId,
                       const api::datatypes::Virtual_Guest& guest, std::int64_t ttl);
Written syncPTRRecord(const api::services::Virtual_Guest& guestService, const api::services::Dns_Domain& zoneService,
                      const api::services::Dns_Domain_ResourceRecord& recordService,
                      const api::datatypes::Virtual_Guest& guest, std::int64_t ttl);

class DnsSyncCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

}  // namespace plugin::commands::virtual_
