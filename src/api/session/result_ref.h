// Where a call's answer goes: the caller's value, with what its type asks of
// the transports (raw text, bytes, a number or boolean spelled in the body,
// or a decoded JSON/XML-RPC value).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "api/datatypes/json_decode.h"
#include "api/datatypes/record.h"
#include "api/datatypes/xmlrpc_decode.h"
#include "sdk/errors/errors.h"

namespace api::session {

enum class ResultKind { Void, Text, Bytes, Unsigned, Boolean, Decoded };

struct ResultRef {
  ResultKind Kind = ResultKind::Void;
  bool IsList = false;  // the REST answer is enclosed in [ ] when it is not a list
  void* Target = nullptr;
  sdk::errors::Status (*DecodeJson)(void* target, simdjson::ondemand::parser& parser, std::string& body) = nullptr;
  sdk::errors::Status (*DecodeXmlRpc)(void* target, const pugi::xml_node& value) = nullptr;

  template <class T>
  static ResultRef Of(T& target);
};

template <class T>
ResultRef ResultRef::Of(T& target) {
  ResultRef ref;
  ref.Target = &target;
  if constexpr (std::is_same_v<T, datatypes::Void>) {
    ref.Kind = ResultKind::Void;
    ref.DecodeXmlRpc = [](void*, const pugi::xml_node&) -> sdk::errors::Status { return {}; };
  } else {
    if constexpr (std::is_same_v<T, std::string>) {
      ref.Kind = ResultKind::Text;
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
      ref.Kind = ResultKind::Bytes;
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
      ref.Kind = ResultKind::Unsigned;
    } else if constexpr (std::is_same_v<T, bool>) {
      ref.Kind = ResultKind::Boolean;
    } else {
      ref.Kind = ResultKind::Decoded;
      ref.DecodeJson = [](void* t, simdjson::ondemand::parser& parser, std::string& body) {
        return datatypes::json::Decode(parser, body, *static_cast<T*>(t));
      };
    }
    ref.IsList = datatypes::IsVector<T>::value;
    ref.DecodeXmlRpc = [](void* t, const pugi::xml_node& value) {
      return datatypes::xmlrpc::DecodeValue(value, *static_cast<T*>(t));
    };
  }
  return ref;
}

}  // namespace api::session
