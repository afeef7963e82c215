// What the API refused: the HTTP status, the API's exception code and message,
// or the underlying failure (a decoding error) that stands for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/errors/errors.h"

namespace api::nb {

struct Error {
  int StatusCode = 0;  // 0 when there was no HTTP answer to speak of
  std::string Exception;
  std::string Message;
  std::optional<sdk::errors::Error> Wrapped;

  // The text users read: the wrapped error's, or "code: message (HTTP 404)".
  std::string Text() const;
};

// The error value of a call that the API refused; callers read the record
// back with err.As<api::nb::Error>().
sdk::errors::Error ToError(Error apiError);

}  // namespace api::nb
