/*
 * Encodes JSON as XML-RPC by appending to a string the caller owns, so nested values need no
 * strings of their own to be joined later. AppendXmlRpcValue picks the element by JSON type and
 * calls itself for list elements and struct members. Scalar texts and member names go through
 * AppendXmlRpcElement, which escapes the text but writes the element name as given.
 */
#include "xmlrpc_value.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

namespace emulator {
namespace {

// Text as element content: markup characters and control characters other than tab, line
// feed and carriage return as references, the text ending at a NUL as C text does.
bool NeedsReference(unsigned char c) {
  // The parameter is unsigned so that UTF-8 bytes above 127 don't look like negative values below
  // 32.
  return c == '&' || c == '<' || c == '>' || (c < 32 && c != '\t' && c != '\n' && c != '\r');
}

void AppendText(std::string& out, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  // Text with nothing to escape is appended in one piece; only other text is copied character by
  // character.
  if (std::ranges::none_of(text, NeedsReference)) {
    out += text;
    return;
  }
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c < 32 && c != '\t' && c != '\n' && c != '\r') {
      out += "&#";
      // Values below 32 fit two digits, so 27 becomes &#27; and 1 becomes &#01;.
      out += static_cast<char>('0' + c / 10);
      out += static_cast<char>('0' + c % 10);
      out += ';';
    } else {
      out += ch;
    }
  }
}

}  // namespace

void AppendXmlRpcElement(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  out += '>';
  AppendText(out, text);
  out += "</";
  out += name;
  out += '>';
}

void AppendXmlRpcValue(std::string& out, const json& v, std::string_view key) {
  switch (v.type()) {
    case json::value_t::boolean:
      out += v.get<bool>() ? "<value><boolean>1</boolean></value>" : "<value><boolean>0</boolean></value>";
      return;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
      const bool small = v.is_number_integer() && v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                         v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
      // The longest 64-bit number takes 20 characters. to_chars writes no terminating NUL, so the
      // text ends at written.ptr.
      char digits[24];
      // Unsigned values are printed as unsigned, which keeps the digits of those above the signed
      // 64-bit maximum.
      const auto written = v.is_number_unsigned() ? std::to_chars(digits, std::end(digits), v.get<std::uint64_t>())
                                                  : std::to_chars(digits, std::end(digits), v.get<std::int64_t>());
      out += "<value>";
      AppendXmlRpcElement(out, small ? "int" : "i8", std::string_view(digits, written.ptr));
      out += "</value>";
      return;
    }
    case json::value_t::number_float:
      out += "<value>";
      AppendXmlRpcElement(out, "double", fmt::format("{}", v.get<double>()));
      out += "</value>";
      return;
    case json::value_t::string:
      out += "<value>";
      // The match is case-sensitive and looks at the end of the name: "createDate" qualifies,
      // "dateCreated" doesn't.
      AppendXmlRpcElement(out, key.ends_with("Date") ? "dateTime.iso8601" : "string", v.get_ref<const std::string&>());
      out += "</value>";
      return;
    case json::value_t::array: {
      // True for a list without elements as well, so [] and [null, null] are written alike.
      const bool empty = std::ranges::all_of(v, [](const json& e) { return e.is_null(); });
      if (empty) {
        out += "<value><array><data/></array></value>";
        return;
      }
      out += "<value><array><data>";
      for (const auto& e : v) {
        // Elements inherit the list's key, so strings in a list named "...Date" are written as
        // dates too.
        if (!e.is_null()) AppendXmlRpcValue(out, e, key);
      }
      out += "</data></array></value>";
      return;
    }
    case json::value_t::object: {
      const auto& members = v.get_ref<const json::object_t&>();
      // The leading underscore keeps internal members such as _passwordHash and _passwordSalt out
      // of answers. The emptiness test and the loop share this rule, so a struct of hidden members
      // alone is written as empty.
      const auto shown = [](const auto& member) { return !member.second.is_null() && !member.first.starts_with("_"); };
      if (std::ranges::none_of(members, shown)) {
        out += "<value><struct/></value>";
        return;
      }
      out += "<value><struct>";
      for (const auto& member : members) {
        if (!shown(member)) continue;
        out += "<member>";
        AppendXmlRpcElement(out, "name", member.first);
        AppendXmlRpcValue(out, member.second, member.first);
        out += "</member>";
      }
      out += "</struct></value>";
      return;
    }
    default:
      out += "<value/>";  // null
      return;
  }
}

}  // namespace emulator
