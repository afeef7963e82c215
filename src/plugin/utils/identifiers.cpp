#include "plugin/utils/identifiers.h"

#include <fmt/format.h>

#include <charconv>

#include "api/services/services.h"

namespace plugin::utils {
namespace {

// The text between double quotes, with control and non-ASCII bytes escaped,
// so that garbage on the command line shows up readably in the error.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

sdk::errors::Result<std::int64_t> ResolveVirtualGuestId(std::string_view text) {
  // One optional sign, then decimal digits only, up to the end of the text.
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  std::string signedDigits = negative ? "-" : "";
  signedDigits += digits;
  std::int64_t value = 0;
  const char* first = signedDigits.data();
  const char* last = first + signedDigits.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  const bool onlyDigits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!onlyDigits || end != last) {
    return sdk::errors::Fail(fmt::format("parsing {}: invalid syntax", quote(text)));
  }
  if (ec == std::errc::result_out_of_range) {
    return sdk::errors::Fail(fmt::format("parsing {}: value out of range", quote(text)));
  }
  return value;
}

sdk::errors::Result<std::string> ResolveImageId(api::session::Session& session, std::int64_t id) {
  NB_TRY_ASSIGN(auto image,
                api::services::Virtual_Guest_Block_Device_Template_Group{.Session = &session}.Id(id).GetObject());
  return image.GlobalIdentifier.value_or("");
}

}  // namespace plugin::utils
