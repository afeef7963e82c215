/*
 * The output format is found twice, by AsksForJson from the raw arguments and by ReadFormat from
 * the parsed options. Messages then turns it into two destinations: Print writes to the command's
 * own UI, while UI() leads to standard error under JSON. Under a table both are the same UI.
 */
#include "plugin/output/format.h"

#include <iostream>

#include "plugin/i18n/i18n.h"

namespace plugin::output {

sdk::errors::Result<Format> ReadFormat(const sdk::cli::Context& context) {
  if (!context.IsSet("output")) return Format::Table;
  const std::string value = context.String("output");
  if (value == "table") return Format::Table;
  if (value == "json") return Format::Json;
  return sdk::errors::Fail(
      i18n::T("--output '{{.Format}}' is not supported. Options are: table,json.", {{"Format", value}}));
}

bool AsksForJson(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    const std::string_view arg = args[i];
    if (arg == "--output=json" || arg == "-output=json") return true;
    if ((arg == "--output" || arg == "-output") && i + 1 < args.size() && args[i + 1] == "json") return true;
  }
  return false;
}

// ui_ may refer to the object errorUI_ owns, so errorUI_ must stay declared before ui_: members
// are initialised in declaration order.
Messages::Messages(Format format, sdk::terminal::UI& ui)
    : format_(format),
      out_(ui),
      errorUI_(format == Format::Json ? sdk::terminal::NewUI(std::cin, std::cerr) : nullptr),
      ui_(errorUI_ ? *errorUI_ : ui) {}

sdk::errors::Status Messages::WithoutResult() const {
  if (!Json()) return {};
  return sdk::errors::Fail(sdk::errors::Error::New(""));
}

sdk::errors::Status Messages::Print(std::string_view document) {
  out_.Writer() << sdk::terminal::Printable(document);
  return {};
}

}  // namespace plugin::output
