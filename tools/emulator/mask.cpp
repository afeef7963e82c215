/*
 * Turns the text of an object mask into a tree of property names and cuts JSON values down to that
 * tree. ParseMask deals with an optional leading "mask" and leaves the rest to MaskParser, whose
 * recursive descent fills nested Mask nodes. ApplyMask then walks value and tree together, and
 * hands a member whose node is empty to StripInternal, so bookkeeping names are dropped at deeper
 * levels too. The functions share no state and build new JSON, except ShownMember, which points
 * into its argument.
 */
#include "mask.h"

#include <fmt/format.h>

#include <cctype>

namespace emulator {
namespace {

// A cursor over text that it only views, so the text must outlive it. The methods move pos past
// what they accept, and Fail reports the offset where that stopped.
struct MaskParser {
  std::string_view text;
  std::size_t pos = 0;

  void SkipBlanks() {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  }
  bool Eat(char c) {
    SkipBlanks();
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  std::string Name() {
    SkipBlanks();
    const std::size_t start = pos;
    while (pos < text.size() && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_')) ++pos;
    return std::string(text.substr(start, pos - start));
  }
  std::string Fail(std::string_view what) const {
    return fmt::format("Invalid object mask at offset {}: {}", pos, what);
  }

  // list := item (',' item)*  ;  item := name ('.' name)* ('[' list ']')?
  std::expected<void, std::string> List(Mask& into, std::size_t depth = 0) {
    // Each bracket level is one recursive call, so this limit keeps a long run of '[' from
    // exhausting the stack.
    if (depth > kMaxNesting) return std::unexpected(Fail("the mask nests too deeply"));
    do {
      SkipBlanks();
      // In a do-while, continue jumps to the Eat(',') test. In "a,,b" that consumes the second
      // comma and goes on to b; at ']' it ends the loop and leaves the bracket to the caller.
      if (pos < text.size() && (text[pos] == ']' || text[pos] == ',')) continue;  // tolerate empty items
      if (pos >= text.size()) break;
      Mask* node = &into;
      std::string name = Name();
      if (name.empty()) return std::unexpected(Fail("expected a property name"));
      // An existing node is reused, so "a.b,a[c]" gives one a with both b and c.
      node = &node->fields[name];
      while (Eat('.')) {
        name = Name();
        if (name.empty()) return std::unexpected(Fail("expected a property name after '.'"));
        node = &node->fields[name];
      }
      if (Eat('[')) {
        if (auto inner = List(*node, depth + 1); !inner) return inner;
        if (!Eat(']')) return std::unexpected(Fail("expected ']'"));
      }
    } while (Eat(','));
    return {};
  }
};

}  // namespace

std::expected<Mask, std::string> ParseMask(std::string_view text) {
  MaskParser parser{text};
  Mask mask;
  parser.SkipBlanks();
  // A leading "mask" names the root: "mask[a,b]" or "mask.a".
  if (text.substr(parser.pos).starts_with("mask")) {
    const std::size_t after = parser.pos + 4;
    std::size_t look = after;
    while (look < text.size() && std::isspace(static_cast<unsigned char>(text[look]))) ++look;
    // Followed by anything else, "mask" is an ordinary property name or the start of one, as in
    // "maskId", and pos is still in front of it for the plain list below.
    if (look < text.size() && (text[look] == '[' || text[look] == '.')) {
      parser.pos = look + 1;
      if (auto inner = parser.List(mask); !inner) return std::unexpected(inner.error());
      if (text[look] == '[' && !parser.Eat(']')) return std::unexpected(parser.Fail("expected ']'"));
      parser.SkipBlanks();
      if (parser.pos != text.size()) return std::unexpected(parser.Fail("unexpected text after the mask"));
      return mask;
    }
  }
  if (auto inner = parser.List(mask); !inner) return std::unexpected(inner.error());
  parser.SkipBlanks();
  // List stops without an error at a ']' that nothing opened, so "id]" is rejected here.
  if (parser.pos != text.size()) return std::unexpected(parser.Fail("unexpected text"));
  return mask;
}

json ApplyMask(const json& value, const Mask& mask) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& element : value) out.push_back(ApplyMask(element, mask));
    return out;
  }
  if (!value.is_object()) return value;
  json out = json::object();
  for (const auto& [name, sub] : mask.fields) {
    const json* member = ShownMember(value, name);
    if (member == nullptr) continue;
    out[name] = sub.fields.empty() ? StripInternal(*member) : ApplyMask(*member, sub);
  }
  return out;
}

// The result points into the record and is valid only while the record lives unchanged.
const json* ShownMember(const json& record, const std::string& name) {
  if (name.starts_with("_")) return nullptr;
  const auto it = record.find(name);
  return it == record.end() || it->is_null() ? nullptr : &*it;
}

json LocalProperties(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& element : value) out.push_back(LocalProperties(element));
    return out;
  }
  if (!value.is_object()) return value;
  json out = json::object();
  for (const auto& [name, member] : value.items()) {
    if (IsOwnProperty(name, member)) out[name] = member;
  }
  return out;
}

bool IsOwnProperty(const std::string& name, const json& member) {
  return !name.starts_with("_") && !member.is_object() && !member.is_array() && !member.is_null();
}

json StripInternal(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& element : value) out.push_back(StripInternal(element));
    return out;
  }
  if (!value.is_object()) return value;
  json out = json::object();
  for (const auto& [name, member] : value.items()) {
    if (!name.starts_with("_")) out[name] = StripInternal(member);
  }
  return out;
}

}  // namespace emulator
