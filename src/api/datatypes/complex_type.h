// Stamps an order container with its API type name, which the API needs to
// know which kind of order it receives.
#pragma once

#include <fmt/format.h>

#include <string>
#include <type_traits>

#include "api/datatypes/record.h"
#include "sdk/errors/errors.h"

namespace api::datatypes {

template <class T>
sdk::errors::Status SetComplexType(T&& orderData) {
  using Value = std::remove_cvref_t<T>;
  if constexpr (!std::is_pointer_v<Value>) {
    return sdk::errors::Fail("Did not pass a pointer to a product order.");
  } else {
    using R = std::remove_cv_t<std::remove_pointer_t<Value>>;
    static_assert(Record<R>, "an API record is expected");
    if constexpr (requires(R & r) { r.ComplexType = std::string(); }) {
      if (std::string_view(R::kName).starts_with("Container_Product_Order")) {
        orderData->ComplexType = "Nimbrel_" + std::string(R::kName);
        return {};
      }
    }
    return sdk::errors::Fail(fmt::format("Did not pass a pointer to a product order: {}", R::kName));
  }
}

}  // namespace api::datatypes
