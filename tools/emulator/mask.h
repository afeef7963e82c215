// Object masks: which properties of a record the caller wants back.
#pragma once

#include <map>
#include <string>

#include "common.h"

namespace emulator {

// A parsed mask: each named property, with the mask of its own properties
// (empty when the whole property value is wanted).
struct Mask {
  std::map<std::string, Mask> fields;
};

// Parses "mask[id, datacenter.name, billingItem[recurringFee]]", "id,blockDevices" or "id".
std::expected<Mask, std::string> ParseMask(std::string_view text);

// The masked view of a record (or of every record of a list).
json ApplyMask(const json& value, const Mask& mask);

// A record's own (non-relational) properties: members that are neither objects nor lists.
json LocalProperties(const json& value);

// The value without the emulator's bookkeeping members (names starting with "_").
json StripInternal(const json& value);

}  // namespace emulator
