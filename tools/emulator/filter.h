// Object filters: which records of a list the caller wants.
#pragma once

#include "common.h"

namespace emulator {

// A filter member that occurs more than once under one object (for example two
// "tagReferences" conditions, meaning both tags) is kept as {kAllOf: [each]}.
inline constexpr const char* kAllOf = "__allOf__";

// Parses the JSON text of an object filter, keeping repeated members.
std::expected<json, std::string> ParseFilter(std::string_view text);

// Adds `value` under `key` of `object`, turning a repeated key into kAllOf.
void AddFilterMember(json& object, const std::string& key, json value);

// True when the record satisfies every condition of the filter node.
bool Matches(const json& record, const json& filter);

}  // namespace emulator
