// How a read command prints what it read: as today's table for people, or as
// a JSON document for scripts (--output json).
#pragma once

#include <memory>

#include "sdk/cli/context.h"
#include "sdk/errors/errors.h"
#include "sdk/terminal/ui.h"

namespace plugin::output {

enum class Format { Table, Json };

// The --output value: "table" (also when not given) or "json"; any other,
// the empty text too, is refused, naming the value given and the two accepted.
sdk::errors::Result<Format> ReadFormat(const sdk::cli::Context& context);

// Where a command's own messages ("FAILED", "Incorrect Usage.") go: to the
// command's UI under a table, to standard error under a JSON document, so that
// standard output holds the whole document or nothing.
class Messages {
 public:
  Messages(Format format, sdk::terminal::UI& ui);
  sdk::terminal::UI& UI() { return ui_; }

 private:
  std::unique_ptr<sdk::terminal::UI> errorUI_;
  sdk::terminal::UI& ui_;
};

}  // namespace plugin::output
