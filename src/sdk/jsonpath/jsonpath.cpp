/*
 * Turns a dotted path into a list of tokens, then walks the JSON tree recursively with the tokens
 * still to be applied. Get and Set parse the whole path first, so a malformed path fails before
 * the tree is looked at. A token is normally used up at each level, but a key that meets a list is
 * handed on unchanged to the list's elements. Reading returns copies, while writing changes the
 * caller's tree in place.
 */
#include "sdk/jsonpath/jsonpath.h"

#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace sdk::jsonpath {
namespace {

using Json = nlohmann::json;

struct Key {
  std::string name;
};
struct Index {
  std::int64_t value;
};
struct SelectAll {};
using Token = std::variant<Key, Index, SelectAll>;
using Tokens = std::span<const Token>;

// A decimal integer with an optional sign that fits 64 bits.
bool parseInteger(std::string_view text, std::int64_t& value) {
  // The digits are checked first because from_chars would stop quietly at the first other
  // character. It accepts a leading minus but no plus, so a plus is skipped: "+7" gives 7, "-7"
  // gives -7, and "+-7" fails the digit check. A number beyond 64 bits returns false.
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// One segment between dots: an index, "*", or an optional name (not starting
// with a digit, no blanks, no "[") followed by an optional "[index]" or "[*]".
errors::Status parseSegment(std::string_view segment, std::vector<Token>& tokens) {
  std::int64_t index = 0;
  // Tried before names, so "list.0" and "list[0]" give the same tokens. A purely numeric object
  // key therefore cannot be addressed.
  if (parseInteger(segment, index)) {
    tokens.emplace_back(Index{index});
    return {};
  }
  // Adds no token: "items.*.n" is the same path as "items.n", whose key already spreads over a
  // list.
  if (segment == "*") return {};
  // Without a bracket, find returns npos and the name is the whole segment. "items[2]" splits into
  // "items" and "[2]", giving Key items and then Index 2. An empty segment gives no token, so
  // "a..b" equals "a.b".
  const std::size_t bracket = segment.find('[');
  const std::string_view name = segment.substr(0, bracket);
  for (const char c : name) {
    if (isSpace(c)) return errors::Fail(InvalidPathErr());
  }
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') return errors::Fail(InvalidPathErr());
  if (!name.empty()) tokens.emplace_back(Key{std::string(name)});
  if (bracket == std::string_view::npos) return {};
  const std::string_view part = segment.substr(bracket);
  // The shortest valid part is one character between brackets, so "[]" fails. A segment takes one
  // bracket pair: "a[0][1]" leaves "0][1" as the inner text and is rejected, while "a[0].[1]"
  // parses.
  if (part.size() < 3 || part.back() != ']') return errors::Fail(InvalidPathErr());
  const std::string_view inner = part.substr(1, part.size() - 2);
  if (inner.find('\n') != std::string_view::npos) return errors::Fail(InvalidPathErr());
  if (parseInteger(inner, index)) {
    tokens.emplace_back(Index{index});
  } else if (inner == "*") {
    tokens.emplace_back(SelectAll{});
  } else {
    return errors::Fail(InvalidPathErr());
  }
  return {};
}

errors::Result<std::vector<Token>> parsePath(std::string_view path) {
  std::vector<Token> tokens;
  if (path.empty()) return tokens;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    // For the last segment dot is npos, and the oversized count is clipped by substr to the end of
    // the path.
    NB_TRY(parseSegment(path.substr(start, dot - start), tokens));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return tokens;
}

// The element an index addresses, or nullptr; negative indexes address nothing.
template <class J>
J* elementAt(J& list, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<std::size_t>(index)];
}

// Returns a copy of the addressed value, or a list built from several. With no tokens left the
// current value is the answer, including null; a null with tokens still to apply is a type
// mismatch, not a missing path.
errors::Result<Json> evaluate(const Json& value, Tokens tokens) {
  if (tokens.empty()) {
    if (value.is_null() || value.is_string() || value.is_number() || value.is_boolean() || value.is_array() ||
        value.is_object()) {
      return value;
    }
    return errors::Fail(PathTypeNotMatchedErr());
  }
  if (value.is_null()) return errors::Fail(PathTypeNotMatchedErr());
  const Token& token = tokens.front();
  if (value.is_object()) {
    if (const auto* key = std::get_if<Key>(&token)) {
      const auto it = value.find(key->name);
      if (it == value.end()) return errors::Fail(PathNotFoundErr());
      return evaluate(*it, tokens.subspan(1));
    }
  } else if (value.is_array()) {
    if (std::holds_alternative<Key>(token)) {
      Json results = Json::array();
      for (const Json& element : value) {
        // The full token list is passed on, so the element itself resolves the key and nested
        // lists are entered too. For the key n, [{"n":1},{"n":null}] gives [1], but an element
        // without n ends the whole read with PathNotFoundErr.
        NB_TRY_ASSIGN(Json result, evaluate(element, tokens));
        if (!result.is_null()) results.push_back(std::move(result));
      }
      return results;
    }
    if (const auto* index = std::get_if<Index>(&token)) {
      const Json* element = elementAt(value, index->value);
      if (element == nullptr) return errors::Fail(PathNotFoundErr());
      return evaluate(*element, tokens.subspan(1));
    }
    return evaluate(value, tokens.subspan(1));  // select-all
  }
  return errors::Fail(PathTypeNotMatchedErr());
}

// Needs at least one token: Set rejects an empty list, and the recursion only happens while more
// than one is left.
errors::Status assign(Json& value, Tokens tokens, const Json& newValue) {
  const Token& token = tokens.front();
  // The last token does the writing. A last key adds the member when the object lacks it, whereas
  // a missing parent is PathNotFoundErr. A last key on a list is a type mismatch here, so writing
  // n in every element takes "items[*].n".
  if (tokens.size() == 1) {
    if (value.is_object()) {
      if (const auto* key = std::get_if<Key>(&token)) {
        value[key->name] = newValue;
        return {};
      }
    } else if (value.is_array()) {
      if (const auto* index = std::get_if<Index>(&token)) {
        Json* element = elementAt(value, index->value);
        if (element == nullptr) return errors::Fail(PathNotFoundErr());
        *element = newValue;
        return {};
      }
    }
    return errors::Fail(PathTypeNotMatchedErr());
  }
  if (value.is_object()) {
    if (const auto* key = std::get_if<Key>(&token)) {
      const auto it = value.find(key->name);
      if (it == value.end()) return errors::Fail(PathNotFoundErr());
      return assign(*it, tokens.subspan(1), newValue);
    }
  } else if (value.is_array()) {
    if (std::holds_alternative<Key>(token)) {
      // Stops at the first element that fails; elements before it keep their new value.
      for (Json& element : value) NB_TRY(assign(element, tokens, newValue));
      return {};
    }
    if (const auto* index = std::get_if<Index>(&token)) {
      Json* element = elementAt(value, index->value);
      if (element == nullptr) return errors::Fail(PathNotFoundErr());
      return assign(*element, tokens.subspan(1), newValue);
    }
    for (Json& element : value) NB_TRY(assign(element, tokens.subspan(1), newValue));  // select-all
    return {};
  }
  return errors::Fail(PathTypeNotMatchedErr());
}

}  // namespace

// A function-local static is built on the first call and shared afterwards, so each caller gets a
// reference to the same error object. The three functions below work alike.
const errors::Error& InvalidPathErr() {
  static const errors::Error error = errors::Error::New("invalid path");
  return error;
}
const errors::Error& PathTypeNotMatchedErr() {
  static const errors::Error error = errors::Error::New("path type not matched");
  return error;
}
const errors::Error& PathNotFoundErr() {
  static const errors::Error error = errors::Error::New("path not found");
  return error;
}
const errors::Error& UnExpctedTypeErr() {
  static const errors::Error error = errors::Error::New("unexpected type");
  return error;
}

errors::Result<Json> Get(const Json& root, std::string_view path) {
  NB_TRY_ASSIGN(const auto tokens, parsePath(path));
  return evaluate(root, tokens);
}

errors::Status Set(Json& root, std::string_view path, const Json& value) {
  NB_TRY_ASSIGN(const auto tokens, parsePath(path));
  // The root itself cannot be replaced: "", "." and "*" all parse to no tokens and end here.
  if (tokens.empty()) return errors::Fail(InvalidPathErr());
  return assign(root, tokens, value);
}

}  // namespace sdk::jsonpath
