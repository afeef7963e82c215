/*
 * Posts a refresh token as a form to the token endpoint and turns the JSON reply into new tokens
 * or an error. Refresh hands the client two callbacks, which use readTexts to copy members of the
 * reply into local strings. It then judges those strings and the status: a named error first, then
 * a status outside 200 to 299, then success.
 */
#include "sdk/token_refresher/token_refresher.h"

#include "sdk/format/format.h"

namespace sdk::token_refresher {
namespace {

// The public client of the host's CF-style tooling with its empty secret, "cf:" in Base64.
constexpr const char* kClientAuthorization = "Basic Y2Y6";

// Copies the named text members; a member of another kind does not fit.
errors::Status readTexts(const nlohmann::json& reply,
                         std::initializer_list<std::pair<const char*, std::string*>> fields) {
  // Without this check an array or a number would look like an object with none of the members.
  if (!reply.is_object())
    return errors::Fail("json: cannot unmarshal " + std::string(reply.type_name()) + " into the reply");
  for (const auto& [name, target] : fields) {
    const auto it = reply.find(name);
    // A missing or null member leaves its target as it was, which for Refresh is empty. That is
    // how an absent error code is recognised below.
    if (it == reply.end() || it->is_null()) continue;
    if (!it->is_string()) {
      return errors::Fail("json: cannot unmarshal " + std::string(it->type_name()) + " into field " + name +
                          " of type string");
    }
    *target = it->get<std::string>();
  }
  return {};
}

}  // namespace

errors::Result<Tokens> UaaTokenRefresher::Refresh(const std::string& refreshToken) const {
  rest::Request request("POST", format::Sprintf("%s/oauth/token", uaaEndpoint_));
  request.Set("Authorization", kClientAuthorization)
      .Field("refresh_token", refreshToken)
      .Field("grant_type", "refresh_token")
      .Field("scope", "");

  // Both callbacks write to these by reference, so they are declared before the call and read
  // after it.
  std::string accessToken, tokenType, newRefreshToken, errorCode, errorDescription;
  const auto onSuccess = [&](const nlohmann::json& reply) {
    return readTexts(reply,
                     {{"access_token", &accessToken}, {"token_type", &tokenType}, {"refresh_token", &newRefreshToken}});
  };
  const auto onError = [&](const nlohmann::json& reply) {
    return readTexts(reply, {{"error", &errorCode}, {"error_description", &errorDescription}});
  };
  NB_TRY_ASSIGN(const rest::Response response, client_.Do(request, onSuccess, onError));

  if (!errorCode.empty()) {
    // This code alone carries InvalidTokenError as its detail, so a caller can tell it from other
    // failures.
    if (errorCode == "invalid-token") {
      return errors::Fail(
          errors::Error::WithDetail("Invalid auth token: " + errorDescription, InvalidTokenError{errorDescription}));
    }
    return errors::Fail(format::Sprintf("Error response from server. StatusCode: %d; description: %s",
                                        response.statusCode, errorDescription));
  }
  if (response.statusCode < 200 || response.statusCode > 299) {
    // An error reply without a code carries no tokens: report the reply itself.
    return errors::Fail(errors::Error::WithDetail(
        format::Sprintf("Error response from server. Status code: %v; message: %v", response.statusCode, response.body),
        rest::ErrorResponse{response.statusCode, response.body}));
  }
  return Tokens{format::Sprintf("%s %s", tokenType, accessToken), newRefreshToken};
}

}  // namespace sdk::token_refresher
