// Object filters: conditions on dotted property paths, built into the JSON
// object that mirrors the object graph, e.g.
//   Build({Path("domains.name").Eq("example.com")}) == {"domains":{"name":{"operation":"example.com"}}}
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace api::filter {

struct Filter {
  std::string Path;                                           // e.g. "resourceRecords.domainId"
  std::string Op;                                             // empty for plain equality
  std::optional<std::map<std::string, nlohmann::json>> Opts;  // named options of some operators
  std::optional<nlohmann::json> Val;                          // a text or an integer in practice

  Filter Eq(nlohmann::json value) const;
  Filter NotEq(nlohmann::json value) const;
  Filter Like(nlohmann::json value) const;
  Filter NotLike(nlohmann::json value) const;
  Filter LessThan(nlohmann::json value) const;
  Filter LessThanOrEqual(nlohmann::json value) const;
  Filter GreaterThan(nlohmann::json value) const;
  Filter GreaterThanOrEqual(nlohmann::json value) const;
  Filter Contains(nlohmann::json value) const;
  Filter NotContains(nlohmann::json value) const;
  Filter StartsWith(nlohmann::json value) const;
  Filter NotStartsWith(nlohmann::json value) const;
  Filter EndsWith(nlohmann::json value) const;
  Filter NotEndsWith(nlohmann::json value) const;
  Filter IsNull() const;
  Filter NotNull() const;
  Filter In(std::vector<nlohmann::json> values) const;
  Filter DaysPast(std::int64_t days) const;
  Filter Date(std::string date) const;
  Filter DateBefore(std::string date) const;
  Filter DateAfter(std::string date) const;
  Filter DateBetween(std::string startDate, std::string endDate) const;
  Filter Opt(std::string name, nlohmann::json value) const;

  // The filter text of this condition alone.
  std::string Build() const;
};

using Filters = std::vector<Filter>;

// A condition on the path; with a value, plain equality with it.
Filter Path(std::string path);
Filter Path(std::string path, nlohmann::json value);

// The filter text of the conditions, compact with members in sorted order;
// the empty object when no condition has a path.
std::string Build(const Filters& filters);

}  // namespace api::filter
