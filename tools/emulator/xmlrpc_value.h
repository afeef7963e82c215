// Values in the XML-RPC encoding, written straight into an answer's text.
#pragma once

#include <string>
#include <string_view>

#include "common.h"

namespace emulator {

// Writes <name>text</name>, the text escaped as element content.
void AppendXmlRpcElement(std::string& out, std::string_view name, std::string_view text);

// Writes one value: a null as an empty value, null list elements and null or internal struct
// members left out, texts of members named "...Date" (`key` names the member) as dateTime.iso8601.
void AppendXmlRpcValue(std::string& out, const json& v, std::string_view key);

}  // namespace emulator
