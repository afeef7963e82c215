#include "api/datatypes/json_stream.h"

namespace api::datatypes::json {

Status ListingStream::Feed(std::string_view piece) {
  text_.append(piece);
  PadForDecoding(text_);
  if (!declared_) budget_.Grow(piece.size());
  if (failure_) return failed(detail::More::MayFollow);
  if (auto status = decode_(parser_, text_, base_, at_, target_, detail::More::MayFollow); !status) {
    failure_ = status.error();
    return failed(detail::More::MayFollow);
  }
  // What is decoded is dropped once it is several times what is kept, so that
  // the text kept is a few windows and little of it is moved. The byte before
  // the next element stays: windows are read in place, where it stands in for
  // a bracket.
  if (at_.pos > 4 * (text_.size() - at_.pos)) {
    text_.erase(0, at_.pos - 1);
    base_ += at_.pos - 1;
    at_.pos = 1;
  }
  return {};
}

Status ListingStream::Finish() {
  if (!failure_) {
    auto status = decode_(parser_, text_, base_, at_, target_, detail::More::None);
    if (status) return {};
    failure_ = status.error();
  }
  return failed(detail::More::None);
}

Status ListingStream::failed(detail::More more) const {
  // The message quotes the text at the failure: wait for it.
  const auto* problem = failure_->As<Problem>();
  if (more == detail::More::MayFollow && problem != nullptr && problem->offset &&
      text_.size() < *problem->offset - base_ + kExcerptReach) {
    return {};
  }
  return sdk::errors::Fail(Describe(*failure_, text_, base_));
}

}  // namespace api::datatypes::json
