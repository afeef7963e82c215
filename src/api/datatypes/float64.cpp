/*
 * Turns number text into a double and back. ParseFloat64 tries the text as it stands and, if that
 * fails, once more without its quotation marks; both attempts go through one strict parser.
 */
#include "api/datatypes/float64.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace api::datatypes {
namespace {

enum class NumberError { None, Syntax, Range };

NumberError parseNumber(std::string_view text, double& out) {
  if (HasLeadingZero(text)) return NumberError::Syntax;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  if (ec == std::errc::result_out_of_range) return NumberError::Range;
  // from_chars stops at the first character that does not fit, so "12x" is refused by the ptr
  // test; it also reads "inf" and "nan", which isfinite refuses.
  if (ec != std::errc() || ptr != end || !std::isfinite(out)) return NumberError::Syntax;
  return NumberError::None;
}

}  // namespace

bool HasLeadingZero(std::string_view number) {
  if (!number.empty() && (number.front() == '-' || number.front() == '+')) number.remove_prefix(1);
  return number.size() > 1 && number[0] == '0' && number[1] >= '0' && number[1] <= '9';
}

sdk::errors::Result<Float64> ParseFloat64(std::string_view text) {
  double value = 0;
  if (parseNumber(text, value) == NumberError::None) return value;
  if (text.size() > 1 && text.front() == '"' && text.back() == '"') {
    std::string_view inner = text.substr(1, text.size() - 2);
    switch (parseNumber(inner, value)) {
      case NumberError::None:
        return value;
      case NumberError::Range:
        return sdk::errors::Fail(fmt::format("parsing number \"{}\": value out of range", inner));
      case NumberError::Syntax:
        return sdk::errors::Fail(fmt::format("parsing number \"{}\": invalid syntax", inner));
    }
  }
  // An unquoted number out of range, such as 1e999, ends here too; only quoted ones get the
  // detailed wording.
  return sdk::errors::Fail("malformed data");
}

std::string FormatFloat64(Float64 value) { return fmt::format("{}", value); }

}  // namespace api::datatypes
