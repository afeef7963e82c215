// The order record of vs-create: one Virtual_Guest built from the six answers
// of the interactive mode, or from the command line on top of a template file
// and the settings of an existing server. Errors carry the translated usage
// text that vs-create shows after "Incorrect Usage.".
#pragma once

#include <map>
#include <string>

#include "api/datatypes/records.h"
#include "api/session/session.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::virtual_ {

using Order = api::datatypes::Virtual_Guest;

// From the answers under "hostname", "domain", "cpu", "memory", "datacenter"
// and "os"; only those six members and localDiskFlag are set.
sdk::errors::Result<Order> parseRequiredParams(Order order, const std::map<std::string, std::string>& answers);

// From the command line: template (-t), then the server of --like, then the
// flags, which win.
sdk::errors::Result<Order> parseParams(api::session::Session& session, Order order, const sdk::cli::Context& c);

// The template file's members replace those of the order.
sdk::errors::Status getParamsFromTemplate(Order& order, const std::string& path);

// Copies the settings of an existing server into the order.
sdk::errors::Status getLikeVirtualGuest(api::session::Session& session, Order& order, std::int64_t id);

}  // namespace plugin::commands::virtual_
