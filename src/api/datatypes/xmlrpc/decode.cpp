/*
 * Decodes the scalar values of an XML-RPC document held by pugixml, and examines raw answer text
 * for its memory cost and for NUL references. TypeOf splits a value into a type name and the node
 * with its content; the DecodeValue overloads pass these on to DecodeText, which checks the type
 * first and the text after it. Failures come back as a Status, and the output may already have
 * been changed by then.
 */
#include "api/datatypes/xmlrpc/decode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "api/datatypes/float64.h"
#include "sdk/memory/memory.h"
#include "sdk/text/text.h"

namespace api::datatypes::xmlrpc {
namespace {

// The result is a view into the same characters, so it lives no longer than the text passed in.
std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

template <class Int>
Status parseInteger(std::string_view type, std::string_view content, Int& out, std::string_view target) {
  if (type != "int" && type != "i4" && type != "i8") return TypeMismatch(type, target);
  std::string_view text = trim(content);
  // std::from_chars accepts no plus sign, so it is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // std::from_chars succeeds on "12abc" and stops after the 12, so the end pointer has to be
  // compared as well. The output already holds 12 when that text is refused.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty() || HasLeadingZero(text)) {
    return sdk::errors::Fail(fmt::format("error: invalid {} value \"{}\"", target, text));
  }
  return {};
}

// The padding character also gives -1, so a caller has to handle it before asking for a digit.
int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Jumps from one '&' or '<' to the next: literal sections are skipped whole, and numeric
// references are evaluated.
std::optional<std::size_t> FindNulReference(std::string_view text) {
  // Most answers hold no character reference at all.
  if (text.find("&#") == std::string_view::npos) return std::nullopt;
  // Markup whose text the parser takes as it stands.
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kLiteral = {
      {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}}};
  const auto digit = [](char c, bool hex) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::size_t at = 0;
  while ((at = text.find_first_of("&<", at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    if (rest.front() == '<') {
      const auto* literal = std::find_if(kLiteral.begin(), kLiteral.end(),
                                         [&](const auto& markup) { return rest.starts_with(markup.first); });
      if (literal == kLiteral.end()) {
        // An ordinary tag is entered rather than skipped, so references in its attribute values
        // are found too.
        ++at;
        continue;
      }
      const std::size_t end = text.find(literal->second, at + literal->first.size());
      // A section that never closes takes in the rest of the text, so no reference can follow.
      if (end == std::string_view::npos) return std::nullopt;
      at = end + literal->second.size();
      continue;
    }
    // "&#" and decimal digits, or "&#x" and hexadecimal ones, then ";".
    const bool hex = rest.starts_with("&#x");
    std::size_t i = hex ? 3 : 2;
    // At least one digit is required; otherwise a reference without digits would count as 0.
    if (!rest.starts_with("&#") || i >= rest.size() || digit(rest[i], hex) < 0) {
      ++at;
      continue;
    }
    std::uint32_t value = 0;
    for (; i < rest.size() && digit(rest[i], hex) >= 0; ++i) {
      // Unsigned arithmetic wraps as the parser's does: decimal 4294967296 becomes 0 and is
      // reported.
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit(rest[i], hex));
    }
    if (i < rest.size() && rest[i] == ';' && value == 0) return at;
    // Goes on at the character that ended the digits, not after it, since it may itself be '&' or
    // '<'.
    at += i;
  }
  return std::nullopt;
}

sdk::errors::Error NulReference(std::size_t offset) {
  return sdk::errors::Error::New(fmt::format(
      "error: the XML-RPC answer is not well-formed: a reference to the character NUL, which no XML text may hold, "
      "at offset {}",
      offset));
}

// An element child decides the type even when text stands before it. For untyped text the value
// itself is returned as the node, so callers read the content with child_value in both cases. The
// type name points into the document, which must outlive the result.
Typed TypeOf(const pugi::xml_node& value) {
  for (pugi::xml_node child : value.children()) {
    if (child.type() == pugi::node_element) return Typed{child.name(), child};
  }
  if (value.first_child().type() == pugi::node_pcdata || value.first_child().type() == pugi::node_cdata) {
    return Typed{"string", value};
  }
  return Typed{"", value};
}

std::string ScalarText(const pugi::xml_node& value) { return TypeOf(value).node.child_value(); }

Status TypeMismatch(std::string_view from, std::string_view to) {
  return sdk::errors::Fail(
      fmt::format("error: type mismatch - can't unmarshal {} to {}", from.empty() ? "empty value" : from, to));
}

// Estimates in one pass without parsing. An element with one attribute and a text counts three
// nodes, 192 bytes where a pointer takes 8.
Status ChargeDocument(std::string_view text, pugi::xml_encoding encoding, MemoryBudget& budget) {
  // A node (or an attribute) of the parser takes up to eight words.
  constexpr std::size_t kNode = 8 * sizeof(void*);
  std::size_t nodes = 0;
  bool inMarkup = false, inText = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      inMarkup = true;
      inText = false;
      // A closing tag makes no node of its own.
      if (i + 1 == text.size() || text[i + 1] != '/') ++nodes;
    } else if (c == '>') {
      inMarkup = false;
    } else if (inMarkup) {
      // An equals sign inside an attribute value counts as well, which only raises the charge.
      if (c == '=') ++nodes;
    } else if (!inText && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      // Set until the next '<', so a run of text is counted once however many words it has.
      inText = true;
      ++nodes;
    }
  }
  const std::size_t converted = encoding == pugi::encoding_latin1 ? 2 * text.size() : 0;
  return budget.Take(nodes * kNode + converted);
}

Status DecodeValue(const pugi::xml_node& value, std::string& out, MemoryBudget&) {
  Typed typed = TypeOf(value);
  // A value without content reads as the empty string, whereas the other scalars refuse it as a
  // type mismatch.
  if (typed.type == "") {
    out.clear();
    return {};
  }
  if (typed.type != "string") return TypeMismatch(typed.type, "text");
  sdk::memory::Assign(out, typed.node.child_value());
  return {};
}

Status DecodeText(std::string_view type, std::string_view content, std::int64_t& out) {
  return parseInteger(type, content, out, "integer");
}

Status DecodeText(std::string_view type, std::string_view content, std::uint64_t& out) {
  return parseInteger(type, content, out, "unsigned integer");
}

Status DecodeText(std::string_view type, std::string_view content, bool& out) {
  if (type != "boolean") return TypeMismatch(type, "boolean");
  std::string_view text = trim(content);
  const std::optional<bool> parsed = sdk::text::ParseBool(text);
  if (!parsed) return sdk::errors::Fail(fmt::format("error: invalid boolean value \"{}\"", text));
  out = *parsed;
  return {};
}

Status DecodeText(std::string_view type, std::string_view content, double& out) {
  // A number may arrive as an integer element, so those types are accepted here; the integer
  // decoders do not accept a double in return.
  if (type != "double" && type != "int" && type != "i4" && type != "i8") return TypeMismatch(type, "number");
  NB_TRY_ASSIGN(out, ParseFloat64(trim(content)));
  return {};
}

Status DecodeText(std::string_view type, std::string_view content, Time& out) {
  if (type != "dateTime.iso8601") return TypeMismatch(type, "date-time");
  std::string_view text = trim(content);
  // 20060102T15:04:05 (read as UTC), then 2006-01-02T15:04:05Z and 2006-01-02T15:04:05-07:00.
  if (text.size() == 17 && text[8] == 'T') {
    // Rewrites the compact layout for ParseTime: "20060102T15:04:05" becomes
    // "2006-01-02T15:04:05Z".
    std::string extended = fmt::format("{}-{}-{}Z", text.substr(0, 4), text.substr(4, 2), text.substr(6));
    if (auto t = ParseTime(extended)) {
      out = *t;
      return {};
    }
  } else if (auto t = ParseTime(text)) {
    // ParseTime also takes fractional seconds, which are not among the layouts accepted here.
    if (text.find('.') == std::string_view::npos) {
      out = *t;
      return {};
    }
  }
  return sdk::errors::Fail(fmt::format("error: invalid date-time value \"{}\"", text));
}

Status DecodeText(std::string_view type, std::string_view content, std::vector<std::uint8_t>& out) {
  if (type != "base64") return TypeMismatch(type, "bytes");
  // Bytes are appended as they are decoded, so old content must go first. After a failure the
  // bytes decoded so far remain.
  out.clear();
  std::uint32_t bits = 0;
  int count = 0;
  bool padding = false;
  for (char c : content) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    int digit = base64Digit(c);
    // Nothing but whitespace or more padding may follow the first '='.
    if (digit < 0 || padding) return sdk::errors::Fail("error: invalid base64 value");
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    if (++count == 4) {
      // Four digits make 24 bits, written as three bytes from the top: "TWFu" gives 77, 97, 110.
      out.push_back(static_cast<std::uint8_t>(bits >> 16));
      out.push_back(static_cast<std::uint8_t>(bits >> 8));
      out.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // One digit left over carries six bits, too few for a byte.
  if (count == 1) return sdk::errors::Fail("error: invalid base64 value");
  // Two digits hold 12 bits, of which the low four are filler: "TQ" is 1232, and shifted by four
  // gives 77. Three digits hold 18 bits, with two of filler.
  if (count == 2) out.push_back(static_cast<std::uint8_t>(bits >> 4));
  if (count == 3) {
    out.push_back(static_cast<std::uint8_t>(bits >> 10));
    out.push_back(static_cast<std::uint8_t>(bits >> 2));
  }
  return {};
}

namespace {

// The type of the output picks the DecodeText overload.
template <class T>
Status decodeScalar(const pugi::xml_node& value, T& out) {
  const Typed typed = TypeOf(value);
  return DecodeText(typed.type, typed.node.child_value(), out);
}

}  // namespace

Status DecodeValue(const pugi::xml_node& value, std::int64_t& out, MemoryBudget&) { return decodeScalar(value, out); }
Status DecodeValue(const pugi::xml_node& value, std::uint64_t& out, MemoryBudget&) { return decodeScalar(value, out); }
Status DecodeValue(const pugi::xml_node& value, bool& out, MemoryBudget&) { return decodeScalar(value, out); }
Status DecodeValue(const pugi::xml_node& value, double& out, MemoryBudget&) { return decodeScalar(value, out); }

Status DecodeValue(const pugi::xml_node& value, Time& out, MemoryBudget& budget) {
  Typed typed = TypeOf(value);
  if (typed.type == "struct") {
    // The form this system writes: a struct whose member "Time" holds the date-time.
    for (pugi::xml_node member : typed.node.children("member")) {
      if (std::string_view(member.child_value("name")) == "Time")
        return DecodeValue(member.child("value"), out, budget);
    }
  }
  // A struct without a "Time" member also ends up here and fails as a type mismatch.
  return DecodeText(typed.type, typed.node.child_value(), out);
}

// Being no template, this overload wins over the one for lists, so bytes are read from base64 and
// not from an array.
Status DecodeValue(const pugi::xml_node& value, std::vector<std::uint8_t>& out, MemoryBudget&) {
  return decodeScalar(value, out);
}

}  // namespace api::datatypes::xmlrpc
