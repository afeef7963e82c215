// Decoding of whole JSON texts (API answers, files) into records, lists and
// numbers. A long listing is decoded a window at a time (window.h); every
// failure is worded for the user with where it happened.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/datatypes/json/value.h"
#include "api/datatypes/json/window.h"
#include "api/datatypes/memory_budget.h"
#include "sdk/errors/errors.h"

namespace api::datatypes::json {

namespace detail {

template <class T>
inline constexpr bool kIsListing = false;
template <Record R>
inline constexpr bool kIsListing<std::vector<R>> = true;

template <class T>
Status decodeDocument(od::parser& parser, std::string& buffer, T& out, MemoryBudget& budget) {
  if constexpr (kIsListing<T>) {
    std::size_t begin = ListingStart(buffer);
    if (buffer.size() > kListingWindow && begin != 0) {
      return decodeListing(parser, buffer, begin, out, budget);
    }
  }
  od::document doc;
  if (auto e = parser.iterate(simdjson::padded_string_view(buffer.data(), buffer.size(), buffer.capacity())).get(doc)) {
    return Fail(e);
  }
  // A failure without a token of its own happened where the decoder stood.
  const auto where = [&](Status status) {
    if (!status) {
      const auto* problem = status.error().template As<Problem>();
      if (problem != nullptr && problem->at == nullptr) {
        Problem located = *problem;
        if (auto at = doc.current_location(); !at.error()) located.at = at.value_unsafe();
        status = sdk::errors::Fail(sdk::errors::Error::WithDetail(status.error().Text(), std::move(located)));
      }
    }
    return Located(status, buffer.data(), buffer.size(), 0);
  };
  if constexpr (Record<T> || IsVector<T>::value) {
    od::value value;
    if (auto e = doc.get_value().get(value)) {
      // A lone number, text or literal where an object or a list belongs.
      if (e != simdjson::SCALAR_DOCUMENT_AS_VALUE) return where(Fail(e));
      std::string expected = "a list";
      if constexpr (Record<T>) expected = "an object (" + std::string(T::kName) + ")";
      return where(Fail(simdjson::INCORRECT_TYPE, FirstToken(buffer), expected));
    }
    NB_TRY(where(DecodeValue(value, out, budget)));
    // Whatever follows the value makes the text invalid JSON.
    if (auto rest = doc.current_location(); !rest.error()) return where(TrailingContent(rest.value_unsafe()));
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (auto e = doc.get_int64().get(out)) return where(Fail(e, FirstToken(buffer), "a whole number"));
  } else {
    static_assert(Record<T>, "no JSON decoding for this result type");
  }
  return {};
}

}  // namespace detail

// Decodes a whole JSON text. The buffer must have room for the decoder's
// padding beyond its size (see PadForDecoding). A failure is worded for the
// user (Describe).
template <class T>
Status Decode(od::parser& parser, std::string& buffer, T& out) {
  MemoryBudget budget(buffer.size());
  auto status = detail::decodeDocument(parser, buffer, out, budget);
  if (!status) return sdk::errors::Fail(Describe(status.error(), buffer));
  return {};
}

// Decodes a text with a parser of its own (tests, files, small answers).
template <class T>
Status Unmarshal(std::string_view text, T& out) {
  std::string buffer(text);
  PadForDecoding(buffer);
  od::parser parser;
  return Decode(parser, buffer, out);
}

}  // namespace api::datatypes::json
