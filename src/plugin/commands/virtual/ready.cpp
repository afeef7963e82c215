/*
 * Decides whether a server is ready and reports the answer as text or JSON. Run fixes the
 * deadline, reads the id and passes both to isReady, which asks the API and, if needed, waits on a
 * Clock. Time is read and slept through that Clock alone, so a substitute can drive the loop
 * without real waiting.
 */
#include "plugin/commands/virtual/ready.h"

#include <algorithm>
#include <thread>

#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/document.h"
#include "plugin/output/format.h"
#include "plugin/utils/usage.h"

namespace plugin::commands::virtual_ {

using i18n::T;

const Clock& SteadyClock() {
  static const Clock clock{[] { return std::chrono::steady_clock::now(); },
                           [](Deadline until) { std::this_thread::sleep_until(until); }};
  return clock;
}

sdk::errors::Result<bool> isReady(api::session::Session& session, std::int64_t id, Deadline deadline,
                                  const Clock& clock) {
  const auto service = api::services::Virtual_Guest{.Session = &session}.Id(id).Mask(
      "id, lastOperatingSystemReload.id, activeTransaction.id, provisionDate");
  while (true) {
    NB_TRY_ASSIGN(const auto guest, service.GetObject());
    // A reload is running only when both ids are present and equal; another active transaction
    // does not hold back readiness.
    const bool reloading = guest.ActiveTransaction && guest.ActiveTransaction->Id && guest.LastOperatingSystemReload &&
                           guest.LastOperatingSystemReload->Id &&
                           *guest.ActiveTransaction->Id == *guest.LastOperatingSystemReload->Id;
    if (guest.ProvisionDate && !reloading) return true;
    if (clock.Now() >= deadline) return false;
    // After this sleep the next pass finds the deadline reached, so it either answers true or ends
    // the loop.
    clock.SleepUntil(deadline);
  }
}

Deadline DeadlineAfter(std::int64_t waitSeconds) {
  // About 3.15 billion seconds, too many for 32 bits, hence the 64-bit first factor. In
  // nanoseconds that is about 3.15e18, below the 64-bit limit of 9.22e18.
  constexpr std::int64_t kMaxWaitSeconds = std::int64_t{100} * 365 * 24 * 3600;
  return std::chrono::steady_clock::now() +
         std::chrono::seconds(std::clamp<std::int64_t>(waitSeconds, 0, kMaxWaitSeconds));
}

sdk::errors::Status ReadyCommand::Run(sdk::cli::Context& c) {
  // Taken first, so time spent on the steps below counts towards the wait.
  const Deadline deadline = DeadlineAfter(c.Int("wait"));
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  if (!id) return messages.WithoutResult();

  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const auto ready = isReady(session, *id, deadline);
  if (!ready) return utils::SayFailed(messages.UI(), ready.error());
  // Not ready by the deadline is an answer, not a failure, in either form.
  if (messages.Json()) return messages.Print(output::JsonObject().Add("id", *id).Add("ready", *ready).Document());
  ui_.Say("%s", *ready ? T("Virtual server instance: {{.VsId}} is ready.", {{"VsId", *id}})
                       : T("Virtual server instance: {{.VsId}} is not ready.", {{"VsId", *id}}));
  return {};
}

}  // namespace plugin::commands::virtual_
