#pragma once

#include <string_view>

#include "api/datatypes/record.h"
#include "sdk/errors/errors.h"

namespace api::datatypes {

// Whether the digits of a number (after its sign) start with a zero that
// another digit follows ("01", "-00.5"), which JSON does not allow in a number
// and which neither format is read with, in integer and decimal members alike.
bool HasLeadingZero(std::string_view number);

// Decodes the JSON text of a Float64 member: a number, or a number written
// between quotation marks; anything else is "malformed data".
sdk::errors::Result<Float64> ParseFloat64(std::string_view memberText);

// Formats a number in the shortest form that reads back exactly.
std::string FormatFloat64(Float64 value);

}  // namespace api::datatypes
