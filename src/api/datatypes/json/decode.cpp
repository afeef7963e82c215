/*
 * Decodes single JSON values into texts, numbers, booleans and times through simdjson's on-demand
 * interface, and builds the errors for values that do not fit. An error carries a Problem that
 * first points at the offending token. InMember adds the member path as the failure travels
 * outward, Located turns the pointer into a byte offset while the buffer still exists, and
 * Describe words the error again with an excerpt of the text. Each of these steps makes a new
 * error from a changed copy of the Problem.
 */
#include "api/datatypes/json/decode.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "api/datatypes/float64.h"
#include "sdk/format/utf8.h"
#include "sdk/memory/memory.h"
#include "sdk/text/text.h"

namespace api::datatypes::json {
namespace {

std::string_view trimTrailing(std::string_view token) {
  while (!token.empty() &&
         (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r')) {
    token.remove_suffix(1);
  }
  return token;
}

using detail::IsBlank;

// What the decoder found wrong with the text itself, in words.
std::string codeWords(simdjson::error_code code) {
  switch (code) {
    case simdjson::INCORRECT_TYPE:
      return "a value of another kind";
    case simdjson::UNCLOSED_STRING:
      return "a text that is not closed: the JSON is broken or cut short";
    case simdjson::TAPE_ERROR:
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
      return "the JSON is broken or cut short";
    case simdjson::UTF8_ERROR:
      return "the text is not valid UTF-8";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
    case simdjson::NUMBER_ERROR:
      return "a value that is not valid JSON";
    case simdjson::NUMBER_OUT_OF_RANGE:
      return "a number out of range";
    case simdjson::EMPTY:
      return "the text is empty";
    case simdjson::DEPTH_ERROR:
      return "the JSON is nested too deeply";
    case simdjson::CAPACITY:
      return "the text is too large to decode";
    default:
      return "the text is not valid JSON";
  }
}

// The words for a problem in text, which starts at byte textOffset of the whole text.
std::string wording(const Problem& problem, std::string_view text, std::size_t textOffset) {
  std::string words = problem.expected.empty() ? codeWords(problem.code) : "expected " + problem.expected;
  if (!problem.member.empty()) words += fmt::format(" for the member {} of {}", problem.member, problem.record);
  // The offset counts from the start of the whole text, the excerpt from the start of this part:
  // offset 1050 in a part that starts at 1000 is quoted from its byte 50.
  if (problem.offset)
    words += fmt::format(" at byte {}, found {}", *problem.offset, Excerpt(text, *problem.offset - textOffset));
  return words;
}

// No text is at hand here, so a Problem with an offset is worded as found at the end of the text
// until Describe words it again. The words are built before the Problem is moved away.
Status failWith(Problem problem) {
  std::string text = wording(problem, {}, 0);
  return sdk::errors::Fail(sdk::errors::Error::WithDetail(std::move(text), std::move(problem)));
}

// The text of a string value. Strings without escapes are read straight from
// the input (already checked as UTF-8, and free of control characters, which
// the parser refuses unescaped); others are unescaped by simdjson. The raw
// token of a string runs from its opening quotation mark to the next token, so
// without a backslash it is the text, its closing mark and blanks.
struct StringValue {
  // A view into the input or into the parser's own string storage, not a copy; callers copy or
  // parse it before decoding goes on.
  std::string_view text;
  bool unescaped = false;  // escapes were read: it may hold a NUL ("\u0000")
};
sdk::errors::Result<StringValue> stringOf(od::value& v) {
  std::string_view token = trimTrailing(v.raw_json_token());
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
    std::string_view text = token.substr(1, token.size() - 2);
    if (std::memchr(text.data(), '\\', text.size()) == nullptr) return StringValue{.text = text};
  }
  std::string_view text;
  // Values that are not strings arrive here as well, and get_string refuses them with the error
  // that is reported.
  if (auto e = v.get_string().get(text)) return sdk::errors::Fail(Fail(e, v, "a text").error());
  return StringValue{.text = text, .unescaped = true};
}

}  // namespace

// Leaves the position empty; decodeDocument then fills in where the parser stood.
Status Fail(simdjson::error_code code) { return failWith(Problem{.code = code}); }

Status Fail(simdjson::error_code code, const char* at, std::string_view expected) {
  return failWith(Problem{.code = code, .expected = std::string(expected), .at = at});
}

Status Fail(simdjson::error_code code, od::value& v, std::string_view expected) {
  return Fail(code, v.raw_json_token().data(), expected);
}

Status TrailingContent(const char* at) {
  return failWith(Problem{.code = simdjson::TRAILING_CONTENT, .expected = "the end of the text", .at = at});
}

const char* FirstToken(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.data() + i;
}

// Called from the innermost member outward, it puts each name in front: "id" inside "b" inside "a"
// grows from "id" to "b.id" to "a.b.id". The record named is the outermost one so far. Successes
// and errors without a Problem pass through unchanged.
Status InMember(const Status& status, std::string_view member, std::string_view record) {
  const auto* problem = status ? nullptr : status.error().As<Problem>();
  if (problem == nullptr) return status;
  Problem inner = *problem;
  inner.member = inner.member.empty() ? std::string(member) : std::string(member) + "." + inner.member;
  inner.record = record;
  return failWith(std::move(inner));
}

Status Located(const Status& status, const char* base, std::size_t size, std::size_t baseOffset) {
  const auto* problem = status ? nullptr : status.error().As<Problem>();
  if (problem == nullptr || problem->offset || problem->at == nullptr) return status;
  // A pointer outside this buffer cannot be measured against it. One just past the last byte is
  // accepted, so that a failure at the end of the text gets a position too.
  if (problem->at < base || problem->at > base + size) return status;
  Problem located = *problem;
  // With baseOffset 1000 and a token 20 bytes into the buffer, the offset is 1020. Clearing the
  // pointer keeps it from outliving the buffer, and a set offset makes later calls leave the error
  // alone.
  located.offset = baseOffset + static_cast<std::size_t>(problem->at - base);
  located.at = nullptr;
  return failWith(std::move(located));
}

sdk::errors::Error Describe(const sdk::errors::Error& error, std::string_view text, std::size_t textOffset) {
  const auto* problem = error.As<Problem>();
  if (problem == nullptr) return error;
  // The error keeps its words when its position lies outside this text, since the excerpt would
  // quote the wrong place. Testing for the smaller offset first keeps the unsigned subtraction
  // from wrapping.
  if (problem->offset && (*problem->offset < textOffset || *problem->offset - textOffset > text.size())) return error;
  return sdk::errors::Error::WithDetail(wording(*problem, text, textOffset), *problem);
}

std::string Excerpt(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return "the end of the text";
  constexpr std::size_t kShown = 24;
  std::string shown = "'";
  std::size_t i = offset;
  // The limit counts bytes of the input, not of the escaped output. A character that starts within
  // the 24 bytes is shown whole, even if it ends beyond them.
  while (i < text.size() && i - offset < kShown) {
    const char c = text[i];
    const sdk::format::Rune rune = sdk::format::DecodeRune(text, i);
    // Length 0 marks a byte that is not valid UTF-8; it is shown as hexadecimal and the loop steps
    // over that one byte.
    const std::size_t length = rune.valid ? rune.length : 0;
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\'' || c == '\\') {
      shown += '\\';
      shown += c;
    } else if (length == 0 || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      shown += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
    } else if (length > 1 && static_cast<unsigned char>(c) == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // C1 control characters (U+0080 to U+009F) act on terminals too.
      shown += fmt::format("\\u{:04X}", static_cast<unsigned char>(text[i + 1]));
    } else {
      shown.append(text.substr(i, length));
    }
    i += length == 0 ? 1 : length;
  }
  shown += '\'';
  if (i < text.size()) shown += "...";
  return shown;
}

bool LooksLikeHtml(std::string_view text) {
  std::size_t i = 0;
  if (text.starts_with("\xEF\xBB\xBF")) i = 3;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // The text must open with '<', so JSON that merely mentions "<html" inside a string does not
  // match.
  if (i >= text.size() || text[i] != '<') return false;
  const std::string head = sdk::text::ToLower(text.substr(i, 1024));
  return head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos ||
         head.find("<body") != std::string::npos || head.find("<head") != std::string::npos;
}

Status DecodeValue(od::value& v, std::string& out, MemoryBudget&) {
  NB_TRY_ASSIGN(const StringValue string, stringOf(v));
  // A NUL ("\u0000") would cut the text wherever it is passed on as a C string (and
  // XML-RPC cannot carry one at all), so a text that holds one is refused.
  if (string.unescaped && std::memchr(string.text.data(), '\0', string.text.size()) != nullptr) {
    return Fail(simdjson::INCORRECT_TYPE, v, "a text without NUL characters");
  }
  sdk::memory::Assign(out, string.text);
  return {};
}

Status DecodeValue(od::value& v, std::int64_t& out, MemoryBudget&) {
  if (auto e = v.get_int64().get(out)) return Fail(e, v, "a whole number");
  return {};
}

Status DecodeValue(od::value& v, std::uint64_t& out, MemoryBudget&) {
  if (auto e = v.get_uint64().get(out)) return Fail(e, v, "a whole number, 0 or more");
  return {};
}

Status DecodeValue(od::value& v, bool& out, MemoryBudget&) {
  if (auto e = v.get_bool().get(out)) return Fail(e, v, "true or false");
  return {};
}

Status DecodeValue(od::value& v, double& out, MemoryBudget&) {
  // Reads the raw token instead of asking simdjson for a double, because a number between
  // quotation marks is accepted too.
  auto number = ParseFloat64(trimTrailing(v.raw_json_token()));
  if (!number) return Fail(simdjson::INCORRECT_TYPE, v, "a number");
  out = *number;
  return {};
}

Status DecodeValue(od::value& v, Time& out, MemoryBudget&) {
  NB_TRY_ASSIGN(const StringValue string, stringOf(v));
  auto time = ParseTime(string.text);
  if (!time) return Fail(simdjson::INCORRECT_TYPE, v, "a date and time such as \"2024-01-31T08:00:00Z\"");
  out = *time;
  return {};
}

void PadForDecoding(std::string& buffer) {
  // The padding must be readable memory; zero it so that nothing stale is seen.
  const std::size_t size = buffer.size();
  buffer.resize(size + kPadding, '\0');
  // Shrinking back keeps the capacity, which decodeDocument hands to simdjson as the room it may
  // read. Replacing or reallocating the buffer afterwards can lose the padding.
  buffer.resize(size);
}

}  // namespace api::datatypes::json
