// Object filters built from conditions.
#include "api/filter/filter.h"

#include <gtest/gtest.h>

using api::filter::Build;
using api::filter::Path;

namespace {

TEST(Filter, BuildsNestedSortedCompactJson) {
  // Pairs a list of conditions with the exact text Build must give for it.
  struct Case {
    api::filter::Filters filters;
    std::string json;
  };
  // Eq writes the bare value, so 5 stays a number, while a comparison joins operator and value
  // into one text, "> 5". In and the date ranges put their values under options instead. A later
  // operator replaces an earlier one, so Eq(1) leaves no trace once DateBefore follows. An empty
  // path adds nothing, and when a path occurs twice the last condition wins.
  const Case cases[] = {
      {{Path("domains.name").Eq("example.com")}, R"({"domains":{"name":{"operation":"example.com"}}})"},
      {{Path("domains.name", "example.com")}, R"({"domains":{"name":{"operation":"example.com"}}})"},
      {{Path("a.id").Eq(5)}, R"({"a":{"id":{"operation":5}}})"},
      {{Path("a.maxCpu").GreaterThan(5)}, R"({"a":{"maxCpu":{"operation":"> 5"}}})"},
      {{Path("a.name").Like("web*")}, R"({"a":{"name":{"operation":"~ web*"}}})"},
      {{Path("a.createDate").DaysPast(30)}, R"({"a":{"createDate":{"operation":">= currentDate - 30"}}})"},
      {{Path("a.id").In({1, 2, 3})}, R"({"a":{"id":{"operation":"in","options":[{"name":"data","value":[1,2,3]}]}}})"},
      {{Path("a.d").DateBetween("01/01/2026", "02/01/2026")},
       R"({"a":{"d":{"operation":"betweenDate","options":[{"name":"endDate","value":"02/01/2026"},)"
       R"({"name":"startDate","value":"01/01/2026"}]}}})"},
      {{Path("a.d").Eq(1).DateBefore("01/01/2026")},
       R"({"a":{"d":{"operation":"lessThanDate","options":[{"name":"date","value":"01/01/2026"}]}}})"},
      {{Path("a.notes").IsNull()}, R"({"a":{"notes":{"operation":"is null"}}})"},
      {{}, "{}"},
      {{Path("").Eq(1)}, "{}"},
      {{Path("type.keyName").Eq("VIRTUAL_SERVER_INSTANCE")},
       R"({"type":{"keyName":{"operation":"VIRTUAL_SERVER_INSTANCE"}}})"},
      {{Path("resourceRecords.ttl").Eq(900), Path("resourceRecords.domainId").Eq(7),
        Path("resourceRecords.host").Eq("www"), Path("resourceRecords.type").Eq("a"),
        Path("resourceRecords.data").Eq("10.0.0.1")},
       R"({"resourceRecords":{"data":{"operation":"10.0.0.1"},"domainId":{"operation":7},)"
       R"("host":{"operation":"www"},"ttl":{"operation":900},"type":{"operation":"a"}}})"},
      {{Path("a.b").Eq(1), Path("a.b").Eq(2)}, R"({"a":{"b":{"operation":2}}})"},
  };
  // Compares text, so key order counts: ttl, domainId, host, type, data must come out as data,
  // domainId, host, ttl, type.
  for (const auto& c : cases) EXPECT_EQ(Build(c.filters), c.json);
  EXPECT_EQ(Path("x.y").NotEq("z").Build(), R"({"x":{"y":{"operation":"!= z"}}})");
  // An option without an operator still writes the operation key, with empty text.
  EXPECT_EQ(Path("x.y").Opt("k", 1).Build(), R"({"x":{"y":{"operation":"","options":[{"name":"k","value":1}]}}})");
}

TEST(Filter, OperatorsTable) {
  using F = api::filter::Filter;
  struct Case {
    F filter;
    const char* op;
  };
  // One path serves all the rows. Each Case stores its own Filter, so a later call on base cannot
  // change an Op already stored.
  F base = Path("p");
  for (const Case& c :
       {Case{base.NotLike(1), "!~"}, Case{base.LessThan(1), "<"}, Case{base.LessThanOrEqual(1), "<="},
        Case{base.GreaterThanOrEqual(1), ">="}, Case{base.Contains(1), "*="}, Case{base.NotContains(1), "!*="},
        Case{base.StartsWith(1), "^="}, Case{base.NotStartsWith(1), "!^="}, Case{base.EndsWith(1), "$="},
        Case{base.NotEndsWith(1), "!$="}, Case{base.NotNull(), "not null"}, Case{base.Date("d"), "isDate"},
        Case{base.DateAfter("d"), "greaterThanDate"}}) {
    // Checks the operator alone; how it is joined to its value is covered by the JSON table above.
    EXPECT_EQ(c.filter.Op, c.op);
  }
  // A date does not go into Val; the DateBefore row above shows one written under options.
  EXPECT_FALSE(base.Date("d").Val);
}

}  // namespace
