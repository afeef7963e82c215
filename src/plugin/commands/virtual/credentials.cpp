/*
 * Fetches the operating-system passwords of one server with a mask limited to them, drops
 * incomplete entries and shows the rest as a JSON array or a table. Errors go through
 * messages.UI(), while the result is written through ui_ itself.
 */
#include "plugin/commands/virtual/credentials.h"

#include <vector>

#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/format.h"
#include "plugin/output/json.h"
#include "plugin/utils/usage.h"

namespace plugin::commands::virtual_ {

using i18n::T;

sdk::errors::Status CredentialsCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  if (!id) return messages.WithoutResult();

  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const auto guest = api::services::Virtual_Guest{.Session = &session}
                         .Id(*id)
                         .Mask("mask[operatingSystem[passwords[username,password]]]")
                         .GetObject();
  if (!guest) return utils::SayFailed(messages.UI(), guest.error());

  // The credentials shown are those with both a user name and a password.
  std::vector<api::datatypes::Software_Component_Password> shown;
  // The operating system and its password list may each be absent. The list then stays empty, and
  // the command shows an empty array or a table without rows instead of failing.
  if (guest->OperatingSystem && guest->OperatingSystem->Passwords) {
    for (const auto& entry : *guest->OperatingSystem->Passwords) {
      if (entry.Username && entry.Password) shown.push_back(entry);
    }
  }
  if (format == output::Format::Json) {
    ui_.Writer() << sdk::terminal::Printable(output::JsonDocument(shown));
    return {};
  }
  auto table = ui_.Table({T("username"), T("password")});
  // Both values can be dereferenced without a test because the loop above kept just the entries
  // that have them.
  for (const auto& entry : shown) table->Add({*entry.Username, *entry.Password});
  table->Print();
  return {};
}

}  // namespace plugin::commands::virtual_
