/*
 * Builds JSON text by appending to one string that the caller owns. The list and record templates
 * recurse through these overloads, with AppendBreak and AppendMemberName laying out the lines
 * between values. Depth matters only where a line starts, so the overloads for single values
 * ignore it.
 */
#include "plugin/output/json.h"

#include <cstring>

#include "api/datatypes/json/encode.h"
#include "sdk/text/json_string.h"

namespace plugin::output {

namespace {

// Appends size bytes, which fill writes at the place it is given: the room is
// made once for all the pieces of a line's start.
template <class F>
void appendWritten(std::string& out, std::size_t size, F fill) {
  // What out already holds is kept. fill must write all size bytes, since the new room is not
  // cleared first.
  const std::size_t start = out.size();
  out.resize_and_overwrite(start + size, [&](char* place, std::size_t) {
    fill(place + start);
    return start + size;
  });
}

}  // namespace

void AppendBreak(std::string& out, int depth) {
  // A negative depth would become a huge count here.
  const auto blanks = static_cast<std::size_t>(depth) * 2;
  appendWritten(out, 1 + blanks, [&](char* place) {
    *place = '\n';
    std::memset(place + 1, ' ', blanks);
  });
}

void AppendMemberName(std::string& out, char before, int depth, std::string_view name) {
  const auto blanks = static_cast<std::size_t>(depth) * 2;
  // For depth 1 and the name id this is 2 + 2 + 1 + 2 + 3 = 10 bytes: mark, line feed, two blanks,
  // quote, name, then quote, colon and blank.
  appendWritten(out, 2 + blanks + 1 + name.size() + 3, [&](char* place) {
    place[0] = before;
    place[1] = '\n';
    std::memset(place + 2, ' ', blanks);
    place += 2 + blanks;
    *place++ = '"';
    // The name is copied unescaped, so it must need no JSON escaping.
    std::memcpy(place, name.data(), name.size());
    std::memcpy(place + name.size(), "\": ", 3);
  });
}

void AppendJson(std::string& out, bool value, int) { api::datatypes::json::Encode(out, value); }
void AppendJson(std::string& out, std::int64_t value, int) { api::datatypes::json::Encode(out, value); }
void AppendJson(std::string& out, std::uint64_t value, int) { api::datatypes::json::Encode(out, value); }
void AppendJson(std::string& out, double value, int) { api::datatypes::json::Encode(out, value); }

void AppendJson(std::string& out, std::string_view value, int) {
  sdk::text::AppendJsonString(out, value, sdk::text::JsonStyle::Printable);
}

void AppendJson(std::string& out, const api::datatypes::Time& value, int) { api::datatypes::json::Encode(out, value); }

}  // namespace plugin::output
