#include "api/datatypes/xmlrpc/plain.h"

#include <array>
#include <cstdint>

#include "sdk/bytes/bytes.h"

namespace api::datatypes::xmlrpc::plain {
namespace {

// Elements within a skipped value deeper than this are left to the document decoding.
constexpr int kSkipDepth = 32;

bool stop(char c) { return c == '<' || c == '&' || c == '\r' || c == '\0'; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Steps over blanks; false when the text ends first.
bool skipBlanks(Reader& r) {
  while (r.at != r.end && blank(*r.at)) ++r.at;
  if (r.at != r.end) return true;
  r.ended = true;
  return false;
}

// Steps over a text up to the next '<' whose content does not matter, only that
// the parser takes it: one without references or NULs.
bool skipText(Reader& r) {
  const char* at = r.at;
  while (true) {
    at += sdk::bytes::XmlTextPrefix(std::string_view(at, static_cast<std::size_t>(r.end - at)));
    if (at == r.end) {
      r.ended = true;
      return false;
    }
    if (*at == '<') break;
    if (*at == '&' || *at == '\0') return false;
    ++at;
  }
  r.at = at;
  return true;
}

constexpr bool nameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// The bytes that may follow the first of a name, looked up rather than compared in turn.
constexpr auto kNameBytes = [] {
  std::array<bool, 256> bytes{};
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    bytes[static_cast<std::size_t>(c)] =
        nameStart(byte) || (byte >= '0' && byte <= '9') || byte == '.' || byte == '-' || byte == ':';
  }
  return bytes;
}();
bool nameByte(char c) { return kNameBytes[static_cast<unsigned char>(c)]; }

// The start tags of the usual types of values, after their '<', the most frequent first.
constexpr std::array<std::string_view, 7> kTypeTags = {"string>", "struct>",           "int>",  "boolean>",
                                                       "double>", "dateTime.iso8601>", "array>"};

// After '<': an element's name, then '>' (open) or "/>".
bool startTag(Reader& r, std::string_view& name, bool& open) {
  const char* const begin = r.at;
  if (begin == r.end) {
    r.ended = true;
    return false;
  }
  if (!nameStart(*begin)) return false;
  const char* at = begin + 1;
  while (at != r.end && nameByte(*at)) ++at;
  name = std::string_view(begin, static_cast<std::size_t>(at - begin));
  r.at = at;
  if (Expect(r, ">")) {
    open = true;
    return true;
  }
  open = false;
  return Expect(r, "/>");
}

// An element's content after its start tag, up to and with its end tag.
bool skipContent(Reader& r, std::string_view name, int depth) {
  while (true) {
    if (!skipText(r)) return false;
    if (Expect(r, "</")) return Expect(r, name) && Expect(r, ">");
    if (r.ended || depth == 0 || !Expect(r, "<")) return false;
    std::string_view child;
    bool open = false;
    if (!startTag(r, child, open)) return false;
    if (open && !skipContent(r, child, depth - 1)) return false;
  }
}

}  // namespace

bool ExpectAfterBlanks(Reader& r, std::string_view markup) {
  if (markup.front() == '<' && r.at != r.end && blank(*r.at) && !skipBlanks(r)) return false;
  if (static_cast<std::size_t>(r.end - r.at) < markup.size()) {
    NoteEnd(r, markup);
    return false;
  }
  if (!sdk::bytes::Same(r.at, markup.data(), markup.size())) return false;
  r.at += markup.size();
  return true;
}

void NoteEnd(Reader& r, std::string_view markup) {
  if (markup.starts_with(std::string_view(r.at, static_cast<std::size_t>(r.end - r.at)))) r.ended = true;
}

bool LongText(Reader& r, std::string_view& text) {
  const char* at = r.at;
  // Up to a byte that may end the text; a blank or a sign that the text may hold goes on.
  while (true) {
    at += sdk::bytes::XmlTextPrefix(std::string_view(at, static_cast<std::size_t>(r.end - at)));
    if (at == r.end || stop(*at)) break;
    ++at;
  }
  if (at == r.end) {
    r.ended = true;
    return false;
  }
  // References and carriage returns are rewritten by the parser; a NUL ends its text.
  if (*at != '<') return false;
  // Blanks alone are no text to the parser.
  if (at != r.at && (*r.at == ' ' || *r.at == '\t' || *r.at == '\n')) return false;
  text = std::string_view(r.at, static_cast<std::size_t>(at - r.at));
  r.at = at;
  return true;
}

bool Open(Reader& r, Head& head) {
  head = Head{};
  // Most values open with their type element, most often one of the usual types.
  if (r.end - r.at > 8 && sdk::bytes::Same(r.at, "<value><", 8) && r.at[8] != '/') {
    r.at += 8;
    for (std::string_view tag : kTypeTags) {
      if (static_cast<std::size_t>(r.end - r.at) >= tag.size() && sdk::bytes::Same(r.at, tag.data(), tag.size())) {
        r.at += tag.size();
        head.type = tag.substr(0, tag.size() - 1);
        head.open = true;
        return true;
      }
    }
    return startTag(r, head.type, head.open);
  }
  if (!Expect(r, "<value")) return false;
  if (Expect(r, "/>")) {
    head.closed = true;
    return true;
  }
  if (!Expect(r, ">")) return false;
  // Blanks alone before a tag are no text to the parser: the value holds what follows them.
  if (r.at != r.end && blank(*r.at)) {
    const char* at = r.at;
    if (!skipBlanks(r)) return false;
    if (*r.at != '<') r.at = at;
  }
  if (!Text(r, head.text)) return false;
  if (Expect(r, "</value>")) {
    if (!head.text.empty()) head.type = "string";
    head.closed = true;
    return true;
  }
  // A type element, with no text before it.
  if (!head.text.empty() || !Expect(r, "<")) return false;
  return startTag(r, head.type, head.open);
}

bool Close(Reader& r, Head& head) {
  if (head.open) {
    if (!Expect(r, "</") || !Expect(r, head.type) || !Expect(r, ">")) return false;
    head.open = false;
  }
  if (!head.closed) {
    if (!Expect(r, "</value>")) return false;
    head.closed = true;
  }
  return true;
}

bool Skip(Reader& r) {
  if (!Expect(r, "<value")) return false;
  if (Expect(r, "/>")) return true;
  return Expect(r, ">") && skipContent(r, "value", kSkipDepth);
}

}  // namespace api::datatypes::xmlrpc::plain
