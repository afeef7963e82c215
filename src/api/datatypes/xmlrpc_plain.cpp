#include "api/datatypes/xmlrpc_plain.h"

#include <cstdint>
#include <cstring>

namespace api::datatypes::xmlrpc::plain {
namespace {

// Elements within a skipped value deeper than this are left to the document decoding.
constexpr int kSkipDepth = 32;

// Whether a word of text holds '<', '&', a carriage return or a NUL.
bool stops(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  const auto zero = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
  return (zero(word) | zero(word ^ (ones * '<')) | zero(word ^ (ones * '&')) | zero(word ^ (ones * '\r'))) != 0;
}

bool nameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool nameByte(char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':'; }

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
    std::string_view text;
    if (!Text(r, text)) return false;
    if (Expect(r, "</")) return Expect(r, name) && Expect(r, ">");
    if (r.ended || depth == 0 || !Expect(r, "<")) return false;
    std::string_view child;
    bool open = false;
    if (!startTag(r, child, open)) return false;
    if (open && !skipContent(r, child, depth - 1)) return false;
  }
}

}  // namespace

void NoteEnd(Reader& r, std::string_view markup) {
  if (markup.starts_with(std::string_view(r.at, static_cast<std::size_t>(r.end - r.at)))) r.ended = true;
}

bool Text(Reader& r, std::string_view& text) {
  const char* at = r.at;
  // Eight bytes at a time while none of them ends the text.
  while (r.end - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if (stops(word)) break;
    at += 8;
  }
  while (at != r.end && *at != '<') {
    // References and carriage returns are rewritten by the parser; a NUL ends its text.
    if (*at == '&' || *at == '\r' || *at == '\0') return false;
    ++at;
  }
  if (at == r.end) {
    r.ended = true;
    return false;
  }
  // Blanks alone are no text to the parser.
  if (at != r.at && (*r.at == ' ' || *r.at == '\t' || *r.at == '\n')) return false;
  text = std::string_view(r.at, static_cast<std::size_t>(at - r.at));
  r.at = at;
  return true;
}

bool Open(Reader& r, Head& head) {
  head = Head{};
  if (!Expect(r, "<value")) return false;
  if (Expect(r, "/>")) {
    head.closed = true;
    return true;
  }
  if (!Expect(r, ">") || !Text(r, head.text)) return false;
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
