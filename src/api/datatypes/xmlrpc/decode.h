// XML-RPC decoding of API answers into the records: arrays into lists,
// structs into records (members without a field are skipped), int/i4/i8,
// double, boolean, string (also an untyped value), base64 and the three
// dateTime.iso8601 layouts. Recursion follows the record types only. Records
// made are charged to the memory budget of the answer.
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/datatypes/memory_budget.h"
#include "api/datatypes/record.h"
#include "api/datatypes/time.h"
#include "sdk/errors/errors.h"

namespace api::datatypes::xmlrpc {

using sdk::errors::Status;

// The type element of a <value> ("string" for an untyped text) and the node
// holding the content; an empty name for a value without content.
struct Typed {
  std::string_view type;
  pugi::xml_node node;
};
Typed TypeOf(const pugi::xml_node& value);

// The text of a scalar value whatever its type (fault codes are read this way).
std::string ScalarText(const pugi::xml_node& value);

Status TypeMismatch(std::string_view from, std::string_view to);

// Takes from the budget what the document of the text will take once parsed:
// a node for each element, attribute and text between markup (a text read as
// Latin-1 is converted first, to up to twice its size). A text of tiny
// elements ("<a/>") takes many times its size as nodes alone.
Status ChargeDocument(std::string_view text, pugi::xml_encoding encoding, MemoryBudget& budget);

// The offset of the first reference to the character NUL in the text ("&#0;",
// "&#x00;", or a number the parser wraps round to 0, as it takes them modulo
// 2^32) outside comments, CDATA sections and processing instructions; none
// when it holds none. The parser would cut the text holding one there without a
// word, and no XML text may hold a NUL: an answer holding one is refused before
// it is parsed (NulReference), as one holding the NUL byte itself fails to parse.
std::optional<std::size_t> FindNulReference(std::string_view text);
sdk::errors::Error NulReference(std::size_t offset);

// The scalars from the type of a value and its text (the text of the type
// element, or of the value when it is untyped). <int>, <i4> and <i8> are read
// alike, into the integer the member holds: the API writes its wide ids as
// <int>, beyond XML-RPC's 32 bits, and so does this system's encoder. As in
// JSON, a number's digits do not start with a zero followed by another digit.
Status DecodeText(std::string_view type, std::string_view content, std::int64_t& out);
Status DecodeText(std::string_view type, std::string_view content, std::uint64_t& out);
Status DecodeText(std::string_view type, std::string_view content, bool& out);
Status DecodeText(std::string_view type, std::string_view content, double& out);
Status DecodeText(std::string_view type, std::string_view content, Time& out);                       // the text forms
Status DecodeText(std::string_view type, std::string_view content, std::vector<std::uint8_t>& out);  // base64

Status DecodeValue(const pugi::xml_node& value, std::string& out, MemoryBudget& budget);
Status DecodeValue(const pugi::xml_node& value, std::int64_t& out, MemoryBudget& budget);
Status DecodeValue(const pugi::xml_node& value, std::uint64_t& out, MemoryBudget& budget);
Status DecodeValue(const pugi::xml_node& value, bool& out, MemoryBudget& budget);
Status DecodeValue(const pugi::xml_node& value, double& out, MemoryBudget& budget);
Status DecodeValue(const pugi::xml_node& value, Time& out, MemoryBudget& budget);
Status DecodeValue(const pugi::xml_node& value, std::vector<std::uint8_t>& out, MemoryBudget& budget);  // base64
template <Optional O>
Status DecodeValue(const pugi::xml_node& value, O& out, MemoryBudget& budget);
template <class T>
Status DecodeValue(const pugi::xml_node& value, std::vector<T>& out, MemoryBudget& budget);
template <Record R>
Status DecodeValue(const pugi::xml_node& value, R& out, MemoryBudget& budget);

template <Optional O>
Status DecodeValue(const pugi::xml_node& value, O& out, MemoryBudget& budget) {
  Typed typed = TypeOf(value);
  if (typed.type.empty() || typed.type == "nil") {
    out.reset();
    return {};
  }
  if constexpr (!std::is_same_v<O, std::optional<typename O::value_type>>) {
    if (!out) NB_TRY(budget.Take(sizeof(typename O::value_type)));  // a boxed record is made out of line
  }
  if (!out) out.emplace();
  auto status = DecodeValue(value, *out, budget);
  if (!status) out.reset();
  return status;
}

template <class T>
Status DecodeValue(const pugi::xml_node& value, std::vector<T>& out, MemoryBudget& budget) {
  Typed typed = TypeOf(value);
  if (typed.type != "array") return TypeMismatch(typed.type, "list");
  const auto items = typed.node.child("data").children("value");
  const auto count = static_cast<std::size_t>(std::distance(items.begin(), items.end()));
  NB_TRY(budget.Take(count * sizeof(T)));
  out.clear();
  out.reserve(count);
  for (pugi::xml_node item : items) {
    T& target = out.emplace_back();
    if (TypeOf(item).type == "nil") continue;
    NB_TRY(DecodeValue(item, target, budget));
  }
  return {};
}

namespace detail {

template <class R>
struct Member {
  std::string_view name;
  Status (*decode)(R&, const pugi::xml_node&, MemoryBudget&);
};

template <Record R>
inline constexpr auto kMembers = FieldTable<R, Member<R>>([]<std::size_t I>() {
  return Member<R>{kField<R, I>.name, [](R& record, const pugi::xml_node& value, MemoryBudget& budget) {
                     return DecodeValue(value, record.*(kField<R, I>.member), budget);
                   }};
});

// Whether a node's name is `name`; a name is compared without measuring it first.
inline bool Named(const char* nodeName, std::string_view name) {
  for (char c : name) {
    if (*nodeName++ != c) return false;
  }
  return *nodeName == '\0';
}

// The position of the member that `matches`, or members.size(): members
// usually arrive in the same order for every element of a list, so the search
// starts at `next`, the one after the last found, and goes round.
template <class Members, class Matches>
std::size_t FindMember(const Members& members, std::size_t next, Matches matches) {
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::size_t i = next + k < members.size() ? next + k : next + k - members.size();
    if (matches(members[i].name)) return i;
  }
  return members.size();
}

// The first child named `name`, as pugi::xml_node::child finds it.
inline pugi::xml_node Child(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (Named(child.name(), name)) return child;
  }
  return {};
}

}  // namespace detail

template <Record R>
Status DecodeValue(const pugi::xml_node& value, R& out, MemoryBudget& budget) {
  Typed typed = TypeOf(value);
  if (typed.type != "struct") return TypeMismatch(typed.type, R::kName);
  constexpr auto& members = detail::kMembers<R>;
  static_assert(
      [] {
        for (std::size_t i = 0; i < detail::kMembers<R>.size(); ++i) {
          for (std::size_t k = 0; k < i; ++k) {
            if (detail::kMembers<R>[i].name == detail::kMembers<R>[k].name) return false;
          }
        }
        return true;
      }(),
      "member names are unique, so that the first one that matches is the only one");
  std::size_t next = 0;  // the member after the last one found
  for (pugi::xml_node member = typed.node.first_child(); member; member = member.next_sibling()) {
    if (!detail::Named(member.name(), "member")) continue;
    const char* name = detail::Child(member, "name").child_value();
    pugi::xml_node memberValue = detail::Child(member, "value");
    if constexpr (!std::is_same_v<BaseOf<R>, Entity>) {
      // A base type may arrive as a nested struct named after it.
      if (detail::Named(name, BaseOf<R>::kName)) {
        NB_TRY(DecodeValue(memberValue, static_cast<BaseOf<R>&>(out), budget));
        continue;
      }
    }
    if constexpr (!members.empty()) {
      const std::size_t i =
          detail::FindMember(members, next, [&](std::string_view known) { return detail::Named(name, known); });
      if (i == members.size()) continue;  // a member the record does not keep
      next = i + 1 < members.size() ? i + 1 : 0;
      if (auto status = members[i].decode(out, memberValue, budget); !status) {
        return sdk::errors::Fail(sdk::errors::Error::Wrap(
            fmt::format("decoding member \"{}\" of {}: {}", members[i].name, R::kName, status.error().Text()),
            status.error()));
      }
    }
  }
  return {};
}

}  // namespace api::datatypes::xmlrpc
