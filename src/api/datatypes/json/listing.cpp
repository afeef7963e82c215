#include "api/datatypes/json/listing.h"

#include "sdk/memory/memory.h"

namespace api::datatypes::json {

bool ListingDecoder::Takes(std::string_view arrived) { return !arrived.empty() && arrived.front() == '['; }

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
  return decode(detail::More::MayFollow);
}

Status ListingDecoder::Finish() { return decode(detail::More::None); }

Status ListingDecoder::decode(detail::More more) {
  PadForDecoding(text_);
  return decode_(*this, more);
}

Status ListingDecoder::decoded(Status status) {
  if (!status) return sdk::errors::Fail(Describe(status.error(), text_, base_));
  // What is decoded is dropped, so that the text kept is about one window and
  // its memory is used again. The byte before the next element stays: windows
  // are read in place, where it stands in for a bracket.
  const std::size_t decoded = at_.pos - 1;
  room_.DropFront(text_, decoded);
  base_ += decoded;
  at_.Dropped(decoded);
  return {};
}

}  // namespace api::datatypes::json
