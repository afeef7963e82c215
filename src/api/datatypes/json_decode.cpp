/*
 * Turns single JSON values into text, numbers, booleans and times, and holds the helpers that
 * split a long listing into windows. ListingStart finds where the elements begin, ListingCut picks
 * where a window ends, OpenWindow gives that slice brackets of its own so that it parses as an
 * array, and ListingEnd checks what follows the closing bracket. Charge reaches the innermost live
 * MemoryBudget through a per-thread pointer, so it needs no budget argument.
 */
#include "api/datatypes/json_decode.h"

#include <algorithm>
#include <cstring>

#include "api/datatypes/float64.h"
#include "sdk/simdjson_loader/simdjson_loader.h"

namespace api::datatypes::json {
namespace {

std::string_view trimTrailing(std::string_view token) {
  while (!token.empty() &&
         (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r')) {
    token.remove_suffix(1);
  }
  return token;
}

// The text of a string value. Strings without escapes are read straight from
// the input (already checked as UTF-8); others are unescaped by simdjson. The
// raw token of a string runs from its opening quotation mark to the next
// token, so without a backslash it is the text, its closing mark and blanks.
sdk::errors::Result<std::string_view> stringOf(od::value& v) {
  std::string_view token = trimTrailing(v.raw_json_token());
  // The size check keeps a lone quotation mark from counting as both the opening and the closing
  // one.
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
    std::string_view text = token.substr(1, token.size() - 2);
    if (std::memchr(text.data(), '\\', text.size()) == nullptr) return text;
  }
  std::string_view text;
  if (auto e = v.get_string().get(text)) return sdk::errors::Fail(std::string(sdk::simdjson_loader::ErrorMessage(e)));
  return text;
}

}  // namespace

Status Fail(simdjson::error_code code) {
  return sdk::errors::Fail(std::string(sdk::simdjson_loader::ErrorMessage(code)));
}

sdk::errors::Result<double> ParseFloat64Token(std::string_view token) { return ParseFloat64(trimTrailing(token)); }

Status DecodeValue(od::value& v, std::string& out) {
  NB_TRY_ASSIGN(std::string_view text, stringOf(v));
  // The view may point into the input or the parser's own buffer, so the text is copied before
  // either is reused.
  out.assign(text);
  return {};
}

Status DecodeValue(od::value& v, std::int64_t& out) {
  if (auto e = v.get_int64().get(out)) return Fail(e);
  return {};
}

Status DecodeValue(od::value& v, std::uint64_t& out) {
  if (auto e = v.get_uint64().get(out)) return Fail(e);
  return {};
}

Status DecodeValue(od::value& v, bool& out) {
  if (auto e = v.get_bool().get(out)) return Fail(e);
  return {};
}

Status DecodeValue(od::value& v, double& out) {
  NB_TRY_ASSIGN(out, ParseFloat64Token(v.raw_json_token()));
  return {};
}

Status DecodeValue(od::value& v, Time& out) {
  NB_TRY_ASSIGN(std::string_view text, stringOf(v));
  NB_TRY_ASSIGN(out, ParseTime(text));
  return {};
}

namespace detail {
namespace {

thread_local MemoryBudget* currentBudget = nullptr;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Just past the quotation mark that closes the string holding text[from], or
// the end of the text.
std::size_t pastClosingQuote(std::string_view text, std::size_t from) {
  for (std::size_t q = text.find('"', from); q != std::string_view::npos; q = text.find('"', q + 1)) {
    std::size_t backslashes = 0;
    while (backslashes < q && text[q - 1 - backslashes] == '\\') ++backslashes;
    // An even run of backslashes escapes only itself: after one backslash the mark belongs to the
    // text, after two it closes the string.
    if (backslashes % 2 == 0) return q + 1;
  }
  return text.size();
}

}  // namespace

// Budgets nest like a stack on their thread: each remembers the one it displaces, and must be
// destroyed in reverse order for the pointer to be restored properly.
MemoryBudget::MemoryBudget(std::size_t textSize)
    : total_(kMemoryAllowance + kMemoryPerTextByte * textSize), left_(total_), outer_(currentBudget) {
  currentBudget = this;
}

MemoryBudget::~MemoryBudget() { currentBudget = outer_; }

Status MemoryBudget::Take(std::size_t bytes) {
  // Comparing before subtracting keeps the unsigned remainder from wrapping; a refused request
  // leaves the budget as it was.
  if (bytes > left_) {
    return sdk::errors::Fail(
        fmt::format("the answer would take more than {} MiB of memory once decoded: it holds more records than its "
                    "size can carry",
                    total_ >> 20));
  }
  left_ -= bytes;
  return {};
}

Status Charge(std::size_t bytes) { return currentBudget != nullptr ? currentBudget->Take(bytes) : Status{}; }

std::size_t ListingStart(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  // 0 can mean "no array" because a real start is at least 1.
  return i < text.size() && text[i] == '[' ? i + 1 : 0;
}

// pos must lie at the listing's top level, outside any string. In "[1,[2,3],4]" with pos 1 and
// from 4, the comma at 2 is too early and the one at 5 is nested, so the cut is 8.
std::size_t ListingCut(std::string_view text, std::size_t pos, std::size_t from) {
  std::size_t depth = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    switch (text[i]) {
      case '"':
        // Stops on the closing mark, as the loop's own increment steps past it; an unclosed string
        // ends the walk at the end of the text.
        i = pastClosingQuote(text, i + 1) - 1;
        break;
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        // Tested before the decrement, so depth can't wrap below zero; the listing's end counts
        // even before from.
        if (depth == 0) return i;
        --depth;
        break;
      case ',':
        if (depth == 0 && i >= from) return i;
        break;
      default:
        break;
    }
  }
  return text.size();
}

simdjson::error_code OpenWindow(od::parser& parser, std::string_view elements, std::string& scratch,
                                od::document& doc) {
  // Wrapped in brackets, blank elements would parse as a valid empty array and hide a stray comma.
  if (std::all_of(elements.begin(), elements.end(), isSpace)) return simdjson::TAPE_ERROR;
  scratch.clear();
  scratch.reserve(elements.size() + 2 + simdjson::SIMDJSON_PADDING);
  scratch += '[';
  scratch.append(elements);
  scratch += ']';
  PadForDecoding(scratch);
  // The document reads from scratch, which must stay alive and unchanged while doc is in use.
  return parser.iterate(simdjson::padded_string_view(scratch.data(), scratch.size(), scratch.capacity())).get(doc);
}

Status ListingEnd(std::string_view text, std::size_t close) {
  if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(close) + 1, text.end(), isSpace)) {
    return sdk::errors::Fail("invalid JSON: content after the top-level value");
  }
  return {};
}

}  // namespace detail

void PadForDecoding(std::string& buffer) {
  if (buffer.capacity() < buffer.size() + simdjson::SIMDJSON_PADDING) {
    buffer.reserve(buffer.size() + simdjson::SIMDJSON_PADDING);
  }
  // The padding must be readable memory; zero it so that nothing stale is seen.
  std::size_t size = buffer.size();
  buffer.resize(size + simdjson::SIMDJSON_PADDING, '\0');
  // Shrinking keeps the capacity, so the zeroed bytes stay just past the text.
  buffer.resize(size);
}

}  // namespace api::datatypes::json
