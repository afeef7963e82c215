#include "api/datatypes/json/listing.h"

#include <algorithm>

#include "sdk/memory/memory.h"

namespace api::datatypes::json {

bool ListingDecoder::Takes(std::string_view arrived) {
  return arrived.size() > detail::kListingWindow && arrived.front() == '[';
}

void ListingDecoder::reserve(std::size_t declaredLength) {
  // Room for the whole text when its length is declared, else for the first
  // windows and a piece: the text kept seldom moves as it grows, and room
  // not written to takes no memory.
  text_.reserve((declaredLength != 0 ? declaredLength : 4 * detail::kListingWindow) + kPadding);
  sdk::memory::AdviseHuge(text_.data(), text_.capacity());
}

Status ListingDecoder::Feed(std::string_view piece) {
  if (!declared_) budget_.Grow(piece.size());
  text_.append(piece);
  PadForDecoding(text_);
  return decode_(*this, detail::More::MayFollow);
}

Status ListingDecoder::Finish() {
  PadForDecoding(text_);
  return decode_(*this, detail::More::None);
}

Status ListingDecoder::decoded(Status status) {
  if (!status) return sdk::errors::Fail(Describe(status.error(), text_, base_));
  // What is decoded is dropped, so that the text kept is about one window and
  // its memory is used again. The byte before the next element stays: windows
  // are read in place, where it stands in for a bracket.
  kept_ = std::max(kept_, text_.size());
  if (at_.pos > 1) {
    const std::size_t decoded = at_.pos - 1;
    text_.erase(0, decoded);
    base_ += decoded;
    at_.Dropped(decoded);
  }
  // An element much longer than a window was kept whole: once it is decoded,
  // the memory it took goes back before the element is handed over.
  if (kept_ > 4 * detail::kListingWindow && text_.size() < detail::kListingWindow) {
    std::string rest;
    rest.reserve(4 * detail::kListingWindow + kPadding);
    rest.append(text_);
    text_.swap(rest);
    kept_ = text_.size();
  }
  return {};
}

}  // namespace api::datatypes::json
