// vs-ready: whether a virtual server has finished provisioning and is not
// reloading its operating system, optionally waiting for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "api/session/session.h"
#include "plugin/commands/command.h"
#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"

namespace plugin::commands::virtual_ {

using Deadline = std::chrono::steady_clock::time_point;

// Now plus the --wait seconds: a negative wait is no wait; an absurdly long
// one is capped so that the deadline cannot overflow.
Deadline DeadlineAfter(std::int64_t waitSeconds);

// The clock that isReady reads and sleeps on: the steady clock, or a test's own.
struct Clock {
  std::function<Deadline()> Now;
  std::function<void(Deadline)> SleepUntil;
};
const Clock& SteadyClock();

// Queries the server once; when it is not ready and the deadline lies ahead,
// sleeps until the deadline and queries once more. There is no shorter polling.
sdk::errors::Result<bool> isReady(api::session::Session& session, std::int64_t id, Deadline deadline,
                                  const Clock& clock = SteadyClock());

class ReadyCommand : Command {
 public:
  using Command::Command;
  sdk::errors::Status Run(sdk::cli::Context& c);
};

}  // namespace plugin::commands::virtual_
