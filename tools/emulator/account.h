// The emulated account: in-memory state and the API methods that read and change it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// The format the transport answers in: JSON (REST) or XML-RPC values.
enum class AnswerFormat { Json, XmlRpc };

struct Call {
  std::string service;  // e.g. "Nimbrel_Virtual_Guest"
  std::string method;   // e.g. "getObject"
  json params = json::array();
  Options options;
  Credentials credentials;
  AnswerFormat format = AnswerFormat::Json;
};

// A generated server as it is kept until a call needs it whole: the prepared seeded server
// it copies (an index in State::models) and what makes it its own. A large account thus
// costs a few bytes per server; its record is built when a call needs it.
struct GeneratedGuest {
  std::uint32_t model = 0;
  std::uint32_t number = 0;  // its name, addresses and global identifier derive from it
  std::int64_t id = 0;
  std::int64_t billingId = 0;  // 0 when the model has no billing item
};

// Everything the account holds; guarded by Account.
struct State {
  json doc;
  // Generated servers come after the servers of doc["virtualGuests"] (which then holds the
  // seeded ones only): calls that read or change single servers first turn them into records
  // there (MaterializeGuests); the account's server lists build them one at a time.
  std::vector<json> models;
  std::vector<GeneratedGuest> generated;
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

// Turns every generated server into a record at the end of doc["virtualGuests"].
void MaterializeGuests(State& state);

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
