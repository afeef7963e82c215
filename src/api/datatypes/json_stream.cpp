#include "api/datatypes/json_stream.h"

namespace api::datatypes::json {

Status ListingStream::Start(std::string arrived) {
  text_ = std::move(arrived);
  return took(text_.size());
}

Status ListingStream::Feed(std::string_view piece) {
  text_.append(piece);
  return took(piece.size());
}

Status ListingStream::took(std::size_t size) {
  if (!declared_) budget_.Grow(size);
  if (failure_) return failed(detail::More::MayFollow);
  if (auto status = decode_(parser_, text_, base_, at_, target_, detail::More::MayFollow); !status) {
    failure_ = status.error();
    return failed(detail::More::MayFollow);
  }
  // What is decoded is dropped, so that the text kept is about one window and
  // its memory is used again. The byte before the next element stays: windows
  // are read in place, where it stands in for a bracket.
  if (at_.pos > 1) {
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
