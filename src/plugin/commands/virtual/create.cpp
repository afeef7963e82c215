#include "plugin/commands/virtual/create.h"

#include <map>
#include <optional>
#include <string>

#include "api/datatypes/json/encode.h"
#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/commands/virtual/order.h"
#include "plugin/commands/virtual/ready.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/document.h"
#include "plugin/output/format.h"
#include "plugin/utils/lists.h"
#include "plugin/utils/usage.h"
#include "plugin/utils/user_data.h"
#include "sdk/configuration/files.h"

namespace plugin::commands::virtual_ {
namespace {

using i18n::T;
using sdk::errors::Status;

// A template file is rw-r--r-- when new (before the umask).
constexpr mode_t kTemplateMode = 0644;

// The six questions of the interactive mode.
std::map<std::string, std::string> askRequired(sdk::terminal::UI& ui) {
  std::map<std::string, std::string> answers;
  answers["hostname"] = ui.Ask("%s", T("Hostname: "));
  answers["domain"] = ui.Ask("%s", T("Domain: "));
  answers["cpu"] = ui.Ask("%s", T("Cpu: "));
  answers["memory"] = ui.Ask("%s", T("Memory: "));
  answers["datacenter"] = ui.Ask("%s", T("Datacenter: "));
  answers["os"] = ui.Ask("%s", T("Operating System Code: "));
  return answers;
}

}  // namespace

Status CreateCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  auto& ui = messages.UI();
  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  // No option at all means the interactive mode; positional arguments do not count, nor does
  // --output, which says only how the result is shown.
  const bool interactive = c.NFlag() == (c.IsSet("output") ? 1 : 0);
  auto built = interactive ? parseRequiredParams(Order{}, askRequired(ui)) : parseParams(session, Order{}, c);
  if (!built) {
    utils::SayIncorrectUsage(ui, c, utils::Help::Show,
                             T("Incorrect Usage.\n {{.ErrorMessage}}", {{"ErrorMessage", built.error().Text()}}));
    return messages.WithoutResult();
  }
  const Order& order = *built;
  // Every file the command line names is read before anything is ordered: a user-data file
  // that cannot be read must not leave a server ordered (and billed) without its data.
  std::optional<std::string> userData;
  if (utils::HasUserData(c)) {
    auto data = utils::ReadUserData(c);
    if (!data) return utils::SayFailed(ui, data.error());
    userData = std::move(*data);
  }

  // Under --output json every document holds the order as built: {"order": {...}}, with the
  // template file it went to, or the new server and its id first.
  output::JsonObject document;
  if (c.IsSet("export")) {
    std::string text;
    api::datatypes::json::Encode(text, order);
    const std::string path = c.String("export");
    if (auto written = sdk::configuration::WriteFile(path, text, kTemplateMode); !written)
      return utils::SayFailed(ui, written.error());
    if (messages.Json()) return messages.Print(document.Add("order", order).Add("template", path).Document());
    ui_.Say("%s", T("Virtual server template is exported to: {{.Template}}.", {{"Template", path}}));
    return {};
  }
  const api::services::Virtual_Guest guests{.Session = &session};
  if (c.Bool("test")) {
    if (auto checked = guests.GenerateOrderTemplate(order); !checked) return utils::SayFailed(ui, checked.error());
    if (messages.Json()) return messages.Print(document.Add("order", order).Document());
    ui_.Say("%s", T("The order is correct."));
    return {};
  }
  if (!c.Bool("force") && !ui.Confirm("%s", T("This action will incur charges on your account. Continue?"))) {
    ui.Say("%s", T("Aborted."));
    return messages.WithoutResult();
  }

  auto created = guests.CreateObject(order);
  if (!created) return utils::SayFailed(ui, created.error());
  const std::int64_t id = created->Id.value_or(0);
  const auto server = guests.Id(id);
  if (c.IsSet("tag")) {
    if (auto tagged = server.SetTags(utils::StringSliceToString(c.StringSlice("tag"))); !tagged) {
      return utils::SayFailed(ui, tagged.error());
    }
  }
  if (userData) {
    if (auto set = server.SetUserMetadata({*userData}); !set) return utils::SayFailed(ui, set.error());
  }

  std::optional<bool> ready;
  if (c.IsSet("wait")) {
    const auto answer = isReady(session, id, DeadlineAfter(c.Int("wait")));
    if (!answer) return utils::SayFailed(ui, answer.error());
    ready = *answer;
  }
  if (messages.Json()) {
    // The API may send the new server's passwords with it; like vs-detail's, the
    // document does not show them (vs-credentials does).
    if (created->OperatingSystem) created->OperatingSystem->Passwords.reset();
    document.Add("id", id).Add("order", order).Add("server", *created).AddIf("ready", ready);
    return messages.Print(document.Document());
  }
  auto table = ui_.Table({T("name"), T("value")});
  table->Add({T("id"), std::to_string(id)});
  table->Add({T("FQDN"), created->FullyQualifiedDomainName.value_or("")});
  table->Add({T("created"), created->CreateDate ? created->CreateDate->String() : ""});
  table->Add({T("guid"), created->GlobalIdentifier.value_or("")});
  if (ready) table->Add({T("ready"), *ready ? "true" : "false"});
  table->Print();
  return {};
}

}  // namespace plugin::commands::virtual_
