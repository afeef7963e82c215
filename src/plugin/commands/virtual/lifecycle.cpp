/*
 * Runs the state-changing commands for one server. Most of them differ only in their texts and in
 * the API method they pick, so they hand both to confirmAndCall, which asks the question, makes
 * the call through a member pointer and reports the boolean answer. The reload command follows the
 * same steps in its own body, because its call takes arguments and answers with text. In each
 * command the format is read first, then the identifier, and the session is opened only after the
 * user has agreed.
 */
#include "plugin/commands/virtual/lifecycle.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "api/services/services.h"
#include "plugin/client/client.h"
#include "plugin/i18n/i18n.h"
#include "plugin/output/document.h"
#include "plugin/output/format.h"
#include "plugin/utils/usage.h"

namespace plugin::commands::virtual_ {
namespace {

using i18n::T;
using sdk::errors::Result;
using sdk::errors::Status;
using Guest = api::services::Virtual_Guest;

// The confirmation question and the two reports of a boolean call, translated.
struct Texts {
  std::string question;
  std::string done;
  std::string notDone;
};

i18n::Data vsId(std::int64_t id) { return {{"VsId", id}}; }

// Unless forced, asks the question; "Aborted." when the user declines.
bool confirmed(sdk::terminal::UI& ui, const sdk::cli::Context& c, const std::string& question) {
  // The order matters: with --force the left side is already true and the prompt is never shown.
  if (c.Bool("force") || ui.Confirm("%s", question)) return true;
  ui.Say("%s", T("Aborted."));
  return false;
}

// Confirms, makes the call on the server and reports its answer. A false
// answer is reported, not failed: the server simply did not change. Under
// --output json the report is {"id": 123, "result": true}.
Status confirmAndCall(sdk::terminal::UI& ui, output::Messages& messages, sdk::plugin::PluginContext& context,
                      const sdk::cli::Context& c, std::int64_t id, const Texts& texts,
                      Result<bool> (Guest::*call)() const) {
  // Declining ends the command before a session exists, so nothing has been sent to the API.
  if (!confirmed(messages.UI(), c, texts.question)) return messages.WithoutResult();
  auto session = client::NewNimbrelClientSessionFromConfig(context);
  // The member pointer is applied to a temporary service object bound to this identifier. That
  // object holds the session's address, so the session is a named local that outlives the call.
  // Only const methods without arguments that give a boolean result fit the pointer's type.
  const auto answer = (Guest{.Session = &session}.Id(id).*call)();
  // This covers a call that failed; a call that went through and answered false passes on to the
  // reports below.
  if (!answer) return utils::SayFailed(messages.UI(), answer.error());
  if (messages.Json()) return messages.Print(output::JsonObject().Add("id", id).Add("result", *answer).Document());
  ui.Say("%s", *answer ? texts.done : texts.notDone);
  return {};
}

// vs-power-off and vs-reboot take --hard or --soft, not both.
bool hardAndSoft(sdk::terminal::UI& ui, const sdk::cli::Context& c) {
  // One flag alone or neither gives false and lets the caller go on. True means the usage message
  // has been shown and the caller must stop.
  if (!(c.Bool("hard") && c.Bool("soft"))) return false;
  utils::SayIncorrectUsage(ui, c, utils::Help::Hide, T("Incorrect Usage.\n Can only specify either hard or soft."));
  return true;
}

// The text of vs-reload's answer, the same over either transport: REST hands
// over the answer's JSON text, in which a string keeps its quotes; XML-RPC the
// string itself.
std::string reloadAnswer(const std::string& answer) {
  // Only text that opens with a quote can be a JSON string, so other answers are returned
  // unchanged without parsing.
  if (answer.starts_with('"')) {
    // With exceptions turned off, malformed text gives a discarded value instead of throwing. That
    // value is not a string, so the answer is then returned as it came. The three characters "1"
    // parse to the single character 1.
    const auto text = nlohmann::json::parse(answer, nullptr, false);
    if (text.is_string()) return text.get<std::string>();
  }
  return answer;
}

// Shared by the reboot and rescue commands, so a change of wording here shows in both.
Texts rebootTexts(std::int64_t id) {
  return {T("This will reboot the virtual server instance: {{.VsId}}. Continue?", vsId(id)),
          T("Virtual server instance: {{.VsId}} is rebooted.", vsId(id)),
          T("Virtual server instance: {{.VsId}} is not rebooted.", vsId(id))};
}

}  // namespace

// The opening steps are the same in every command here. The format comes first because Messages is
// built from it and supplies the UI for what follows. Reading the identifier can end in an error,
// which is returned, or in no identifier, which ends the command through WithoutResult; past that
// test the identifier may be dereferenced.
Status CancelCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  if (!id) return messages.WithoutResult();
  const Texts texts{
      T("This will cancel the virtual server instance: {{.VsId}} and cannot be undone. Continue?", vsId(*id)),
      T("Virtual server instance: {{.VsId}} is cancelled.", vsId(*id)),
      T("Virtual server instance: {{.VsId}} is not cancelled.", vsId(*id))};
  return confirmAndCall(ui_, messages, context_, c, *id, texts, &Guest::DeleteObject);
}

Status PauseCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  if (!id) return messages.WithoutResult();
  const Texts texts{T("This will pause the virtual server instance: {{.VsId}}. Continue?", vsId(*id)),
                    T("Virtual server instance: {{.VsId}} is paused.", vsId(*id)),
                    T("Virtual server instance: {{.VsId}} is not paused.", vsId(*id))};
  return confirmAndCall(ui_, messages, context_, c, *id, texts, &Guest::Pause);
}

Status ResumeCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  if (!id) return messages.WithoutResult();
  const Texts texts{T("This will resume the virtual server instance: {{.VsId}}. Continue?", vsId(*id)),
                    T("Virtual server instance: {{.VsId}} is resumed.", vsId(*id)),
                    T("Virtual server instance: {{.VsId}} is not resumed.", vsId(*id))};
  return confirmAndCall(ui_, messages, context_, c, *id, texts, &Guest::Resume);
}

Status PowerOnCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  if (!id) return messages.WithoutResult();
  const Texts texts{T("This will power on the virtual server instance: {{.VsId}}. Continue?", vsId(*id)),
                    T("Virtual server instance: {{.VsId}} is power on.", vsId(*id)),
                    T("Virtual server instance: {{.VsId}} is not power on.", vsId(*id))};
  return confirmAndCall(ui_, messages, context_, c, *id, texts, &Guest::PowerOn);
}

Status PowerOffCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  // The flags are looked at only once there is an identifier, so a missing identifier does not
  // also bring up the usage message about the flags.
  if (!id || hardAndSoft(messages.UI(), c)) return messages.WithoutResult();
  const Texts texts{T("This will power off the virtual server instance: {{.VsId}}. Continue?", vsId(*id)),
                    T("Virtual server instance: {{.VsId}} is power off", vsId(*id)),
                    T("Virtual server instance: {{.VsId}} is not power off", vsId(*id))};
  // Both flags together were turned away above, so testing --soft is enough: --hard and no flag at
  // all lead to the same PowerOff call.
  const auto call = c.Bool("soft") ? &Guest::PowerOffSoft : &Guest::PowerOff;
  return confirmAndCall(ui_, messages, context_, c, *id, texts, call);
}

Status RebootCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  if (!id || hardAndSoft(messages.UI(), c)) return messages.WithoutResult();
  // Unlike powering off, no flag has a call of its own here, so three cases are told apart. As
  // both flags cannot be set at this point, the order of the two tests does not affect the choice.
  const auto call = c.Bool("hard") ? &Guest::RebootHard : c.Bool("soft") ? &Guest::RebootSoft : &Guest::RebootDefault;
  return confirmAndCall(ui_, messages, context_, c, *id, rebootTexts(*id), call);
}

Status RescueCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  if (!id) return messages.WithoutResult();
  return confirmAndCall(ui_, messages, context_, c, *id, rebootTexts(*id), &Guest::ExecuteRescueLayer);
}

// Cannot go through confirmAndCall, whose pointer accepts only calls without arguments that answer
// a boolean. It uses confirmed directly and keeps the same order: ask, open the session, call,
// report.
Status ReloadCommand::Run(sdk::cli::Context& c) {
  NB_TRY_ASSIGN(const auto format, output::ReadFormat(c));
  output::Messages messages(format, ui_);
  NB_TRY_ASSIGN(const auto id, utils::ReadIdentifier(messages.UI(), c));
  if (!id) return messages.WithoutResult();
  api::datatypes::Container_Hardware_Server_Configuration config;
  // Each setting is filled in only when its flag was given; otherwise the field of the
  // configuration stays as constructed. The keys are judged by whether the list is empty, not by
  // whether the flag was set.
  if (c.IsSet("postinstall")) config.CustomProvisionScriptUri = c.String("postinstall");
  if (c.IsSet("image")) config.ImageTemplateId = c.Int("image");
  if (auto keys = c.IntSlice("key"); !keys.empty()) config.SshKeyIds = std::move(keys);
  if (!confirmed(messages.UI(), c,
                 T("This will reload operating system of the virtual server instance: {{.VsId}} and cannot be undone. "
                   "Continue?",
                   vsId(*id)))) {
    return messages.WithoutResult();
  }
  auto session = client::NewNimbrelClientSessionFromConfig(context_);
  const auto answer = Guest{.Session = &session}.Id(*id).ReloadOperatingSystem("FORCE", config);
  if (!answer) return utils::SayFailed(messages.UI(), answer.error());
  // A started reload answers the text 1: over REST the raw JSON text "1" (quotes included), over
  // XML-RPC the string's value. Anything else is the API's own message.
  if (messages.Json()) {
    // Passing the answer through reloadAnswer makes the result the text 1 over both transports;
    // without it the REST form would carry its own quotes inside the JSON string.
    return messages.Print(output::JsonObject().Add("id", *id).Add("result", reloadAnswer(*answer)).Document());
  }
  // The comparison is made on the answer as received, so both spellings of 1 have to be listed.
  if (*answer == "\"1\"" || *answer == "1") {
    ui_.Say("%s", T("System reloading for virtual server instance: {{.VsId}} is in progress. Use '{{.ReadyCommand}}' "
                    "to check whether it is ready later on.",
                    {{"VsId", *id}, {"ReadyCommand", "corvane nb vs-ready"}}));
  } else {
    // The API's message is passed as an argument and not as the format, so a percent sign in it is
    // not taken for a conversion.
    ui_.Say("%s", *answer);
  }
  return {};
}

}  // namespace plugin::commands::virtual_
