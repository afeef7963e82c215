/*
 * Finishes a JSON object on a copy, leaving the collected text open.
 */
#include "plugin/output/document.h"

namespace plugin::output {

std::string JsonObject::Text() const {
  if (before_ == '{') return "{}";
  std::string text = text_;
  AppendBreak(text, depth_);
  return text + '}';
}

}  // namespace plugin::output
