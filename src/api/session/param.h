// One parameter of an API call, of any encodable type, ready for either wire
// format. An absent parameter (std::nullopt, an empty optional) keeps its
// place: JSON null over REST, an empty value over XML-RPC.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "api/datatypes/json/encode.h"
#include "api/datatypes/xmlrpc/encode.h"

namespace api::session {

class Param {
 public:
  template <class T>
  explicit Param(T value) : holder_(std::make_shared<const Holder<T>>(std::move(value))) {}

  void EncodeJson(std::string& out) const { holder_->json(out); }
  void EncodeXmlRpc(std::string& out) const { holder_->xmlrpc(out); }

 private:
  struct Encoder {
    virtual ~Encoder() = default;
    virtual void json(std::string& out) const = 0;
    virtual void xmlrpc(std::string& out) const = 0;
  };
  template <class T>
  struct Holder final : Encoder {
    explicit Holder(T v) : value(std::move(v)) {}
    void json(std::string& out) const override { datatypes::json::Encode(out, value); }
    void xmlrpc(std::string& out) const override { datatypes::xmlrpc::Encode(out, value); }
    T value;
  };
  std::shared_ptr<const Encoder> holder_;
};

}  // namespace api::session
