// A listing decoded while its text arrives: a window at a time, each element
// handed to its taker as soon as it is decoded, so that only the window being
// decoded is kept, never the whole text. The windows are cut where the
// decoding of the whole text cuts them, so the elements and the failures are
// the same as if the text had been collected first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "api/datatypes/each.h"
#include "api/datatypes/json_decode.h"
#include "api/datatypes/memory_budget.h"

namespace api::datatypes::json {

class ListingStream {
 public:
  // For a text that opens a listing ("[" first) of the declared length (0: not declared).
  template <Record R>
  ListingStream(od::parser& parser, const Each<R>& each, std::size_t declaredLength)
      : parser_(parser),
        target_(&each),
        decode_(&decodeWindows<R>),
        declared_(declaredLength != 0),
        budget_(declaredLength) {}
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;

  // The text that has arrived so far, taken over as it is.
  Status Start(std::string arrived);
  // The next piece of the text. Failures are worded for the user, as Decode words them.
  Status Feed(std::string_view piece);
  // The whole text has arrived: decodes the rest.
  Status Finish();

 private:
  using DecodeWindows = Status (*)(od::parser&, std::string& text, std::size_t offset, detail::ListingCursor&,
                                   const void* target, detail::More);

  template <Record R>
  static Status decodeWindows(od::parser& parser, std::string& text, std::size_t offset, detail::ListingCursor& at,
                              const void* target, detail::More more) {
    detail::OneByOne<R> sink{static_cast<const Each<R>*>(target)->take};
    return detail::decodeWindows<R>(parser, text, offset, at, sink, more);
  }

  // Decodes what can be of the text, of which the last `size` bytes are new.
  Status took(std::size_t size);
  // The failure, once the text it quotes has arrived.
  Status failed(detail::More more) const;

  od::parser& parser_;
  const void* target_;
  DecodeWindows decode_;
  bool declared_;
  MemoryBudget budget_;
  std::string text_;                    // what has arrived, from the byte before the next element on
  std::size_t base_ = 0;                // the offset of text_ in the whole text
  detail::ListingCursor at_{.pos = 1};  // past the opening bracket
  std::optional<sdk::errors::Error> failure_;
};

}  // namespace api::datatypes::json
