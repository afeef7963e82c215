// A listing handed over one element at a time, in the answer's order, so that
// a long listing need never be held whole: the taker keeps what it needs of
// each element. A failure of the taker stops the decoding and becomes the
// call's error.
#pragma once

#include <functional>

#include "sdk/errors/errors.h"

namespace api::datatypes {

template <class T>
struct Each {
  std::function<sdk::errors::Status(T&)> take;
};

template <class T>
struct IsEach : std::false_type {};
template <class T>
struct IsEach<Each<T>> : std::true_type {};

}  // namespace api::datatypes
