// Where a call's answer goes: the caller's value, with what its type asks of
// the transports (raw text, bytes, a number or boolean spelled in the body,
// or a decoded JSON/XML-RPC value).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "api/datatypes/each.h"
#include "api/datatypes/json/decode.h"
#include "api/datatypes/json/listing.h"
#include "api/datatypes/memory_budget.h"
#include "api/datatypes/record.h"
#include "api/datatypes/xmlrpc/decode.h"
#include "api/datatypes/xmlrpc/listing.h"
#include "sdk/errors/errors.h"

namespace api::session {

// Says how the body becomes the value. Text, Bytes, Unsigned and Boolean are taken by the REST
// transport from the raw body without a JSON decoder; only Decoded calls DecodeJson.
enum class ResultKind { Void, Text, Bytes, Unsigned, Boolean, Decoded };

// Erases the type of the caller's value so that the transports can be ordinary, non-template code.
// Of fills the function pointers with lambdas that capture nothing and cast Target back to the
// type it was made from, so Target and the pointers must stay together as Of set them.
struct ResultRef {
  ResultKind Kind = ResultKind::Void;
  bool IsList = false;  // the REST answer is enclosed in [ ] when it is not a list
  // Not owned: the caller's value has to outlive the call that writes through it.
  void* Target = nullptr;
  // Set only for the Decoded kind; for the others it stays null, so Kind has to be checked before
  // calling it.
  sdk::errors::Status (*DecodeJson)(void* target, simdjson::ondemand::parser& parser, std::string& body) = nullptr;
  // Of sets this for each type it accepts, unlike DecodeJson; for Void it does nothing and
  // succeeds.
  sdk::errors::Status (*DecodeXmlRpc)(void* target, const pugi::xml_node& value,
                                      datatypes::MemoryBudget& budget) = nullptr;
  // A listing taken one element at a time (datatypes::Each) can be decoded while it arrives.
  std::unique_ptr<datatypes::json::ListingDecoder> (*JsonListing)(void* target, simdjson::ondemand::parser& parser,
                                                                  datatypes::MemoryBudget& budget,
                                                                  std::size_t declaredLength) = nullptr;
  // Set, like JsonListing, only when T is an Each; a null pointer tells a transport that the
  // answer must be decoded whole.
  std::unique_ptr<datatypes::xmlrpc::ListingDecoder> (*XmlRpcListing)(void* target, datatypes::MemoryBudget& budget,
                                                                      std::size_t declaredLength,
                                                                      datatypes::xmlrpc::Encoding encoding) = nullptr;

  template <class T>
  static ResultRef Of(T& target);
};

// A listing decoded whole, then handed over one element at a time.
template <class R, class DecodeAll>
sdk::errors::Status takeEach(const datatypes::Each<R>& each, DecodeAll decodeAll) {
  // The whole listing is decoded before the first element is handed over, so a decoding error
  // means the receiver has seen nothing. An error from take ends the handover with the remaining
  // elements untouched.
  std::vector<R> all;
  NB_TRY(decodeAll(all));
  for (R& element : all) NB_TRY(each.take(element));
  return {};
}

// Picks the kind at compile time. The exact types are tested before the general branch, so a byte
// vector becomes Bytes and is not decoded as a JSON array of numbers.
template <class T>
ResultRef ResultRef::Of(T& target) {
  ResultRef ref;
  ref.Target = &target;
  if constexpr (std::is_same_v<T, datatypes::Void>) {
    ref.Kind = ResultKind::Void;
    ref.DecodeXmlRpc = [](void*, const pugi::xml_node&, datatypes::MemoryBudget&) -> sdk::errors::Status { return {}; };
  } else if constexpr (std::is_same_v<T, std::string>) {
    ref.Kind = ResultKind::Text;
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    ref.Kind = ResultKind::Bytes;
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    ref.Kind = ResultKind::Unsigned;
  } else if constexpr (std::is_same_v<T, bool>) {
    ref.Kind = ResultKind::Boolean;
  } else if constexpr (datatypes::IsEach<T>::value) {
    ref.Kind = ResultKind::Decoded;
    // The lambda stores the elements in a temporary vector through takeEach. This serves answers
    // that did not go through JsonListing, such as those collected whole for a debug dump.
    ref.DecodeJson = [](void* t, simdjson::ondemand::parser& parser, std::string& body) {
      return takeEach(*static_cast<T*>(t), [&](auto& all) { return datatypes::json::Decode(parser, body, all); });
    };
    ref.JsonListing = [](void* t, simdjson::ondemand::parser& parser, datatypes::MemoryBudget& budget,
                         std::size_t declaredLength) {
      return std::make_unique<datatypes::json::ListingDecoder>(parser, *static_cast<T*>(t), budget, declaredLength);
    };
    ref.DecodeXmlRpc = [](void* t, const pugi::xml_node& value, datatypes::MemoryBudget& budget) {
      return takeEach(*static_cast<T*>(t),
                      [&](auto& all) { return datatypes::xmlrpc::DecodeValue(value, all, budget); });
    };
    ref.XmlRpcListing = [](void* t, datatypes::MemoryBudget& budget, std::size_t declaredLength,
                           datatypes::xmlrpc::Encoding encoding) {
      return std::make_unique<datatypes::xmlrpc::ListingDecoder>(*static_cast<T*>(t), budget, declaredLength, encoding);
    };
  } else {
    ref.Kind = ResultKind::Decoded;
    ref.DecodeJson = [](void* t, simdjson::ondemand::parser& parser, std::string& body) {
      return datatypes::json::Decode(parser, body, *static_cast<T*>(t));
    };
  }
  // Kept apart from the chain above because text, bytes, numbers and booleans need it too: over
  // XML-RPC they arrive as typed values to decode, not as a raw body.
  if constexpr (!std::is_same_v<T, datatypes::Void> && !datatypes::IsEach<T>::value) {
    ref.DecodeXmlRpc = [](void* t, const pugi::xml_node& value, datatypes::MemoryBudget& budget) {
      return datatypes::xmlrpc::DecodeValue(value, *static_cast<T*>(t), budget);
    };
  }
  // An Each counts as a list as well, so a bare single element is enclosed in brackets before
  // takeEach decodes it as a vector.
  ref.IsList = datatypes::IsVector<T>::value || datatypes::IsEach<T>::value;
  return ref;
}

}  // namespace api::session
