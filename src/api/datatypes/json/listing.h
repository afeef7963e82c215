// A JSON listing decoded while its text arrives: a window at a time, each
// element handed to its taker as soon as it is decoded, so that only the
// window being decoded is kept, never the whole text. The windows are cut
// where the decoding of the whole text cuts them, so the elements and the
// failures are the same as if the text had been collected first. Every byte
// is looked at a bounded number of times whatever the pieces: the walk for a
// window's end goes on where the last piece left it, and an element longer
// than a window is kept and decoded once, when whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "api/datatypes/each.h"
#include "api/datatypes/json/window.h"
#include "api/datatypes/memory_budget.h"
#include "sdk/memory/memory.h"

namespace api::datatypes::json {

class ListingDecoder {
 public:
  // Whether the text that has arrived so far opens a listing ("[" first),
  // whatever its length: a short listing is taken one element at a time as a
  // long one is. Anything else (a bare element, null) is collected and
  // decoded whole.
  static bool Takes(std::string_view arrived);

  // For a text that opens a listing ("[" first) of the declared length (0:
  // not declared), whose records are charged to `budget`.
  template <Record R>
  ListingDecoder(od::parser& parser, const Each<R>& each, MemoryBudget& budget, std::size_t declaredLength)
      : parser_(parser), target_(&each), decode_(&decodeWindows<R>), budget_(budget), declared_(declaredLength != 0) {
    reserve(declaredLength);
  }
  ListingDecoder(const ListingDecoder&) = delete;
  ListingDecoder& operator=(const ListingDecoder&) = delete;

  // The next piece of the text. Failures are worded for the user, as Decode words them.
  Status Feed(std::string_view piece);
  // The whole text has arrived: decodes the rest.
  Status Finish();
  // The bytes looked at so far: walked for the windows' ends and decoded.
  std::size_t Examined() const { return at_.examined; }
  // The room held for text now.
  std::size_t Held() const { return text_.capacity(); }

 private:
  using DecodeWindows = Status (*)(ListingDecoder& self, detail::More more);

  // Decodes what can be decoded, lets go of its text, then hands over the
  // element decoded last; again after each long window.
  template <Record R>
  static Status decodeWindows(ListingDecoder& self, detail::More more) {
    Handover<R> handover(*static_cast<const Each<R>*>(self.target_), self.budget_);
    do {
      NB_TRY(self.decoded(
          detail::decodeWindows<R>(self.parser_, self.text_, self.base_, self.at_, handover, more, self.budget_)));
      NB_TRY(handover.Release());
    } while (std::exchange(self.at_.paused, false));
    return {};
  }

  void reserve(std::size_t declaredLength);
  Status decode(detail::More more);
  Status decoded(Status status);

  od::parser& parser_;
  const void* target_;
  DecodeWindows decode_;
  MemoryBudget& budget_;
  bool declared_;
  std::string text_;      // what has arrived, from the byte before the next element on
  std::size_t base_ = 0;  // the offset of text_ in the whole text
  // An element much longer than a window is kept whole; once it is decoded,
  // the memory it took goes back before the element is handed over.
  sdk::memory::TextRoom room_{4 * detail::kListingWindow + kPadding};
  detail::ListingCursor at_{.pos = 1};  // past the opening bracket
};

}  // namespace api::datatypes::json
