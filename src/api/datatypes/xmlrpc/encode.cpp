/*
 * Writes XML-RPC values by appending to the caller's string. Each Encode overload adds one
 * complete value element, choosing the type element from the C++ type. A struct member is made by
 * calling BeginMember, then an Encode, then EndMember; the struct element around the members is
 * left to the caller.
 */
#include "api/datatypes/xmlrpc/encode.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

#include "api/datatypes/float64.h"
#include "api/datatypes/xmlrpc/xml_text.h"

namespace api::datatypes::xmlrpc {
namespace {

// The compact XML-RPC date-time, in the value's own zone, without the zone.
std::string compactDateTime(const Time& t) {
  using namespace std::chrono;
  auto local = t.Local();
  // Rounds down, so that the time of day stays positive for dates before 1970.
  auto day = floor<days>(local);
  year_month_day ymd{day};
  hh_mm_ss hms{local - day};
  return fmt::format("{:04}{:02}{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

}  // namespace

// The decoder reads this empty value as an unset optional or an empty string.
void Encode(std::string& out, std::nullopt_t) { out += "<value></value>"; }
void Encode(std::string& out, bool value) {
  out += value ? "<value><boolean>1</boolean></value>" : "<value><boolean>0</boolean></value>";
}
void Encode(std::string& out, std::int64_t value) {
  fmt::format_to(std::back_inserter(out), "<value><int>{}</int></value>", value);
}
// The number may exceed 32 bits despite the element's name; the decoder reads the integer elements
// alike.
void Encode(std::string& out, std::uint64_t value) {
  fmt::format_to(std::back_inserter(out), "<value><i4>{}</i4></value>", value);
}

void Encode(std::string& out, double value) {
  // XML-RPC has no spelling for infinities and NaN; they travel as an empty value.
  if (!std::isfinite(value)) return Encode(out, std::nullopt);
  out += "<value><double>";
  out += FormatFloat64(value);
  out += "</double></value>";
}

void Encode(std::string& out, std::string_view value) {
  out += "<value><string>";
  // Escaping keeps a '<' or '&' in the text from being read as markup.
  AppendXmlText(out, value);
  out += "</string></value>";
}

// Uses the struct form with a "Time" member that the decoder for Time looks for.
void Encode(std::string& out, const Time& value) {
  out += "<value><struct><member><name>Time</name><value><dateTime.iso8601>";
  out += compactDateTime(value);
  out += "</dateTime.iso8601></value></member></struct></value>";
}

void BeginMember(std::string& out, std::string_view name) {
  out += "<member><name>";
  AppendXmlText(out, name);
  out += "</name>";
}

void EndMember(std::string& out) { out += "</member>"; }

}  // namespace api::datatypes::xmlrpc
