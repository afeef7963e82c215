// JSON values decoded straight into the records with simdjson's On-Demand
// API: no document tree is built, members the record does not know are
// skipped, null leaves a field absent. Recursion follows the record types
// only, so a hostile nesting depth costs nothing but the parser's own limit.
#pragma once

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/datatypes/memory_budget.h"
#include "api/datatypes/record.h"
#include "api/datatypes/time.h"
#include "sdk/bytes/bytes.h"
#include "sdk/errors/errors.h"

namespace api::datatypes::json {

namespace od = simdjson::ondemand;
using sdk::errors::Status;

// Why a decode failed, kept as the detail of its error until the text it came
// from is known; Decode words it for the user (Describe).
struct Problem {
  simdjson::error_code code = simdjson::SUCCESS;
  std::string expected;               // "a whole number"; empty when the text itself is broken
  const char* at = nullptr;           // the offending token, in the buffer being decoded
  std::optional<std::size_t> offset;  // its byte offset in the whole text, once known
  std::string member;                 // "datacenter.name": API member names, outermost first
  std::string_view record;            // the outermost record holding the member
};

// A failure of the text itself (broken or cut short), where it is not known.
Status Fail(simdjson::error_code code);
// A value that is not what the record holds there: expected says what is.
Status Fail(simdjson::error_code code, od::value& v, std::string_view expected);
Status Fail(simdjson::error_code code, const char* at, std::string_view expected);

// The first character of a text that is not a blank.
const char* FirstToken(std::string_view text);

// Text after the value: a failure at its first character.
Status TrailingContent(const char* at);

// The failure of a member's value, located in the record that holds it.
Status InMember(const Status& status, std::string_view member, std::string_view record);

// A failure in the buffer base[0, size), which starts at byte baseOffset of
// the whole text: the offending token's position becomes an offset.
Status Located(const Status& status, const char* base, std::size_t size, std::size_t baseOffset);

// The user's words for a failure in text: what was expected, where (byte
// offset, member by its API name) and what was found there, e.g. "expected a
// whole number for the member startCpus of Virtual_Guest at byte 42, found
// '"two"}'". The text at hand may be a part of the whole that starts at byte
// textOffset and holds at least kExcerptReach bytes from the failure on (or
// the rest of the text). Errors that are not decoding problems keep their text.
sdk::errors::Error Describe(const sdk::errors::Error& error, std::string_view text, std::size_t textOffset = 0);

// The first characters of text from offset, quoted, with control characters
// and bytes that are not UTF-8 escaped; "the end of the text" past its end.
// It reads at most kExcerptReach bytes from offset.
std::string Excerpt(std::string_view text, std::size_t offset);
inline constexpr std::size_t kExcerptReach = 4 * 24 + 1;

// An HTML page (a proxy's or a server's error page) rather than JSON.
bool LooksLikeHtml(std::string_view text);

// Every value is decoded with the budget of its answer, which the records it
// makes are charged to.
Status DecodeValue(od::value& v, std::string& out, MemoryBudget& budget);
Status DecodeValue(od::value& v, std::int64_t& out, MemoryBudget& budget);
Status DecodeValue(od::value& v, std::uint64_t& out, MemoryBudget& budget);
Status DecodeValue(od::value& v, bool& out, MemoryBudget& budget);
Status DecodeValue(od::value& v, double& out, MemoryBudget& budget);  // Float64: number or quoted number
Status DecodeValue(od::value& v, Time& out, MemoryBudget& budget);
template <Optional O>
Status DecodeValue(od::value& v, O& out, MemoryBudget& budget);
template <class T>
Status DecodeValue(od::value& v, std::vector<T>& out, MemoryBudget& budget);
template <Record R>
Status DecodeValue(od::value& v, R& out, MemoryBudget& budget);

template <Optional O>
Status DecodeValue(od::value& v, O& out, MemoryBudget& budget) {
  bool isNull = false;
  if (auto e = v.is_null().get(isNull)) return Fail(e, v, "a value");
  if (isNull) {
    out.reset();
    return {};
  }
  if constexpr (!std::is_same_v<O, std::optional<typename O::value_type>>) {
    if (!out) NB_TRY(budget.Take(sizeof(typename O::value_type)));  // a boxed record is made out of line
  }
  if (!out) out.emplace();
  auto status = DecodeValue(v, *out, budget);
  if (!status) out.reset();
  return status;
}

template <class T>
Status DecodeValue(od::value& v, std::vector<T>& out, MemoryBudget& budget) {
  od::array array;
  if (auto e = v.get_array().get(array)) return Fail(e, v, "a list");
  std::size_t count = 0;
  if (auto e = array.count_elements().get(count)) return Fail(e);
  NB_TRY(budget.Take(count * sizeof(T)));
  // The elements already held are decoded into again, keeping their memory.
  out.resize(count);
  std::size_t n = 0;
  for (auto element : array) {
    od::value item;
    if (auto e = std::move(element).get(item)) return Fail(e);
    T& target = out[n++];
    bool isNull = false;
    if (auto e = item.is_null().get(isNull)) return Fail(e, item, "a value");
    if (isNull) {
      target = T{};
      continue;
    }
    NB_TRY(DecodeValue(item, target, budget));
  }
  return {};
}

// The room a text read in place needs beyond its end: the decoder's padding,
// and the byte a window cut at the very end closes with.
inline constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING + 1;

// Ensures the padding that the decoder reads beyond the text.
void PadForDecoding(std::string& buffer);

namespace detail {

template <class R>
struct Member {
  std::string_view name;
  Status (*decode)(R&, od::value&, MemoryBudget&);

  // The raw key is followed by its closing quotation mark and the padded
  // input, so as many bytes as the name has may be read from it.
  bool Matches(const char* key) const {
    return key[name.size()] == '"' && sdk::bytes::Same(key, name.data(), name.size());
  }
};

template <Record R>
inline constexpr auto kMembers = FieldTable<R, Member<R>>([]<std::size_t I>() {
  return Member<R>{kField<R, I>.name, [](R& record, od::value& v, MemoryBudget& budget) {
                     return DecodeValue(v, record.*(kField<R, I>.member), budget);
                   }};
});

}  // namespace detail

template <Record R>
Status DecodeValue(od::value& v, R& out, MemoryBudget& budget) {
  od::object object;
  if (auto e = v.get_object().get(object)) return Fail(e, v, "an object (" + std::string(R::kName) + ")");
  constexpr auto& members = detail::kMembers<R>;
  constexpr auto& byFirst = kByFirstByte<R>;
  static_assert(
      [] {
        for (const auto& m : detail::kMembers<R>) {
          if (m.name.empty() || m.name.size() >= simdjson::SIMDJSON_PADDING) return false;
        }
        return true;
      }(),
      "member names are compared in place within the decoder's padding");
  // Members usually arrive in the same order for every element of a list, so
  // the member after the last one found is tried first, then those whose
  // names start with the same byte as the key.
  std::size_t next = 0;
  std::uint64_t found = 0;
  for (auto fieldResult : object) {
    if (auto e = fieldResult.error()) return Fail(e);
    od::field& field = fieldResult.value_unsafe();
    if constexpr (!members.empty()) {
      const char* key = field.key().raw();
      std::size_t i = next;
      if (!members[i].Matches(key)) {
        const auto first = static_cast<unsigned char>(key[0]);
        i = members.size();
        for (std::size_t k = byFirst.start[first]; k < byFirst.start[first + 1]; ++k) {
          if (members[byFirst.order[k]].Matches(key)) {
            i = byFirst.order[k];
            break;
          }
        }
        if (i == members.size()) continue;  // a member the record does not keep
      }
      next = i + 1 < members.size() ? i + 1 : 0;
      found |= std::uint64_t{1} << i;
      if (auto status = members[i].decode(out, field.value(), budget); !status) {
        return InMember(status, members[i].name, R::kName);
      }
    }
  }
  // The record is what the object holds, whatever it held before: a record
  // decoded again (one per element of a long listing) keeps the memory of its
  // texts and nested records, not their values.
  ClearMissing(out, found);
  return {};
}

}  // namespace api::datatypes::json
