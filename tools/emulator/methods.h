// Internal interface between the call dispatcher and the files that implement API methods.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "account.h"

namespace emulator {

struct Context {
  State& state;
  const Call& call;
  const json& user;  // the authenticated user; null for methods that need no login
};

using Method = Result (*)(Context&);

struct MethodSpec {
  Method run = nullptr;
  bool needsLogin = true;
};

using MethodTable = std::map<std::pair<std::string, std::string>, MethodSpec>;

void AddGuestMethods(MethodTable& table);
void AddDnsMethods(MethodTable& table);
void AddCatalogMethods(MethodTable& table);
void AddUserMethods(MethodTable& table);

// Finishes the transactions whose time has come (provisioning, reloads, captures).
void SettleGuests(State& state, double now);
// Recomputes the members of a server derived from others (name, addresses, components).
void RefreshGuest(json& guest);

// Parameter access. A missing or null parameter reads as absent.
const json& Param(const Call& call, std::size_t index);
std::expected<std::string, ApiError> TextParam(const Call& call, std::size_t index, std::string_view name);
std::expected<std::int64_t, ApiError> RequireId(const Call& call);

json* FindById(json& list, std::int64_t id);

// The reverse zone ("c.b.a.in-addr.arpa") that holds the PTR record of an IPv4 address, or null.
json* ReverseZoneFor(State& state, const std::string& ipv4);

// Answers: a list narrowed by filter (optionally under one of the wrapper members),
// result limit and mask; one record by mask (own properties without one); or a
// value with the mask applied when one is given.
Result ListAnswer(const json& items, const Call& call, std::initializer_list<std::string_view> wrappers);
// The same for a list whose records `walk` hands one by one to its visitor, which answers
// false when it needs no more; `most` is how many records it can hand at most.
using Visit = std::function<bool(const json&)>;
using Walk = std::function<void(const Visit&)>;
Result WalkedListAnswer(const Walk& walk, std::size_t most, const Call& call,
                        std::initializer_list<std::string_view> wrappers);

// Hands the account's servers in list order to `visit`, generated ones built one at a time.
void ForEachGuest(const State& state, const Visit& visit);
Result ObjectAnswer(const json& record, const Call& call);
Result FullAnswer(const json& value, const Call& call);

}  // namespace emulator
