// Translation of every user-visible text. The message identifier is the
// English text itself; placeholders are written {{.Name}} and filled from data.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plugin::i18n {

// A placeholder value: a text, or an integer shown in decimal.
struct Value {
  std::string text;
  Value(std::string_view s) : text(s) {}
  Value(const char* s) : text(s) {}
  Value(const std::string& s) : text(s) {}
  template <std::integral I>
  Value(I i) : text(std::to_string(i)) {}
};

using Data = std::vector<std::pair<std::string_view, Value>>;

// The translated text of a message identifier, placeholders filled from data.
std::string T(std::string_view id, const Data& data = {});

}  // namespace plugin::i18n
