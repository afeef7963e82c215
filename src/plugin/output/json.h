// The records a command read, printed as JSON for scripts: the members as the
// API named them, in the records' field order, absent ones left out, nested
// records nested, indented by two blanks. Numbers and dates are written from
// the values decoded, which REST and XML-RPC decode alike, so a document is
// the same whichever transport brought the records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "api/datatypes/record.h"
#include "api/datatypes/time.h"

namespace plugin::output {

void AppendJson(std::string& out, bool value, int depth);
void AppendJson(std::string& out, std::int64_t value, int depth);
void AppendJson(std::string& out, std::uint64_t value, int depth);
void AppendJson(std::string& out, double value, int depth);
// Outside text: control characters escaped, bytes that are not UTF-8 replaced.
void AppendJson(std::string& out, std::string_view value, int depth);
// A date as the API writes it, to the second in the zone it was written in.
void AppendJson(std::string& out, const api::datatypes::Time& value, int depth);
template <class T>
void AppendJson(std::string& out, const std::vector<T>& values, int depth);
template <api::datatypes::Record R>
void AppendJson(std::string& out, const R& record, int depth);

// A line break and the blanks of the given depth.
void AppendBreak(std::string& out, int depth);
// What a record's member starts with: the mark before it ('{' before the
// first, ',' after another), a line break, the blanks of the given depth and
// the member's name with its colon.
void AppendMemberName(std::string& out, char before, int depth, std::string_view name);

// A list the API sent, even an empty one: "[]" says the server has none.
template <class T>
void AppendJson(std::string& out, const std::vector<T>& values, int depth) {
  if (values.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ',';
    AppendBreak(out, depth + 1);
    AppendJson(out, values[i], depth + 1);
  }
  AppendBreak(out, depth);
  out += ']';
}

template <api::datatypes::Record R>
void AppendJson(std::string& out, const R& record, int depth) {
  char before = '{';
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              const auto& value = record.*(field.member);
              if (!value) return;
              AppendMemberName(out, before, depth + 1, field.name);
              before = ',';
              AppendJson(out, *value, depth + 1);
            }(),
            ...);
      },
      api::datatypes::AllFields<R>());
  if (before == '{') {
    out += "{}";
    return;
  }
  AppendBreak(out, depth);
  out += '}';
}

// A whole document: the value and one final line feed.
template <class T>
std::string JsonDocument(const T& value) {
  std::string out;
  AppendJson(out, value, 0);
  out += '\n';
  return out;
}

}  // namespace plugin::output
