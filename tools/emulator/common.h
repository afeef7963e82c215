// Shared vocabulary of the API emulator: JSON values, API errors and small helpers.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace emulator {

using json = nlohmann::json;

// An error the API answers with: HTTP status, exception code and message.
struct ApiError {
  int status = 500;
  std::string code;
  std::string message;
};

// A list answer written as text in the call's format while its records were walked, with the
// number of its elements: a long listing is thus never built as a whole value first.
struct WrittenList {
  std::string text;
  std::size_t size = 0;
};

using Result = std::expected<std::variant<json, WrittenList>, ApiError>;

// How deeply the values of a request (body, mask, filter) may nest; deeper input is refused
// so that nothing recurses without bound.
inline constexpr std::size_t kMaxNesting = 64;

// Parses JSON text; null when it is invalid or nests deeper than kMaxNesting.
std::optional<json> ParseBoundedJson(std::string_view text);

ApiError NotFound(std::string message);
ApiError BadRequest(std::string message);
ApiError MissingProperty(std::string message);
ApiError Unauthorized(std::string message);
ApiError Refused(std::string message);

// The seed compiled into the executable (tools/emulator/seed.json).
std::string_view SeedText();

// The service's clock: RFC 3339 to the second in the service's zone (UTC-6).
std::string NowText();
double NowSeconds();

// Lower-case hexadecimal text of `count` random digits from a strong source.
std::string RandomHex(std::size_t count);
// A random global identifier in the 8-4-4-4-12 form.
std::string RandomGuid();

// Compares two secrets in time independent of where they differ.
bool SecretEquals(std::string_view a, std::string_view b);
// Lower-case hexadecimal SHA-256 of the text.
std::string Sha256Hex(std::string_view text);

std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace emulator
