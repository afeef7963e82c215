/*
 * Reads boolean words by exact spelling and compares texts byte by byte with only A-Z folded.
 */
#include "sdk/text/text.h"

#include <algorithm>

namespace sdk::text {

std::optional<bool> ParseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToLower(c);
  return out;
}

// With equal sizes, a prefix match covers the whole text.
bool EqualFold(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithFold(a, b); }

bool StartsWithFold(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return ToLower(a) == ToLower(b); });
}

bool ContainsFold(std::string_view text, std::string_view needle) {
  // The sum avoids a size_t subtraction that would wrap when needle is longer than text. An empty
  // needle is found at 0, even in an empty text.
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (StartsWithFold(text.substr(i), needle)) return true;
  }
  return false;
}

}  // namespace sdk::text
