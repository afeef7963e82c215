/*
 * Prints failure messages for commands and checks their arguments before use. Every report goes
 * through the one-argument SayFailed, so "FAILED" comes before any other text. The two checks,
 * ReadIdentifier and RequireUtf8, have already reported when they return an error.
 */
#include "plugin/utils/usage.h"

#include "plugin/i18n/i18n.h"
#include "plugin/utils/identifiers.h"
#include "sdk/format/utf8.h"

namespace plugin::utils {
namespace {

bool isUtf8(std::string_view text) {
  // Each step moves by the length of the rune just decoded, so pos stays on a rune boundary; empty
  // text is valid.
  for (std::size_t pos = 0; pos < text.size();) {
    const auto rune = sdk::format::DecodeRune(text, pos);
    if (!rune.valid) return false;
    pos += rune.length;
  }
  return true;
}

}  // namespace

void SayFailed(sdk::terminal::UI& ui) { ui.Say(sdk::terminal::FailureColor("FAILED")); }

std::unexpected<sdk::errors::Error> SayFailed(sdk::terminal::UI& ui, sdk::errors::Error error) {
  SayFailed(ui);
  return sdk::errors::Fail(std::move(error));
}

std::unexpected<sdk::errors::Error> SayFailed(sdk::terminal::UI& ui, std::string message) {
  return SayFailed(ui, sdk::errors::Error::New(std::move(message)));
}

void SayIncorrectUsage(sdk::terminal::UI& ui, const sdk::cli::Context& context, Help help,
                       std::string_view translatedMessage) {
  SayFailed(ui);
  // The message is passed as an argument, not as the format, so a percent sign in a translation is
  // printed as it is.
  ui.Say("%s", translatedMessage);
  if (help == Help::Show) context.ShowCommandHelp();
}

void SayIncorrectUsage(sdk::terminal::UI& ui, const sdk::cli::Context& context, Help help) {
  SayIncorrectUsage(ui, context, help, i18n::T("Incorrect Usage.\n"));
}

sdk::errors::Result<std::optional<std::int64_t>> ReadIdentifier(sdk::terminal::UI& ui,
                                                                const sdk::cli::Context& context) {
  // This check must come first: it guarantees that Args()[0] exists below.
  if (context.NArg() != 1) {
    SayIncorrectUsage(ui, context, Help::Show);
    return std::nullopt;
  }
  auto id = ResolveVirtualGuestId(context.Args()[0]);
  if (!id) {
    SayIncorrectUsage(ui, context, Help::Hide);
    return sdk::errors::Fail(id.error());
  }
  return *id;
}

sdk::errors::Status RequireUtf8(sdk::terminal::UI& ui, const sdk::cli::Context& context,
                                std::initializer_list<TextOption> options) {
  for (const auto& option : options) {
    std::vector<std::string> values = context.StringSlice(option.name);
    // The option is read both as a list and as a single value, so one loop covers either kind.
    values.push_back(context.String(option.name));
    for (const auto& value : values) {
      if (!isUtf8(value)) {
        return SayFailed(ui, i18n::T("{{.Option}} is not valid UTF-8 text.", {{"Option", std::string(option.shown)}}));
      }
    }
  }
  return {};
}

}  // namespace plugin::utils
