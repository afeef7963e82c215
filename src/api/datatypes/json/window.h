// The window machinery of long JSON listings: a listing is decoded a window
// of its text at a time, each window read in place by the decoder as an
// array of its own, so that the decoder's index covers one window rather than
// the whole text. Used by the whole-text decoding of a long listing (Decode)
// and by the listing decoded while it arrives (ListingDecoder).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "api/datatypes/json/value.h"

namespace api::datatypes::json {

namespace detail {

// A long listing is decoded a window of its text at a time, so that the
// decoder's index of the text (4 bytes a token, about as large as the text)
// covers one window rather than the whole answer.
inline constexpr std::size_t kListingWindow = std::size_t{256} << 10;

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
  bool paused = false;       // the decoding stopped after a long window, to go on once its text is let go

  // The text before `length` is dropped: positions move back by it.
  void Dropped(std::size_t length) {
    pos -= length;
    walk.at -= length;
    if (cut != kNone) cut -= length;
  }
};

// Whether more of the text may still arrive.
enum class More { MayFollow, None };

// Where the elements of a listing go: into a list, or one at a time to a
// taker (a Handover).
template <Record R>
struct IntoList {
  std::vector<R>& out;
  R& Next() { return out.emplace_back(); }
  Status Took(R&) { return {}; }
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
    R& target = sink.Next();
    NB_TRY(budget.Take(sizeof(R)));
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
    const std::size_t length = cut - at.pos;
    at.examined += length;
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
    // A sink that hands elements over one behind stops after a long window,
    // so that its text can be let go before its last element is handed over.
    if constexpr (requires { sink.Release(); }) {
      if (length > 4 * window) {
        at.paused = true;
        return {};
      }
    }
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
}  // namespace detail

}  // namespace api::datatypes::json
