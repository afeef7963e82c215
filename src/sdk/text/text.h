// Small text primitives that every layer shares: the boolean spellings and
// ASCII case folding (the C locale's, whatever locale the process runs in).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sdk::text {

// "1", "t", "T", "TRUE", "true" and "True" are true; "0", "f", "F", "FALSE",
// "false" and "False" are false; any other text is neither.
std::optional<bool> ParseBool(std::string_view text);

// The letter A-Z in lower case; every other byte as it is.
constexpr char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with A-Z in lower case.
std::string ToLower(std::string_view text);

// Whether the texts are equal when A-Z and a-z are taken as the same.
bool EqualFold(std::string_view a, std::string_view b);

// Whether text starts with prefix, or contains needle, A-Z and a-z taken as the same.
bool StartsWithFold(std::string_view text, std::string_view prefix);
bool ContainsFold(std::string_view text, std::string_view needle);

}  // namespace sdk::text
