// The emulated account: in-memory state and the API methods that read and change it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "common.h"

namespace emulator {

// What a call asks besides its parameters, as REST puts it in the URL and XML-RPC in its headers.
struct Options {
  std::optional<std::int64_t> id;
  std::string mask;
  json filter;  // null when absent; repeated members kept (filter.h)
  std::optional<std::int64_t> limit;
  std::int64_t offset = 0;
};

// Who calls: a user name and API key, or a user id and portal token.
struct Credentials {
  std::string username;
  std::string apiKey;
  std::int64_t userId = 0;
  std::string authToken;
};

struct Call {
  std::string service;  // e.g. "Nimbrel_Virtual_Guest"
  std::string method;   // e.g. "getObject"
  json params = json::array();
  Options options;
  Credentials credentials;
};

// Everything the account holds; guarded by Account.
struct State {
  json doc;
  std::map<std::string, std::int64_t> tokens;  // portal login token -> user id
  std::int64_t nextId = 1;
  int provisionDelaySeconds = 5;
  double nextSettleAt = 0;  // earliest time a pending transaction finishes
  std::int64_t NewId() { return nextId++; }
};

// What an account is built from: a seed document and generated servers.
struct Recipe {
  json seed;
  int provisionDelaySeconds = 5;
  std::int64_t extraServers = 0;  // copies of the seeded servers, for load tests
};

// Builds the state from a recipe; with many servers to generate, progress
// goes to standard error.
State MakeState(const Recipe& recipe);

class Account {
 public:
  explicit Account(Recipe recipe);

  // Runs one API call: authentication, the method, masks, filters and result limits.
  Result Handle(const Call& call);
  // The whole state as a document (the seed format), with due transactions settled.
  json Snapshot();
  // Back to the state the emulator started with, built again from the recipe
  // (a copy kept for this would double the memory of a large account).
  void Reset();

 private:
  std::mutex mutex_;
  const Recipe recipe_;
  State state_;
};

}  // namespace emulator
