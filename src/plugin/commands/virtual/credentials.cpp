#include "plugin/commands/virtual/credentials.h"

#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/utils/usage.h"

namespace plugin::commands::virtual_ {

using i18n::T;

sdk::errors::Status CredentialsCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(ui_, c));
  if (!id) return {};

  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const auto guest = api::services::Virtual_Guest{.Session = &session}
                         .Id(*id)
                         .Mask("mask[operatingSystem[passwords[username,password]]]")
                         .GetObject();
  if (!guest) return utils::SayFailed(ui_, guest.error());

  auto table = ui_.Table({T("username"), T("password")});
  if (guest->OperatingSystem && guest->OperatingSystem->Passwords) {
    for (const auto& entry : *guest->OperatingSystem->Passwords) {
      if (entry.Username && entry.Password) table->Add({*entry.Username, *entry.Password});
    }
  }
  table->Print();
  return {};
}

}  // namespace plugin::commands::virtual_
