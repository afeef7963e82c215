// Reading JSON objects the way the host's files are decoded: keys matched
// without regard to ASCII letter case, an exact match preferred.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace sdk::configuration {

// The member whose key equals one of the names (case-insensitively), or nullptr.
const nlohmann::ordered_json* FindField(const nlohmann::ordered_json& object,
                                        std::initializer_list<std::string_view> names);

// Lenient readers of the CF-style file: a missing member or one of another kind gives the zero value.
std::string TextField(const nlohmann::ordered_json& object, std::initializer_list<std::string_view> names);
std::int64_t IntegerField(const nlohmann::ordered_json& object, std::initializer_list<std::string_view> names);
bool BoolField(const nlohmann::ordered_json& object, std::initializer_list<std::string_view> names);

// The kind of a JSON value as the decoder names it in messages ("string", "number", ...).
std::string KindName(const nlohmann::ordered_json& value);

// The deepest nesting of arrays and objects a configuration file may hold.
// Deeper documents are refused before they are decoded: copying, comparing or
// writing them again would recurse once per level.
inline constexpr int kMaxNesting = 512;

// True when the JSON text nests arrays and objects deeper than kMaxNesting
// (brackets inside strings do not count).
bool NestedTooDeep(std::string_view text);

// The message of a parse failure without the library's bracketed prefix.
std::string ParseErrorText(const std::exception& error);

}  // namespace sdk::configuration
