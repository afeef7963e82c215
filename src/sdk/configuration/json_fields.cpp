/*
 * Finds members of parsed JSON objects, reads them leniently, and supplies the nesting check and
 * message texts used around parsing. The typed readers go through FindField and so share its
 * matching rules. NestedTooDeep needs only the raw text, so it can run before a document is built.
 */
#include "sdk/configuration/json_fields.h"

#include <cmath>
#include <limits>

#include "sdk/text/text.h"

namespace sdk::configuration {

// The result points into the object and is valid only while that member exists.
const nlohmann::ordered_json* FindField(const nlohmann::ordered_json& object,
                                        std::initializer_list<std::string_view> names) {
  if (!object.is_object()) return nullptr;
  // Every name is tried exactly before any is tried without regard to case. With the keys "locale"
  // and "Locale", asking for "Locale" finds the second.
  for (const auto name : names) {
    if (auto it = object.find(std::string(name)); it != object.end()) return &*it;
  }
  for (const auto name : names) {
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (text::EqualFold(it.key(), name)) return &*it;
    }
  }
  return nullptr;
}

std::string TextField(const nlohmann::ordered_json& object, std::initializer_list<std::string_view> names) {
  const auto* value = FindField(object, names);
  return value != nullptr && value->is_string() ? value->get<std::string>() : "";
}

std::int64_t IntegerField(const nlohmann::ordered_json& object, std::initializer_list<std::string_view> names) {
  const auto* value = FindField(object, names);
  if (value == nullptr) return 0;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // The bound stays below 2^63, about 9.22e18, because casting a larger double is undefined. 3.0
    // gives 3, while 3.5 and 1e19 give 0.
    if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  return 0;
}

bool BoolField(const nlohmann::ordered_json& object, std::initializer_list<std::string_view> names) {
  const auto* value = FindField(object, names);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::string KindName(const nlohmann::ordered_json& value) {
  if (value.is_string()) return "string";
  if (value.is_number()) return "number";
  if (value.is_boolean()) return "bool";
  if (value.is_array()) return "array";
  if (value.is_object()) return "object";
  return "null";
}

bool NestedTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skipping the character after a backslash keeps an escaped quote from ending the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Level 512 still passes; the 513th open bracket is refused.
      if (++depth > kMaxNesting) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string ParseErrorText(const std::exception& error) {
  std::string text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

}  // namespace sdk::configuration
