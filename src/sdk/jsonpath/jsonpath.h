// Dotted paths into a JSON tree: "a.b", "list[0]", "list.0", "items[*].n".
// A key that contains a dot cannot be addressed.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "sdk/errors/errors.h"

namespace sdk::jsonpath {

// The fixed errors of path evaluation, recognised with Error::Is.
const errors::Error& InvalidPathErr();         // "invalid path"
const errors::Error& PathTypeNotMatchedErr();  // "path type not matched"
const errors::Error& PathNotFoundErr();        // "path not found"
const errors::Error& UnExpctedTypeErr();       // "unexpected type"

// The value at the path. A key applied to a list collects, in order, the
// non-null results of applying the path to every element.
errors::Result<nlohmann::json> Get(const nlohmann::json& root, std::string_view path);

// Replaces the value at the path in place; intermediate objects are never created.
errors::Status Set(nlohmann::json& root, std::string_view path, const nlohmann::json& value);

}  // namespace sdk::jsonpath
