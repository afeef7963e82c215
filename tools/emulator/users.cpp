// Nimbrel_Account and Nimbrel_User_Customer: the account's lists, logins and API keys.
#include <fmt/format.h>

#include "methods.h"

namespace emulator {
namespace {

Result GetCurrentUser(Context& c) { return ObjectAnswer(c.user, c.call); }
Result GetAccount(Context& c) { return ObjectAnswer(c.state.doc["account"], c.call); }

// Serves three API methods and tells them apart by the called name: the full list, the hourly
// guests, and for any other name the monthly ones.
Result GetVirtualGuests(Context& c) {
  const std::string& m = c.call.method;
  // Counts stored and generated guests together, before any billing filter, so for the hourly and
  // monthly lists it can exceed the number of guests visited.
  const std::size_t servers = c.state.doc["virtualGuests"].size() + c.state.generated.size();
  if (m == "getVirtualGuests") {
    return WalkedListAnswer([&](const Visit& visit) { ForEachGuest(c.state, visit); }, servers, c.call,
                            {"virtualGuests"});
  }
  const bool hourly = m == "getHourlyVirtualGuests";
  return WalkedListAnswer(
      [&](const Visit& visit) {
        // A guest of the other billing kind yields true without reaching visit; for a matching
        // guest, visit's own result is passed on. A guest without the flag counts as monthly.
        ForEachGuest(c.state, [&](const json& g) { return g.value("hourlyBillingFlag", false) != hourly || visit(g); });
      },
      servers, c.call, {hourly ? "hourlyVirtualGuests" : "monthlyVirtualGuests", "virtualGuests"});
}

Result GetPrivateImages(Context& c) {
  return ListAnswer(c.state.doc["privateImages"], c.call, {"privateBlockDeviceTemplateGroups"});
}

// A login with user name and portal password; answers a token for XML-RPC calls.
Result GetPortalLoginToken(Context& c) {
  auto username = TextParam(c.call, 0, "username");
  if (!username) return std::unexpected(username.error());
  auto password = TextParam(c.call, 1, "password");
  if (!password) return std::unexpected(password.error());
  for (const auto& u : c.state.doc["users"]) {
    if (u.value("username", "") != *username) continue;
    // The stored hash covers the salt followed directly by the password, so whatever creates users
    // must join them in that order.
    const std::string hash = Sha256Hex(u.value("_passwordSalt", "") + *password);
    // A user without a stored hash cannot log in. The break leads to the same 401 as an unknown
    // name, so the answer doesn't tell which part was wrong.
    if (!u.contains("_passwordHash") || !SecretEquals(hash, u.value("_passwordHash", ""))) break;
    const std::string token = RandomHex(64);
    const auto userId = u.value("id", std::int64_t{0});
    // Remembers which user the token belongs to; the client gets the same token as "hash".
    c.state.tokens[token] = userId;
    return json{{"userId", userId}, {"hash", token}};
  }
  return std::unexpected(
      ApiError{401, "Nimbrel_Exception_User_Customer_LoginFailed", "Invalid username/password combination."});
}

// The users of this emulator manage only their own keys.
std::expected<json*, ApiError> OwnUser(Context& c) {
  auto id = RequireId(c.call);
  if (!id) return std::unexpected(id.error());
  json* user = FindById(c.state.doc["users"], *id);
  // Another user's id gets the same answer as an id that doesn't exist.
  if (user == nullptr || *id != c.user.value("id", std::int64_t{0})) {
    return std::unexpected(NotFound(fmt::format("Unable to find object with id of '{}'.", *id)));
  }
  // Points into the state document, so changes made through it persist; AddApiAuthenticationKey
  // relies on this.
  return user;
}

Result GetUser(Context& c) {
  auto user = OwnUser(c);
  if (!user) return std::unexpected(user.error());
  return ObjectAnswer(**user, c.call);
}

Result GetApiAuthenticationKeys(Context& c) {
  auto user = OwnUser(c);
  if (!user) return std::unexpected(user.error());
  // A user without a key list gets an empty list instead of an error.
  return ListAnswer((**user).value("apiAuthenticationKeys", json::array()), c.call, {});
}

Result AddApiAuthenticationKey(Context& c) {
  auto user = OwnUser(c);
  if (!user) return std::unexpected(user.error());
  // The answer is the bare key string, without the id stored beside it. If the user has no key
  // list yet, operator[] adds a null member and push_back turns it into an array.
  const std::string key = RandomHex(64);
  (**user)["apiAuthenticationKeys"].push_back({{"id", c.state.NewId()}, {"authenticationKey", key}});
  return key;
}

}  // namespace

// Maps each service and method name to its handler. The three guest list names share
// GetVirtualGuests, which branches on the name, so a further name mapped to it would be answered
// as monthly.
void AddUserMethods(MethodTable& table) {
  const std::string a = "Nimbrel_Account";
  table[{a, "getObject"}] = {GetAccount};
  table[{a, "getCurrentUser"}] = {GetCurrentUser};
  table[{a, "getVirtualGuests"}] = {GetVirtualGuests};
  table[{a, "getHourlyVirtualGuests"}] = {GetVirtualGuests};
  table[{a, "getMonthlyVirtualGuests"}] = {GetVirtualGuests};
  table[{a, "getPrivateBlockDeviceTemplateGroups"}] = {GetPrivateImages};
  const std::string u = "Nimbrel_User_Customer";
  // Sets the second field to false, unlike the other entries here; this call checks a user name
  // and password itself and issues the token.
  table[{u, "getPortalLoginToken"}] = {GetPortalLoginToken, false};
  table[{u, "getObject"}] = {GetUser};
  table[{u, "getApiAuthenticationKeys"}] = {GetApiAuthenticationKeys};
  table[{u, "addApiAuthenticationKey"}] = {AddApiAuthenticationKey};
}

}  // namespace emulator
