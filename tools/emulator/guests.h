// Helpers shared by the files that implement Nimbrel_Virtual_Guest and product orders.
#pragma once

#include "methods.h"

namespace emulator {

// What checking an order template found out.
struct OrderCheck {
  json datacenter;          // the datacenter record
  json image;               // the image template, when the order names one
  std::int64_t portSpeed;   // Mbps
  double recurringFee = 0;  // monthly
};

void AddGuestActions(MethodTable& table);

// The server the call addresses by id; null with `error` set when there is none.
json* FindGuest(State& state, const Call& call, ApiError& error);

// Sets a running transaction on the server that finishes after the provisioning delay.
void StartTransaction(State& state, json& guest, const std::string& status, const std::string& friendlyName);
// Gives a freshly provisioned server its private and (unless private-only) public address.
void AssignAddresses(State& state, json& guest);

// The package of virtual servers (type VIRTUAL_SERVER_INSTANCE), or null.
const json* VirtualServerPackage(State& state);
// The standard item prices of the virtual-server package for an order's CPUs, memory and port speed.
json PricesFor(State& state, const json& order, std::int64_t portSpeed);

}  // namespace emulator
