// The user named by an access token: the claims of its JSON payload.
#pragma once

#include <string>
#include <string_view>

namespace sdk::configuration {

struct UserToken {
  std::string userName;
  std::string userId;
  std::string email;
};

// Reads user_name, user_id and email from the token's payload (the second
// dot-separated part, base64url); a "bearer " prefix is skipped. Anything
// that does not decode gives empty fields.
UserToken DecodeUserToken(std::string_view accessToken);

// Decodes base64 in the standard or URL alphabet, padded or not; false on a bad character.
bool DecodeBase64(std::string_view text, std::string& out);

}  // namespace sdk::configuration
