// How commands report a failure or a wrong command line: "FAILED" in the
// failure colour, then "Incorrect Usage." and, when asked, the command's help.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"
#include "sdk/terminal/ui.h"

namespace plugin::utils {

enum class Help { Show, Hide };

// Writes "FAILED" in the failure colour.
void SayFailed(sdk::terminal::UI& ui);

// Writes "FAILED" and gives the error back for the command to return.
std::unexpected<sdk::errors::Error> SayFailed(sdk::terminal::UI& ui, sdk::errors::Error error);
std::unexpected<sdk::errors::Error> SayFailed(sdk::terminal::UI& ui, std::string message);

// Writes "FAILED", the translated usage message (by default "Incorrect Usage.\n")
// and, with Help::Show, the command's help.
void SayIncorrectUsage(sdk::terminal::UI& ui, const sdk::cli::Context& context, Help help,
                       std::string_view translatedMessage);
void SayIncorrectUsage(sdk::terminal::UI& ui, const sdk::cli::Context& context, Help help);

// The one identifier argument of a command that acts on one virtual server.
// A wrong argument count shows the usage and the help and gives no identifier
// (the command then ends successfully); an identifier that is not a number
// shows the usage and gives the parser's error.
sdk::errors::Result<std::optional<std::int64_t>> ReadIdentifier(sdk::terminal::UI& ui,
                                                                const sdk::cli::Context& context);

// A text option by its name and as usage messages show it ("[-H|--hostname]").
struct TextOption {
  std::string_view name;
  std::string_view shown;
};

// Refuses a text option whose value (or one of whose values) is not UTF-8, as
// a Latin-1 terminal sends it: the API reads only UTF-8, so the text could
// not be sent as typed. Writes "FAILED" and gives the error naming the option.
sdk::errors::Status RequireUtf8(sdk::terminal::UI& ui, const sdk::cli::Context& context,
                                std::initializer_list<TextOption> options);

}  // namespace plugin::utils
