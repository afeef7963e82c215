// vs-upgrade: changes the CPU count, memory or port speed of a server by
// placing one upgrade order with the matching prices of the virtual-server
// package, to take effect at once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "api/datatypes/records.h"
#include "plugin/commands/command.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::virtual_ {

enum class Host { Public, Private };

// The id of the first standard price (not bound to a location group) of the
// items, in the order received, whose category and capacity match; -1 when
// none does. CPU prices must come from items of the asked host kind (an item
// is private when its description begins with "Private"), port speeds from
// items whose description contains "Public".
std::int64_t getPriceIdForUpgrade(const std::vector<api::datatypes::Product_Item>& items, std::string_view category,
                                  std::int64_t value, Host host);

class UpgradeCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

}  // namespace plugin::commands::virtual_
