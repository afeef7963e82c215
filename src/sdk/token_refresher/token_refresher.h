// Exchanges the host's refresh token for new tokens at the token endpoint.
#pragma once

#include <string>

#include "sdk/errors/errors.h"
#include "sdk/rest/client.h"

namespace sdk::token_refresher {

struct Tokens {
  std::string accessToken;  // "<type> <token>", for example "bearer abc"
  std::string refreshToken;
};

// The detail of "Invalid auth token: <description>".
struct InvalidTokenError {
  std::string Description;
};

class UaaTokenRefresher {
 public:
  UaaTokenRefresher(std::string uaaEndpoint, rest::Client client)
      : uaaEndpoint_(std::move(uaaEndpoint)), client_(std::move(client)) {}

  errors::Result<Tokens> Refresh(const std::string& refreshToken) const;

 private:
  std::string uaaEndpoint_;
  rest::Client client_;
};

}  // namespace sdk::token_refresher
