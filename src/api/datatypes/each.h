// A listing handed over one element at a time, in the answer's order, so that
// a long listing need never be held whole: the taker keeps what it needs of
// each element. A failure of the taker stops the decoding and becomes the
// call's error.
#pragma once

#include <cstddef>
#include <functional>

#include "api/datatypes/memory_budget.h"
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
// What reading an element took from the budget goes back once the element is
// handed over: the decoder holds two records whatever the listing's length,
// and what the taker keeps of each is its own.
template <class T>
class Handover {
 public:
  Handover(const Each<T>& each, MemoryBudget& budget) : take_(each.take), budget_(budget) {}

  // The record to read the next element into; reading replaces all it holds.
  // What the budget gives from here on is charged to that element.
  T& Next() {
    before_ = budget_.Left();
    return elements_[next_];
  }
  // Next() holds an element: the one read before it is handed over.
  sdk::errors::Status Took(T&) {
    const std::size_t charged = before_ > budget_.Left() ? before_ - budget_.Left() : 0;
    sdk::errors::Status taken = Release();
    held_ = true;
    heldCharge_ = charged;
    next_ ^= 1;
    return taken;
  }
  // Hands over the element read last, if it is not yet.
  sdk::errors::Status Release() {
    if (!held_) return {};
    held_ = false;
    sdk::errors::Status taken = take_(elements_[next_ ^ 1]);
    budget_.Give(heldCharge_);
    return taken;
  }

 private:
  const std::function<sdk::errors::Status(T&)>& take_;
  MemoryBudget& budget_;
  T elements_[2]{};
  std::size_t next_ = 0;
  bool held_ = false;           // elements_[next_ ^ 1] is read and not handed over
  std::size_t before_ = 0;      // what the budget had left when Next() was asked for
  std::size_t heldCharge_ = 0;  // what reading elements_[next_ ^ 1] took from the budget
};

template <class T>
struct IsEach : std::false_type {};
template <class T>
struct IsEach<Each<T>> : std::true_type {};

}  // namespace api::datatypes
