// JSON decoding of API answers straight into the records with simdjson's
// On-Demand API: no document tree is built, members the record does not know
// are skipped, null leaves a field absent. Recursion follows the record types
// only, so a hostile nesting depth costs nothing but the parser's own limit.
#pragma once

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/datatypes/memory_budget.h"
#include "api/datatypes/record.h"
#include "api/datatypes/time.h"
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

// A Float64 member from its raw JSON token.
sdk::errors::Result<double> ParseFloat64Token(std::string_view token);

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

namespace detail {

// A member name as 8-byte words (zero past its end) with the masks of its
// bytes, so that a key is compared in place with a few word loads.
struct Name {
  static constexpr std::size_t kWords = 4;
  std::array<std::uint64_t, kWords> words{};
  std::array<std::uint64_t, kWords> masks{};
  std::size_t size = 0;

  static constexpr Name Of(std::string_view name) {
    Name n;
    n.size = name.size();
    for (std::size_t w = 0; w < kWords; ++w) {
      std::array<char, 8> bytes{};
      std::array<unsigned char, 8> mask{};
      for (std::size_t b = 0; b < 8 && 8 * w + b < name.size(); ++b) {
        bytes[b] = name[8 * w + b];
        mask[b] = 0xFF;
      }
      n.words[w] = std::bit_cast<std::uint64_t>(bytes);
      n.masks[w] = std::bit_cast<std::uint64_t>(mask);
    }
    return n;
  }

  // The raw key is followed by its closing quotation mark and the padded
  // input, so the words of a name (up to 32 bytes) may be read from it.
  bool Matches(const char* key) const {
    if (key[size] != '"') return false;
    for (std::size_t w = 0; w < kWords; ++w) {
      if (8 * w >= size) return true;
      std::uint64_t word;
      std::memcpy(&word, key + 8 * w, sizeof word);
      if ((word & masks[w]) != words[w]) return false;
    }
    return true;
  }
};

template <class R>
struct Member {
  std::string_view name;
  Name key;
  Status (*decode)(R&, od::value&, MemoryBudget&);
};

template <Record R, std::size_t I>
Status decodeMember(R& record, od::value& v, MemoryBudget& budget) {
  constexpr auto field = std::get<I>(AllFields<R>());
  return DecodeValue(v, record.*(field.member), budget);
}

template <Record R, std::size_t... I>
constexpr auto memberTable(std::index_sequence<I...>) {
  [[maybe_unused]] constexpr auto fields = AllFields<R>();
  return std::array<Member<R>, sizeof...(I)>{
      Member<R>{std::get<I>(fields).name, Name::Of(std::get<I>(fields).name), &decodeMember<R, I>}...};
}

template <Record R>
inline constexpr auto kMembers =
    memberTable<R>(std::make_index_sequence<std::tuple_size_v<decltype(AllFields<R>())>>{});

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
          if (m.name.empty() || m.name.size() > 8 * detail::Name::kWords) return false;
        }
        return true;
      }(),
      "member names are compared a word at a time within the decoder's padding");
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
      if (!members[i].key.Matches(key)) {
        const auto first = static_cast<unsigned char>(key[0]);
        i = members.size();
        for (std::size_t k = byFirst.start[first]; k < byFirst.start[first + 1]; ++k) {
          if (members[byFirst.order[k]].key.Matches(key)) {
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

namespace detail {

// A long listing is decoded a window of its text at a time, so that the
// decoder's index of the text (4 bytes a token, about as large as the text)
// covers one window rather than the whole answer.
inline constexpr std::size_t kListingWindow = std::size_t{256} << 10;

// The room a text read in place needs beyond its end: the decoder's padding,
// and the byte a window cut at the very end closes with.
inline constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING + 1;

template <class T>
inline constexpr bool kIsListing = false;
template <Record R>
inline constexpr bool kIsListing<std::vector<R>> = true;

// A JSON blank: space, tab, line feed or carriage return.
bool IsBlank(char c);

// Where the elements of a listing begin: just past its opening bracket, or 0
// when the text is no array.
std::size_t ListingStart(std::string_view text);

// How far the walk for a window's cut has gone, and what it knows there, so
// that it goes on where it stopped when more of the text arrives.
struct CutWalk {
  std::size_t at = 0;  // the next byte to look at
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;  // the byte at `at` is escaped by a backslash before it
};

// From walk.at (which starts at the top level of the listing, outside any
// string) to the first comma of the listing's own at or after `from`, or to
// the bracket that closes the listing. The end of the text when neither
// comes; the walk then stands there, to go on with the text that follows.
std::size_t ListingCut(std::string_view text, CutWalk& walk, std::size_t from);
// The same, read with the vectors every processor of this kind has, whatever
// this one has, so that both builds of the walk are held to the same cuts.
std::size_t PortableListingCut(std::string_view text, CutWalk& walk, std::size_t from);

// The elements text[pos, cut) (pos > 0) read as an array of their own, in
// place: the byte before the elements and the one at the cut (the listing's
// bracket, a blank or a comma; a byte added when the cut is the end of the
// text) stand in for the array's brackets while the window lives. The text
// must have kPadding bytes of room beyond its end.
class Window {
 public:
  Window(std::string& text, std::size_t pos, std::size_t cut);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Blank elements fail, as "[1,,2]" or "[1,]" do.
  simdjson::error_code Open(od::parser& parser, od::document& doc);
  // "[" + elements + "]"
  std::string_view Text() const { return text_; }

 private:
  std::string& in_;
  std::size_t pos_, cut_;
  char before_ = 0, atCut_ = 0;
  bool added_ = false;  // the cut is the end of the text: its bracket was added
  std::string_view text_;
};

// Succeeds when nothing but blanks follows the listing's closing bracket at `close`.
Status ListingEnd(std::string_view text, std::size_t close);

// Where the decoding of a listing stands in the text at hand.
struct ListingCursor {
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t pos = 0;   // the next element starts here (or the blanks before it)
  bool begun = false;    // the blanks before the first element are behind
  bool closing = false;  // pos is at the bracket that closes the listing
  CutWalk walk;          // the walk for the cut of the window from pos
  std::size_t cut = kNone;
  std::size_t examined = 0;  // the bytes walked for cuts and handed to the decoder so far

  // The text before `length` is dropped: positions move back by it.
  void Dropped(std::size_t length) {
    pos -= length;
    walk.at -= length;
    if (cut != kNone) cut -= length;
  }
};

// Whether more of the text may still arrive.
enum class More { MayFollow, None };

// Where the elements of a listing go: into a list, or one at a time to a taker.
template <Record R>
struct IntoList {
  std::vector<R>& out;
  R& Next() { return out.emplace_back(); }
  Status Took(R&) { return {}; }
};
template <Record R>
struct OneByOne {
  const std::function<Status(R&)>& take;
  R element{};
  R& Next() { return element; }  // decoding an element replaces all it holds
  Status Took(R& taken) { return take(taken); }
};

// Decodes the elements of a window and hands each to the sink; failures are
// located in the whole text, where the window's text starts at `offset`.
template <Record R, class Sink>
Status decodeWindow(od::parser& parser, Window& window, std::size_t offset, Sink& sink, MemoryBudget& budget) {
  od::document doc;
  if (auto e = window.Open(parser, doc)) return Fail(e);
  const auto inWindow = [&](const Status& status) {
    return Located(status, window.Text().data(), window.Text().size(), offset);
  };
  od::array array;
  if (auto e = doc.get_array().get(array)) return Fail(e);
  for (auto element : array) {
    od::value item;
    if (auto e = std::move(element).get(item)) return Fail(e);
    NB_TRY(budget.Take(sizeof(R)));
    R& target = sink.Next();
    bool isNull = false;
    if (auto e = item.is_null().get(isNull)) return Fail(e);
    if (isNull) {
      target = R{};
    } else {
      NB_TRY(inWindow(DecodeValue(item, target, budget)));
    }
    NB_TRY(sink.Took(target));
  }
  if (auto rest = doc.current_location(); !rest.error()) return inWindow(TrailingContent(rest.value_unsafe()));
  return {};
}

// A window runs from the start of an element to the first comma of the
// listing's own past `window` bytes, so that it holds whole elements only.
// The windows, joined again by their commas, are the listing: the text
// decodes exactly when every window does, whatever the cuts. Decodes every
// window of text (which starts at byte `offset` of the whole text) that is
// complete; with More::MayFollow it stops before one that is not, to go on
// when more text has arrived: the walk for its cut goes on where it stopped,
// so every byte is walked once, and an element is decoded once, when whole.
// A window is decoded once the text a failure in it would quote has arrived
// too. Failures are located in the whole text.
template <Record R, class Sink>
Status decodeWindows(od::parser& parser, std::string& text, std::size_t offset, ListingCursor& at, Sink& sink,
                     More more, MemoryBudget& budget, std::size_t window = kListingWindow) {
  const auto located = [&](const Status& status) { return Located(status, text.data(), text.size(), offset); };
  while (true) {
    if (!at.begun) {
      while (at.pos < text.size() && IsBlank(text[at.pos])) ++at.pos;
      if (at.pos == text.size() && more == More::MayFollow) return {};
      at.begun = true;
      at.closing = at.pos < text.size() && text[at.pos] == ']';
      at.walk = CutWalk{.at = at.pos};
    }
    if (at.closing) return more == More::MayFollow ? Status{} : located(ListingEnd(text, at.pos));
    if (at.cut == ListingCursor::kNone) {
      const std::size_t walked = at.walk.at;
      const std::size_t cut = ListingCut(text, at.walk, at.pos + window);
      at.examined += cut - walked;
      if (cut == text.size() && more == More::MayFollow) return {};
      at.cut = cut;
    }
    const std::size_t cut = at.cut;
    if (more == More::MayFollow && text.size() < cut + kExcerptReach) return {};
    at.examined += cut - at.pos;
    {
      Window elements(text, at.pos, cut);
      NB_TRY(decodeWindow<R>(parser, elements, offset + at.pos - 1, sink, budget));
    }
    if (cut == text.size()) return Fail(simdjson::INCOMPLETE_ARRAY_OR_OBJECT);
    at.pos = cut;
    at.cut = ListingCursor::kNone;
    at.closing = text[cut] == ']';
    if (at.closing) continue;
    if (text[cut] != ',') {
      return located(Fail(simdjson::TAPE_ERROR, text.data() + cut, "a comma or the end of the list"));
    }
    at.pos = cut + 1;
    at.walk = CutWalk{.at = at.pos};
  }
}

// Decodes a whole listing, whose elements begin at `begin`, a window at a time.
template <Record R>
Status decodeListing(od::parser& parser, std::string& text, std::size_t begin, std::vector<R>& out,
                     MemoryBudget& budget, std::size_t window = kListingWindow) {
  out.clear();
  ListingCursor at{.pos = begin};
  IntoList<R> sink{out};
  return decodeWindows<R>(parser, text, 0, at, sink, More::None, budget, window);
}

template <class T>
Status decodeDocument(od::parser& parser, std::string& buffer, T& out, MemoryBudget& budget) {
  if constexpr (kIsListing<T>) {
    std::size_t begin = ListingStart(buffer);
    if (buffer.size() > kListingWindow && begin != 0) {
      return decodeListing(parser, buffer, begin, out, budget);
    }
  }
  od::document doc;
  if (auto e = parser.iterate(simdjson::padded_string_view(buffer.data(), buffer.size(), buffer.capacity())).get(doc)) {
    return Fail(e);
  }
  // A failure without a token of its own happened where the decoder stood.
  const auto where = [&](Status status) {
    if (!status) {
      const auto* problem = status.error().template As<Problem>();
      if (problem != nullptr && problem->at == nullptr) {
        Problem located = *problem;
        if (auto at = doc.current_location(); !at.error()) located.at = at.value_unsafe();
        status = sdk::errors::Fail(sdk::errors::Error::WithDetail(status.error().Text(), std::move(located)));
      }
    }
    return Located(status, buffer.data(), buffer.size(), 0);
  };
  if constexpr (Record<T> || IsVector<T>::value) {
    od::value value;
    if (auto e = doc.get_value().get(value)) {
      // A lone number, text or literal where an object or a list belongs.
      if (e != simdjson::SCALAR_DOCUMENT_AS_VALUE) return where(Fail(e));
      std::string expected = "a list";
      if constexpr (Record<T>) expected = "an object (" + std::string(T::kName) + ")";
      return where(Fail(simdjson::INCORRECT_TYPE, FirstToken(buffer), expected));
    }
    NB_TRY(where(DecodeValue(value, out, budget)));
    // Whatever follows the value makes the text invalid JSON.
    if (auto rest = doc.current_location(); !rest.error()) return where(TrailingContent(rest.value_unsafe()));
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (auto e = doc.get_int64().get(out)) return where(Fail(e, FirstToken(buffer), "a whole number"));
  } else {
    static_assert(Record<T>, "no JSON decoding for this result type");
  }
  return {};
}

}  // namespace detail

// Decodes a whole JSON text. The buffer must have room for the decoder's
// padding beyond its size (see PadForDecoding). A failure is worded for the
// user (Describe).
template <class T>
Status Decode(od::parser& parser, std::string& buffer, T& out) {
  MemoryBudget budget(buffer.size());
  auto status = detail::decodeDocument(parser, buffer, out, budget);
  if (!status) return sdk::errors::Fail(Describe(status.error(), buffer));
  return {};
}

// Ensures the padding that the decoder reads beyond the text.
void PadForDecoding(std::string& buffer);

// Decodes a text with a parser of its own (tests, files, small answers).
template <class T>
Status Unmarshal(std::string_view text, T& out) {
  std::string buffer(text);
  PadForDecoding(buffer);
  od::parser parser;
  return Decode(parser, buffer, out);
}

}  // namespace api::datatypes::json
