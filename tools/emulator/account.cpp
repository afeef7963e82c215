/*
 * Holds an emulated cloud account as one JSON document and answers API calls on it. MakeState
 * builds the state from a recipe; Account::Handle then takes the lock, settles the servers, checks
 * the login and runs the method found in a table. Servers generated for load tests are kept as
 * small entries that point to a shared model, until a call needs them as records and
 * MaterializeGuests appends them to the document. ForEachGuest walks both kinds without storing
 * anything. The free functions take no lock: on an account's state they rely on the one its
 * methods hold.
 */
#include "account.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "filter.h"
#include "list_writer.h"
#include "mask.h"
#include "methods.h"

namespace emulator {
namespace {

// From this many generated servers on, building the account shows progress.
constexpr std::int64_t kProgressFrom = 10000;

// Searches every depth for integer members named "id", since ids also sit in nested objects.
// {"id": 5, "items": [{"id": 9}]} gives 9, so MakeState hands out new ids from 10 on. Without any
// id the result is 0.
std::int64_t LargestId(const json& value) {
  std::int64_t largest = 0;
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      if (name == "id" && member.is_number_integer()) largest = std::max(largest, member.get<std::int64_t>());
      largest = std::max(largest, LargestId(member));
    }
  } else if (value.is_array()) {
    for (const auto& element : value) largest = std::max(largest, LargestId(element));
  }
  return largest;
}

// Servers for load tests: copies of the seeded ones with their own ids, names,
// addresses and global identifiers (the same at every start and reset).
void AddGeneratedServers(State& state, std::int64_t count) {
  const json& guests = state.doc["virtualGuests"];
  if (guests.empty() || count == 0) return;
  // Each model is a copy, so the seeded server keeps the members erased here.
  for (json model : guests) {
    model.erase("activeTransaction");
    model.erase("lastOperatingSystemReload");
    if (!model.contains("provisionDate")) model["provisionDate"] = model["createDate"];
    // Every member that MakeOwn sets is there, and the members derived from them too.
    model["primaryBackendNetworkComponent"]["primaryIpAddress"] = "";
    if (model.contains("primaryNetworkComponent")) model["primaryNetworkComponent"]["primaryIpAddress"] = "";
    RefreshGuest(model);
    state.models.push_back(std::move(model));
  }
  const bool showProgress = count >= kProgressFrom;
  const auto started = std::chrono::steady_clock::now();
  state.generated.reserve(static_cast<std::size_t>(count));
  for (std::int64_t n = 0; n < count; ++n) {
    // The division is reached only from kProgressFrom servers on; for a count below 10 the divisor
    // would be 0. With 25000 servers a line appears every 2500.
    if (showProgress && n % (count / 10) == 0) {
      std::fprintf(stderr, "nb-emulator: generating servers: %lld of %lld\n", static_cast<long long>(n),
                   static_cast<long long>(count));
    }
    GeneratedGuest g;
    // Deals the models out in turn: with three of them, servers 0, 1, 2 and 3 use models 0, 1, 2
    // and 0.
    g.model = static_cast<std::uint32_t>(static_cast<std::size_t>(n) % state.models.size());
    g.number = static_cast<std::uint32_t>(n);
    g.id = state.NewId();
    if (state.models[g.model].contains("billingItem")) g.billingId = state.NewId();
    state.generated.push_back(g);
  }
  if (showProgress) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "nb-emulator: generated %lld servers in %.1f s\n", static_cast<long long>(count),
                 took.count());
  }
}

// Calls of these services read or change single servers, or look across all of them
// (addresses, VLANs, tags in use), so they need every server as a record.
bool NeedsGuestRecords(const Call& call) {
  // A method of any other service that reads the document's server list directly misses the
  // generated servers; it has to use ForEachGuest or have its service added here.
  return call.service == "Nimbrel_Virtual_Guest" || call.service == "Nimbrel_Product_Order";
}

// A token or user id selects the portal login, and a failure there does not fall back to the API
// key. The pointer returned leads into the state's document, so it holds only while the user list
// stays unchanged.
std::expected<const json*, ApiError> Authenticate(State& state, const Credentials& who) {
  const json& users = state.doc["users"];
  if (!who.authToken.empty() || who.userId != 0) {
    const auto it = state.tokens.find(who.authToken);
    // The token has to be known and to have been stored for the very user id that was sent.
    if (it != state.tokens.end() && it->second == who.userId) {
      for (const auto& u : users) {
        if (u.value("id", std::int64_t{0}) == who.userId) return &u;
      }
    }
    return std::unexpected(Unauthorized("Invalid portal login token, or the token does not belong to this user."));
  }
  if (who.username.empty() && who.apiKey.empty()) {
    return std::unexpected(Unauthorized("Access Denied: no API credentials were sent."));
  }
  for (const auto& u : users) {
    if (u.value("username", "") != who.username) continue;
    for (const auto& k : u.value("apiAuthenticationKeys", json::array())) {
      if (SecretEquals(k.value("authenticationKey", ""), who.apiKey)) return &u;
    }
  }
  return std::unexpected(Unauthorized("Invalid API token: the user name and API key do not match."));
}

const MethodTable& Methods() {
  static const MethodTable table = [] {
    MethodTable t;
    AddGuestMethods(t);
    AddDnsMethods(t);
    AddCatalogMethods(t);
    return t;
  }();
  return table;
}

// Turns a mask that does not parse into the API's error 400. The answer functions below call it
// first, so a bad mask fails before any record is visited.
std::expected<Mask, ApiError> CallMask(const Call& call) {
  auto mask = ParseMask(call.options.mask);
  if (!mask) return std::unexpected(ApiError{400, "Nimbrel_Exception_InvalidObjectMask", mask.error()});
  return *mask;
}

// Gives a copy of the server's model its own members. The members set are the same for
// every server of a model, so a copy made for one server of the model serves for the next.
// They are set where RefreshGuest would copy them too, since the model holds each of them
// already (AddGeneratedServers): a refresh would copy the network components once more.
void MakeOwn(json& g, const GeneratedGuest& guest) {
  const std::int64_t n = guest.number;
  g["id"] = guest.id;
  // The number fills the last twelve hex digits: server 255 ends in 0000000000ff.
  g["globalIdentifier"] = fmt::format("00000000-0000-4000-8000-{:012x}", n);
  g["hostname"] = fmt::format("node{:06d}", n);
  if (g.contains("domain")) {
    g["fullyQualifiedDomainName"] = g["hostname"].get<std::string>() + "." + g["domain"].get<std::string>();
  }
  const auto a = (n / 62500) % 100;
  const auto b = (n / 250) % 250;
  const auto c = n % 250 + 2;
  const json backend = fmt::format("10.{}.{}.{}", 100 + a, b, c);
  g["primaryBackendNetworkComponent"]["primaryIpAddress"] = backend;
  // Index 0 is the back-end component and index 1 the public one; the model's list has to keep
  // that order.
  g["networkComponents"][0]["primaryIpAddress"] = backend;
  g["primaryBackendIpAddress"] = backend;
  if (g.contains("primaryNetworkComponent")) {
    const json address = fmt::format("198.{}.{}.{}", 18 + a % 2, b, c);
    g["primaryNetworkComponent"]["primaryIpAddress"] = address;
    g["networkComponents"][1]["primaryIpAddress"] = address;
    g["primaryIpAddress"] = address;
  }
  if (g.contains("billingItem")) g["billingItem"]["id"] = guest.billingId;
}

// The record of a generated server: a copy of its model with its own members.
json GeneratedRecord(const State& state, const GeneratedGuest& guest) {
  json g = state.models[guest.model];
  MakeOwn(g, guest);
  return g;
}

}  // namespace

// The order counts: the lists are filled in first so that later code can walk them unchecked, the
// largest id is taken before any new one is drawn, and the seeded servers are refreshed before
// they serve as models.
State MakeState(const Recipe& recipe) {
  State state;
  state.doc = recipe.seed;
  for (const char* list : {"users", "datacenters", "virtualGuests", "publicImages", "privateImages", "dnsDomains",
                           "reverseDomains", "productPackages"}) {
    if (!state.doc.contains(list) || !state.doc[list].is_array()) state.doc[list] = json::array();
  }
  if (!state.doc.contains("account") || !state.doc["account"].is_object()) state.doc["account"] = json{{"id", 1}};
  if (!state.doc.contains("createObjectOptions")) state.doc["createObjectOptions"] = json::object();
  state.provisionDelaySeconds = recipe.provisionDelaySeconds;
  state.nextId = LargestId(state.doc) + 1;
  for (auto& g : state.doc["virtualGuests"]) RefreshGuest(g);
  AddGeneratedServers(state, recipe.extraServers);
  return state;
}

// Appends the generated servers after the seeded ones, the order in which ForEachGuest visits
// them, so listings do not change order.
void MaterializeGuests(State& state) {
  if (state.generated.empty()) return;
  json& guests = state.doc["virtualGuests"];
  guests.get_ref<json::array_t&>().reserve(guests.size() + state.generated.size());
  for (const GeneratedGuest& g : state.generated) guests.push_back(GeneratedRecord(state, g));
  // Emptied so that a second call adds nothing and ForEachGuest does not visit these servers
  // twice.
  state.generated = {};
}

// The visitor returns false to stop. The record it gets for a generated server is overwritten by a
// later one of the same model, so it must copy what it wants to keep.
void ForEachGuest(const State& state, const Visit& visit) {
  for (const auto& g : state.doc.at("virtualGuests")) {
    if (!visit(g)) return;
  }
  // One record per model, made again for each of its servers: a long listing copies no more.
  std::vector<json> records(state.models.size());
  for (const GeneratedGuest& g : state.generated) {
    json& record = records[g.model];
    if (record.is_null()) record = state.models[g.model];
    MakeOwn(record, g);
    if (!visit(record)) return;
  }
}

// The state is built from the member, since the parameter has been moved from; recipe_ therefore
// has to be declared before state_. It is kept for Reset.
Account::Account(Recipe recipe) : recipe_(std::move(recipe)), state_(MakeState(recipe_)) {}

Result Account::Handle(const Call& call) {
  static const json kNobody;
  std::lock_guard lock(mutex_);
  SettleGuests(state_, NowSeconds());
  if (NeedsGuestRecords(call)) MaterializeGuests(state_);
  const auto& table = Methods();
  const auto it = table.find({call.service, call.method});
  // The first test guards the second, which must not look into a missing entry. An unknown service
  // is reported before the login is checked, an unknown method only after it.
  if (it == table.end() || it->second.needsLogin) {
    const bool knownService = std::ranges::any_of(table, [&](const auto& e) { return e.first.first == call.service; });
    if (!knownService) return std::unexpected(NotFound(fmt::format("Service does not exist: {}", call.service)));
    auto user = Authenticate(state_, call.credentials);
    if (!user) return std::unexpected(user.error());
    if (it == table.end()) {
      return std::unexpected(NotFound(
          fmt::format("Function (\"{}\") is not a valid method for this service ({}).", call.method, call.service)));
    }
    Context context{state_, call, **user};
    return it->second.run(context);
  }
  Context context{state_, call, kNobody};
  return it->second.run(context);
}

// Returns a copy made under the lock, so the caller can read it while other calls go on.
json Account::Snapshot() {
  std::lock_guard lock(mutex_);
  MaterializeGuests(state_);
  SettleGuests(state_, NowSeconds());
  return state_.doc;
}

// Starts over from the recipe: whatever calls have changed is lost, login tokens included.
void Account::Reset() {
  std::lock_guard lock(mutex_);
  state_ = MakeState(recipe_);
}

// A missing parameter reads as null, so callers need no check of the count. The reference is
// otherwise into the call and lives no longer than it.
const json& Param(const Call& call, std::size_t index) {
  static const json kAbsent;
  return index < call.params.size() ? call.params[index] : kAbsent;
}

// An absent or null parameter gives an empty text and no error, so callers cannot tell it from an
// empty one sent.
std::expected<std::string, ApiError> TextParam(const Call& call, std::size_t index, std::string_view name) {
  const json& v = Param(call, index);
  if (v.is_null()) return std::string();
  if (!v.is_string()) return std::unexpected(BadRequest(fmt::format("Parameter '{}' must be a text.", name)));
  return v.get<std::string>();
}

std::expected<std::int64_t, ApiError> RequireId(const Call& call) {
  if (!call.options.id) {
    return std::unexpected(
        BadRequest(fmt::format("{}::{} must be called on an object: no id was given.", call.service, call.method)));
  }
  return *call.options.id;
}

// Gives the first match, or null. The pointer goes stale when the list grows or shrinks.
json* FindById(json& list, std::int64_t id) {
  for (auto& item : list) {
    if (item.value("id", std::int64_t{-1}) == id) return &item;
  }
  return nullptr;
}

Result ListAnswer(const json& items, const Call& call, std::initializer_list<std::string_view> wrappers) {
  return WalkedListAnswer(
      [&](const Visit& visit) {
        for (const auto& item : items) {
          if (!visit(item)) return;
        }
      },
      items.size(), call, wrappers);
}

// Filters, then skips, then limits: the offset counts matching items only. With offset 2 and limit
// 3, matches 1 and 2 are skipped, 3 to 5 are added and the sixth ends the walk. The parameter most
// is an upper bound on the items, used only to tell the writer what to expect.
Result WalkedListAnswer(const Walk& walk, std::size_t most, const Call& call,
                        std::initializer_list<std::string_view> wrappers) {
  auto mask = CallMask(call);
  if (!mask) return std::unexpected(mask.error());
  json filter = call.options.filter;
  // Clients may nest the filter under a list's name; the first wrapper found is taken off, and
  // only that one layer.
  for (std::string_view w : wrappers) {
    if (filter.is_object() && filter.contains(w)) {
      filter = json(filter[std::string(w)]);
      break;
    }
  }
  std::int64_t skipped = 0;
  std::int64_t added = 0;
  const std::int64_t limit = call.options.limit.value_or(std::numeric_limits<std::int64_t>::max());
  const auto out = MakeListWriter(call.format, *mask, std::min(most, static_cast<std::size_t>(limit)));
  walk([&](const json& item) {
    if (!filter.is_null() && !Matches(item, filter)) return true;
    if (skipped < call.options.offset) {
      ++skipped;
      return true;
    }
    if (added >= limit) return false;
    out->Add(item);
    ++added;
    return true;
  });
  return out->Finish();
}

// Without mask fields the record goes through LocalProperties, whereas FullAnswer uses
// StripInternal; with fields both apply the mask alike.
Result ObjectAnswer(const json& record, const Call& call) {
  auto mask = CallMask(call);
  if (!mask) return std::unexpected(mask.error());
  return mask->fields.empty() ? LocalProperties(record) : ApplyMask(record, *mask);
}

Result FullAnswer(const json& value, const Call& call) {
  auto mask = CallMask(call);
  if (!mask) return std::unexpected(mask.error());
  return mask->fields.empty() ? StripInternal(value) : ApplyMask(value, *mask);
}

}  // namespace emulator
