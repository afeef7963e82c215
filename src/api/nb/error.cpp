/*
 * Turns an API failure into readable text and into the general error value, which carries the full
 * record along.
 */
#include "api/nb/error.h"

#include <fmt/format.h>

namespace api::nb {

std::string Error::Text() const {
  if (Wrapped) return Wrapped->Text();
  std::string text;
  if (!Exception.empty()) text += Exception + ": ";
  if (!Message.empty()) text += Message + " ";
  if (StatusCode == 0) return text;
  return fmt::format("{}(HTTP {})", text, StatusCode);
}

sdk::errors::Error ToError(Error apiError) {
  // The text must be taken first, because the next line moves apiError away.
  std::string text = apiError.Text();
  return sdk::errors::Error::WithDetail(std::move(text), std::move(apiError));
}

}  // namespace api::nb
