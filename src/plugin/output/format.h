// How a read command prints what it read: as today's table for people, or as
// a JSON document for scripts (--output json).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"
#include "sdk/terminal/ui.h"

namespace plugin::output {

enum class Format { Table, Json };

// The --output value: "table" (also when not given) or "json"; any other,
// the empty text too, is refused, naming the value given and the two accepted.
sdk::errors::Result<Format> ReadFormat(const sdk::cli::Context& context);

// Whether a command line asks for a JSON document (--output json or
// --output=json, with one dash or two, before any "--"). The dispatcher reads
// it before the command line is parsed, so that even a command line that does
// not parse keeps standard output empty when a script asked for a document.
bool AsksForJson(std::span<const std::string> args);

// Where a command's own messages ("FAILED", "Incorrect Usage.", questions,
// progress) go: to the command's UI under a table, to standard error under a
// JSON document, so that standard output holds the whole document or nothing.
class Messages {
 public:
  Messages(Format format, sdk::terminal::UI& ui);
  sdk::terminal::UI& UI() { return ui_; }

  bool Json() const { return format_ == Format::Json; }
  // How a command ends without its result, after a usage message or "Aborted.":
  // successfully under a table, as it always has; under a document as a failure
  // (exit status 1, nothing more said), since a script would take an empty
  // standard output and status 0 for a result.
  sdk::errors::Status WithoutResult() const;
  // Writes the document on the command's own UI (standard output).
  sdk::errors::Status Print(std::string_view document);

 private:
  Format format_ = Format::Table;
  sdk::terminal::UI& out_;
  std::unique_ptr<sdk::terminal::UI> errorUI_;
  sdk::terminal::UI& ui_;
};

}  // namespace plugin::output
