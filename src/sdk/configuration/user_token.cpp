/*
 * Takes the user's fields from an access token: it drops a bearer prefix, cuts out the part
 * between the first two dots, decodes it and reads three claims from the JSON.
 */
#include "sdk/configuration/user_token.h"

#include <nlohmann/json.hpp>

#include "sdk/configuration/json_fields.h"
#include "sdk/text/text.h"

namespace sdk::configuration {
namespace {

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

}  // namespace

// Bytes are appended to out, which is not cleared first and keeps what was decoded before a bad
// character.
bool DecodeBase64(std::string_view text, std::string& out) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int value = base64Value(c);
    if (value < 0) return false;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    // "TWE" gives "Ma": two bytes leave after 18 bits, and the last 2 bits are dropped.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return true;
}

UserToken DecodeUserToken(std::string_view accessToken) {
  if (const auto blank = accessToken.find(' '); blank != std::string_view::npos) {
    if (text::EqualFold(accessToken.substr(0, blank), "bearer")) accessToken.remove_prefix(blank + 1);
  }
  const auto firstDot = accessToken.find('.');
  if (firstDot == std::string_view::npos) return {};
  std::string_view payload = accessToken.substr(firstDot + 1);
  // Without a second dot, find returns npos and the whole rest is kept.
  payload = payload.substr(0, payload.find('.'));
  std::string decoded;
  if (!DecodeBase64(payload, decoded)) return {};
  // With exceptions off, bad JSON yields a discarded value, which is_object rejects.
  const auto claims = nlohmann::ordered_json::parse(decoded, nullptr, false);
  if (!claims.is_object()) return {};
  return UserToken{TextField(claims, {"user_name"}), TextField(claims, {"user_id"}), TextField(claims, {"email"})};
}

}  // namespace sdk::configuration
