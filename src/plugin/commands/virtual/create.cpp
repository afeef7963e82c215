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
  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  // No option at all means the interactive mode; positional arguments do not count.
  auto built = c.NFlag() == 0 ? parseRequiredParams(Order{}, askRequired(ui_)) : parseParams(session, Order{}, c);
  if (!built) {
    utils::SayIncorrectUsage(ui_, c, utils::Help::Show,
                             T("Incorrect Usage.\n {{.ErrorMessage}}", {{"ErrorMessage", built.error().Text()}}));
    return {};
  }
  const Order& order = *built;
  // Every file the command line names is read before anything is ordered: a user-data file
  // that cannot be read must not leave a server ordered (and billed) without its data.
  std::optional<std::string> userData;
  if (utils::HasUserData(c)) {
    auto data = utils::ReadUserData(c);
    if (!data) return utils::SayFailed(ui_, data.error());
    userData = std::move(*data);
  }

  if (c.IsSet("export")) {
    std::string text;
    api::datatypes::json::Encode(text, order);
    const std::string path = c.String("export");
    if (auto written = sdk::configuration::WriteFile(path, text, kTemplateMode); !written)
      return utils::SayFailed(ui_, written.error());
    ui_.Say("%s", T("Virtual server template is exported to: {{.Template}}.", {{"Template", path}}));
    return {};
  }
  const api::services::Virtual_Guest guests{.Session = &session};
  if (c.Bool("test")) {
    if (auto checked = guests.GenerateOrderTemplate(order); !checked) return utils::SayFailed(ui_, checked.error());
    ui_.Say("%s", T("The order is correct."));
    return {};
  }
  if (!c.Bool("force") && !ui_.Confirm("%s", T("This action will incur charges on your account. Continue?"))) {
    ui_.Say("%s", T("Aborted."));
    return {};
  }

  const auto created = guests.CreateObject(order);
  if (!created) return utils::SayFailed(ui_, created.error());
  const std::int64_t id = created->Id.value_or(0);
  const auto server = guests.Id(id);
  if (c.IsSet("tag")) {
    if (auto tagged = server.SetTags(utils::StringSliceToString(c.StringSlice("tag"))); !tagged) {
      return utils::SayFailed(ui_, tagged.error());
    }
  }
  if (userData) {
    if (auto set = server.SetUserMetadata({*userData}); !set) return utils::SayFailed(ui_, set.error());
  }

  auto table = ui_.Table({T("name"), T("value")});
  table->Add({T("id"), std::to_string(id)});
  table->Add({T("FQDN"), created->FullyQualifiedDomainName.value_or("")});
  table->Add({T("created"), created->CreateDate ? created->CreateDate->String() : ""});
  table->Add({T("guid"), created->GlobalIdentifier.value_or("")});
  if (c.IsSet("wait")) {
    const auto ready = isReady(session, id, DeadlineAfter(c.Int("wait")));
    if (!ready) return utils::SayFailed(ui_, ready.error());
    table->Add({T("ready"), *ready ? "true" : "false"});
  }
  table->Print();
  return {};
}

}  // namespace plugin::commands::virtual_
