// A listing handed over one element at a time, in the answer's order, so that
// a long listing need never be held whole: the taker keeps what it needs of
// each element. A failure of the taker stops the decoding and becomes the
// call's error.
#pragma once

#include <cstddef>
#include <functional>

#include "sdk/errors/errors.h"

namespace api::datatypes {

template <class T>
struct Each {
  std::function<sdk::errors::Status(T&)> take;
};

// Hands the elements a decoder reads to the taker one at a time, each once
// the next one is read or the handover is released. A decoder lets go of the
// text of what it has read before it releases the handover, so that a long
// element is never held at once as text, as a record and by the taker.
template <class T>
class Handover {
 public:
  explicit Handover(const Each<T>& each) : take_(each.take) {}

  // The record to read the next element into; reading replaces all it holds.
  T& Next() { return elements_[next_]; }
  // Next() holds an element: the one read before it is handed over.
  sdk::errors::Status Took(T&) {
    sdk::errors::Status taken = Release();
    held_ = true;
    next_ ^= 1;
    return taken;
  }
  // Hands over the element read last, if it is not yet.
  sdk::errors::Status Release() {
    if (!held_) return {};
    held_ = false;
    return take_(elements_[next_ ^ 1]);
  }

 private:
  const std::function<sdk::errors::Status(T&)>& take_;
  T elements_[2]{};
  std::size_t next_ = 0;
  bool held_ = false;  // elements_[next_ ^ 1] is read and not handed over
};

template <class T>
struct IsEach : std::false_type {};
template <class T>
struct IsEach<Each<T>> : std::true_type {};

}  // namespace api::datatypes
