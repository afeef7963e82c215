/*
 * Sends the changes the flags ask for one after another, each through the same API object for one
 * server. The output format and the identifier are settled first; after that each changing call's
 * answer goes through checked, which turns it into a status that NB_TRY hands back at once unless
 * it is a success. Flag values are tested inside their own step, so a value refused in a later
 * step leaves the earlier calls already made.
 */
#include "plugin/commands/virtual/edit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/document.h"
#include "plugin/output/format.h"
#include "plugin/utils/lists.h"
#include "plugin/utils/usage.h"
#include "plugin/utils/user_data.h"

namespace plugin::commands::virtual_ {
namespace {

using i18n::T;
using sdk::errors::Status;

// The two refusal texts in Run spell out these same figures, so a change here has to be made there
// too. The match is exact: 100 is accepted, 50 is not.
constexpr std::array<std::int64_t, 5> kPortSpeeds = {0, 10, 100, 1000, 10000};

bool allowedSpeed(std::int64_t speed) { return std::ranges::find(kPortSpeeds, speed) != kPortSpeeds.end(); }

// An API call's answer: a failure is reported with "FAILED"; a false answer
// ends the command with the step's own message, without "FAILED".
Status checked(sdk::terminal::UI& ui, const sdk::errors::Result<bool>& answer, const std::string& whenFalse) {
  // The error has to be tested before the value is read, since a failed result holds no answer to
  // look at.
  if (!answer) return utils::SayFailed(ui, answer.error());
  if (!*answer) return sdk::errors::Fail(whenFalse);
  return {};
}

}  // namespace

Status EditCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  auto& ui = messages.UI();
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(ui, c));
  if (!id) return messages.WithoutResult();
  // The service object keeps the address of this session, so the session must stay alive until the
  // last call below.
  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const auto guest = api::services::Virtual_Guest{.Session = &session}.Id(*id);
  // The same identifier is held under two names because some texts use the placeholder VsId and
  // others Instance.
  const i18n::Data vsId = {{"VsId", *id}};
  const i18n::Data instance = {{"Instance", *id}};

  if (c.IsSet("tag")) {
    NB_TRY(checked(ui, guest.SetTags(utils::StringSliceToString(c.StringSlice("tag"))),
                   T("Failed to set tag for virtual server instance: {{.VsId}}.", vsId)));
  }
  // "instace" in the three failure texts below is kept on purpose: the translations are keyed
  // by these exact texts.
  if (c.IsSet("public-speed")) {
    const auto speed = c.Int("public-speed");
    // A speed such as 50 ends the command here, before the call for this interface is made.
    if (!allowedSpeed(speed)) {
      return sdk::errors::Fail(T("Public network interface speed must be in: 0, 10, 100, 1000, 10000 (Mbps)."));
    }
    NB_TRY(checked(
        ui, guest.SetPublicNetworkInterfaceSpeed(speed),
        T("Failed to set public network interface speed for virtual server instace: {{.Instance}}.", instance)));
  }
  if (c.IsSet("private-speed")) {
    const auto speed = c.Int("private-speed");
    if (!allowedSpeed(speed)) {
      return sdk::errors::Fail(T("Private network interface speed must be in: 0, 10, 100, 1000, 10000 (Mbps)."));
    }
    NB_TRY(checked(
        ui, guest.SetPrivateNetworkInterfaceSpeed(speed),
        T("Failed to set private network interface speed for virtual server instace: {{.Instance}}.", instance)));
  }
  if (utils::HasUserData(c)) {
    // The conflict is tested before the data is read, so neither source is used when both flags
    // are given.
    if (c.IsSet("userdata") && c.IsSet("userfile")) {
      return sdk::errors::Fail(T("[-u|--userdata] is not allowed with [-F|--userfile]."));
    }
    NB_TRY_ASSIGN(const std::string data, utils::ReadUserData(c));
    NB_TRY(checked(ui, guest.SetUserMetadata({data}),
                   T("Failed to set user data for virtual server instace: {{.VsId}}.", vsId)));
  }
  if (c.IsSet("domain") || c.IsSet("hostname")) {
    // The current record is fetched, only the given fields are overwritten and the whole record is
    // sent back. With --hostname alone, the domain goes back as it was fetched.
    auto record = guest.GetObject();
    if (!record) return utils::SayFailed(ui, record.error());
    if (c.IsSet("domain")) record->Domain = c.String("domain");
    if (c.IsSet("hostname")) record->Hostname = c.String("hostname");
    NB_TRY(checked(ui, guest.EditObject(*record),
                   T("Failed to set domain and/or hostname for virtual server instance: {{.VsId}}.", vsId)));
  }
  // Every step that ran answered true, which a false answer would have ended
  // with its error: the document says so as the lifecycle commands' do.
  if (messages.Json()) return messages.Print(output::JsonObject().Add("id", *id).Add("result", true).Document());
  ui_.Say("%s", T("Virtual server instance: {{.VsId}} is updated.", vsId));
  return {};
}

}  // namespace plugin::commands::virtual_
