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

Messages::Messages(Format format, sdk::terminal::UI& ui)
    : errorUI_(format == Format::Json ? sdk::terminal::NewUI(std::cin, std::cerr) : nullptr),
      ui_(errorUI_ ? *errorUI_ : ui) {}

}  // namespace plugin::output
