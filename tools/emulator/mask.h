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

// The member that the masked view of a record shows under a name of the mask: null for the
// emulator's bookkeeping names and for members the record lacks or holds null.
const json* ShownMember(const json& record, const std::string& name);

// A record's own (non-relational) properties: members that are neither objects nor lists.
json LocalProperties(const json& value);

// Whether a record's member is one of its own properties.
bool IsOwnProperty(const std::string& name, const json& member);

// The value without the emulator's bookkeeping members (names starting with "_").
json StripInternal(const json& value);

}  // namespace emulator
