/*
 * Builds object filters in two stages: value-returning steps fill a Filter, then Build turns a
 * list of them into one JSON text. Each step works on a copy, so a Filter can be kept and reused
 * as the start of several conditions. An operator lands in Op, its operand in Val or, for date and
 * list conditions, in Opts. Build splits each path at its dots, walks or creates the nested
 * objects and writes the condition at the last name.
 */
#include "api/filter/filter.h"

#include <string_view>

namespace api::filter {
namespace {

// Val and Opts pass through untouched, which lets In set its options first and the operator
// afterwards.
Filter withOp(Filter f, std::string op) {
  f.Op = std::move(op);
  return f;
}

// Options already on f stay, and Build prefers them to a value, so this value is written only when
// f has no options.
Filter withOp(Filter f, std::string op, nlohmann::json value) {
  f.Val = std::move(value);
  return withOp(std::move(f), std::move(op));
}

// Clears the value and replaces the whole option map, so nothing from an earlier condition on the
// same Filter remains.
Filter withDate(Filter f, std::string op, std::map<std::string, nlohmann::json> options) {
  f.Op = std::move(op);
  f.Val.reset();
  f.Opts = std::move(options);
  return f;
}

// Strings come out without JSON quotes, so "~" with "web" gives "~ web", not "~ \"web\"". Other
// values are dumped: 5 becomes "5".
std::string valueText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// The empty operator makes Build write the value itself, type kept: Eq(5) gives {"operation":5},
// while NotEq(5) gives {"operation":"!= 5"}.
Filter Filter::Eq(nlohmann::json value) const { return withOp(*this, "", std::move(value)); }
Filter Filter::NotEq(nlohmann::json value) const { return withOp(*this, "!=", std::move(value)); }
Filter Filter::Like(nlohmann::json value) const { return withOp(*this, "~", std::move(value)); }
Filter Filter::NotLike(nlohmann::json value) const { return withOp(*this, "!~", std::move(value)); }
Filter Filter::LessThan(nlohmann::json value) const { return withOp(*this, "<", std::move(value)); }
Filter Filter::LessThanOrEqual(nlohmann::json value) const { return withOp(*this, "<=", std::move(value)); }
Filter Filter::GreaterThan(nlohmann::json value) const { return withOp(*this, ">", std::move(value)); }
Filter Filter::GreaterThanOrEqual(nlohmann::json value) const { return withOp(*this, ">=", std::move(value)); }
Filter Filter::Contains(nlohmann::json value) const { return withOp(*this, "*=", std::move(value)); }
Filter Filter::NotContains(nlohmann::json value) const { return withOp(*this, "!*=", std::move(value)); }
Filter Filter::StartsWith(nlohmann::json value) const { return withOp(*this, "^=", std::move(value)); }
Filter Filter::NotStartsWith(nlohmann::json value) const { return withOp(*this, "!^=", std::move(value)); }
Filter Filter::EndsWith(nlohmann::json value) const { return withOp(*this, "$=", std::move(value)); }
Filter Filter::NotEndsWith(nlohmann::json value) const { return withOp(*this, "!$=", std::move(value)); }

Filter Filter::IsNull() const { return withOp(*this, "is null"); }
Filter Filter::NotNull() const { return withOp(*this, "not null"); }
// The list travels as one option named "data" holding a JSON array; options set earlier under
// other names are sent along with it.
Filter Filter::In(std::vector<nlohmann::json> values) const {
  return withOp(Opt("data", nlohmann::json(std::move(values))), "in");
}

// The count is joined on after a space, so DaysPast(7) builds ">= currentDate - 7".
Filter Filter::DaysPast(std::int64_t days) const { return withOp(*this, ">= currentDate -", days); }
Filter Filter::Date(std::string date) const { return withDate(*this, "isDate", {{"date", std::move(date)}}); }
Filter Filter::DateBefore(std::string date) const {
  return withDate(*this, "lessThanDate", {{"date", std::move(date)}});
}
Filter Filter::DateAfter(std::string date) const {
  return withDate(*this, "greaterThanDate", {{"date", std::move(date)}});
}
Filter Filter::DateBetween(std::string startDate, std::string endDate) const {
  return withDate(*this, "betweenDate", {{"startDate", std::move(startDate)}, {"endDate", std::move(endDate)}});
}

Filter Filter::Opt(std::string name, nlohmann::json value) const {
  Filter f = *this;
  // The map must exist before it is indexed; a name given twice keeps the later value.
  if (!f.Opts) f.Opts.emplace();
  (*f.Opts)[std::move(name)] = std::move(value);
  return f;
}

std::string Filter::Build() const { return filter::Build({*this}); }

Filter Path(std::string path) { return Filter{std::move(path), "", std::nullopt, std::nullopt}; }
Filter Path(std::string path, nlohmann::json value) {
  return Filter{std::move(path), "", std::nullopt, std::move(value)};
}

std::string Build(const Filters& filters) {
  nlohmann::json result = nlohmann::json::object();
  for (const Filter& f : filters) {
    // Without a path there is no place in the tree for the condition.
    if (f.Path.empty()) continue;
    nlohmann::json* node = &result;
    // A view into f.Path, which stays unchanged while the loop shortens the view from the front.
    std::string_view path = f.Path;
    for (std::size_t dot; (dot = path.find('.')) != std::string_view::npos; path.remove_prefix(dot + 1)) {
      nlohmann::json& branch = (*node)[std::string(path.substr(0, dot))];
      // A new key starts as null and becomes an object here. An existing object is kept, so
      // "domains.id" and "domains.name" share one "domains" node.
      if (!branch.is_object()) branch = nlohmann::json::object();
      node = &branch;
    }
    // What follows the last dot. A later filter on the same path overwrites the earlier one. A
    // bare Path("a.b") writes no leaf but leaves its branch: {"a":{}}.
    std::string leaf(path);
    if (f.Opts) {
      nlohmann::json options = nlohmann::json::array();
      for (const auto& [name, value] : *f.Opts) options.push_back({{"name", name}, {"value", value}});
      (*node)[leaf] = {{"operation", f.Op}, {"options", options}};
    } else if (f.Val) {
      nlohmann::json operation = f.Op.empty() ? *f.Val : nlohmann::json(f.Op + " " + valueText(*f.Val));
      (*node)[leaf] = {{"operation", operation}};
    } else if (!f.Op.empty()) {
      // Operators without a value (is null, not null) stand alone.
      (*node)[leaf] = {{"operation", f.Op}};
    }
  }
  // Invalid UTF-8 is replaced, where the default handler would throw.
  return result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace api::filter
