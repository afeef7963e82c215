#include "docgen.h"

namespace docgen {
namespace {

std::string roff(std::string_view text, bool code) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // A line that starts with "." or "'" would be read as a request.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && code) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string RoffText(std::string_view text) { return roff(text, false); }
std::string RoffCode(std::string_view text) { return roff(text, true); }

}  // namespace docgen
