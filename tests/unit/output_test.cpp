// The JSON documents the commands print for scripts: records written from their
// field tables, objects of the commands' own members, and a long listing put in
// order through its spool file; and the command lines that ask for one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "api/datatypes/json/decode.h"
#include "api/datatypes/records.h"
#include "plugin/output/document.h"
#include "plugin/output/format.h"
#include "plugin/output/json.h"
#include "plugin/output/listing.h"

namespace dt = api::datatypes;
using plugin::output::JsonDocument;
using plugin::output::JsonListing;
using plugin::output::JsonObject;

namespace {

template <class R>
R decoded(std::string_view text) {
  R record;
  EXPECT_TRUE(dt::json::Unmarshal(text, record)) << text;
  return record;
}

// Members in field order whatever order they came in; absent ones left out, an
// empty list kept; numbers, booleans and nested records as JSON; dates to the
// second in the zone received.
TEST(JsonOutput, RecordsAsTheApiNamedTheirMembers) {
  const struct {
    std::string_view answer;
    std::string_view printed;
  } cases[] = {
      {R"({})", "{}\n"},
      {R"({"id":7,"unknown":{"x":1}})", "{\n  \"id\": 7\n}\n"},
      {R"({"hostname":"web1","id":-3,"accountId":0,"privateNetworkOnlyFlag":false,"localDiskFlag":true})",
       "{\n  \"accountId\": 0,\n  \"hostname\": \"web1\",\n  \"id\": -3,\n  \"localDiskFlag\": true,\n"
       "  \"privateNetworkOnlyFlag\": false\n}\n"},
      {R"({"createDate":"2024-01-01T08:00:00-06:00","modifyDate":"2024-01-02T09:30:00.123456Z"})",
       "{\n  \"createDate\": \"2024-01-01T08:00:00-06:00\",\n  \"modifyDate\": \"2024-01-02T09:30:00Z\"\n}\n"},
      {R"({"datacenter":{"name":"dal10"},"tagReferences":[],"networkVlans":[{"id":1},{}]})",
       "{\n  \"datacenter\": {\n    \"name\": \"dal10\"\n  },\n  \"networkVlans\": [\n    {\n      \"id\": 1\n"
       "    },\n    {}\n  ],\n  \"tagReferences\": []\n}\n"},
      {R"({"billingItem":{"recurringFee":"12.50","nextInvoiceTotalRecurringAmount":0.1,"children":[{}]}})",
       "{\n  \"billingItem\": {\n    \"nextInvoiceTotalRecurringAmount\": 0.1,\n    \"children\": [\n"
       "      {}\n    ],\n    \"recurringFee\": 12.5\n  }\n}\n"},
      {R"({"billingItem":{"recurringFee":3}})", "{\n  \"billingItem\": {\n    \"recurringFee\": 3\n  }\n}\n"},
      {R"({"notes":"a \"b\"\n\u001b[31mred\u0007 \u009b é"})",
       "{\n  \"notes\": \"a \\\"b\\\"\\n\\u001b[31mred\\u0007 \\u009b é\"\n}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonDocument(decoded<dt::Virtual_Guest>(c.answer)), c.printed) << c.answer;
  }
}

TEST(JsonOutput, ListsOfRecordsAndOfNumbers) {
  EXPECT_EQ(JsonDocument(std::vector<dt::Software_Component_Password>{}), "[]\n");
  const std::vector<dt::Software_Component_Password> passwords = {{.Password = "p\tw", .Username = "root"},
                                                                  {.Password = std::nullopt, .Username = "admin"}};
  EXPECT_EQ(JsonDocument(passwords),
            "[\n  {\n    \"password\": \"p\\tw\",\n    \"username\": \"root\"\n  },\n  {\n    \"username\": "
            "\"admin\"\n  }\n]\n");
  const auto configuration =
      decoded<dt::Container_Hardware_Server_Configuration>(R"({"sshKeyIds":[3,1],"imageTemplateId":9})");
  EXPECT_EQ(JsonDocument(configuration), "{\n  \"imageTemplateId\": 9,\n  \"sshKeyIds\": [\n    3,\n    1\n  ]\n}\n");
}

// The members in the order added, each kind written as in a record; records and
// objects of our own nested at their depth; an absent member and an empty object.
TEST(JsonObjectTest, WritesTheMembersInTheOrderAdded) {
  EXPECT_EQ(JsonObject().Document(), "{}\n");
  EXPECT_EQ(JsonObject().Add("id", 7).Add("result", false).AddIf("ready", std::optional<bool>()).Document(),
            "{\n  \"id\": 7,\n  \"result\": false\n}\n");
  const auto record = decoded<dt::Dns_Domain_ResourceRecord>(R"({"type":"a","data":"10.0.0.1","id":5})");
  EXPECT_EQ(JsonObject()
                .Add("id", std::int64_t{-1})
                .Add("aRecord", record)
                .Add("note", std::string("a \"b\"\n\x1b"))
                .Add("source", "built-in")
                .Add("timeout", JsonObject(1).Add("value", 60).Add("none", JsonObject(2)))
                .Document(),
            "{\n  \"id\": -1,\n  \"aRecord\": {\n    \"data\": \"10.0.0.1\",\n    \"id\": 5,\n"
            "    \"type\": \"a\"\n  },\n  \"note\": \"a \\\"b\\\"\\n\\u001b\",\n  \"source\": \"built-in\",\n"
            "  \"timeout\": {\n    \"value\": 60,\n    \"none\": {}\n  }\n}\n");
}

TEST(AsksForJson, SeesTheOptionBeforeTheCommandLineIsParsed) {
  const struct {
    std::vector<std::string> args;
    bool json;
  } cases[] = {
      {{"vs-list", "--output", "json"}, true},
      {{"vs-list", "--output=json", "--cpu", "x"}, true},
      {{"vs-pause", "-output", "json", "1", "2"}, true},
      {{"vs-pause", "1", "-output=json"}, true},
      {{"vs-list", "--output", "table"}, false},
      {{"vs-list", "--output", "JSON"}, false},
      {{"vs-list", "--output"}, false},
      {{"vs-list", "json"}, false},
      {{"vs-list", "--", "--output", "json"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plugin::output::AsksForJson(c.args), c.json) << testing::PrintToString(c.args);
  }
}

std::string tempFolder() {
  const auto folder = std::filesystem::temp_directory_path() / ("nb-output-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder.string();
}

// The spool gives back each element's text in the order asked, the same bytes
// as the whole array written in memory: elements in and across its file's
// pieces, in the order added, reversed and shuffled.
TEST(JsonListing, PrintsTheElementsInTheOrderGiven) {
  const std::string folder = tempFolder();
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{5000}}) {
    std::vector<dt::Virtual_Guest> guests(count);
    for (std::size_t i = 0; i < count; ++i) {
      guests[i].Id = static_cast<std::int64_t>(i);
      guests[i].Notes = std::string(i * 37 % 700, 'n');  // some 1.7 MB in all: pieces of 1 MiB
      if (i % 3 == 0) guests[i].Datacenter = dt::Location{.Id = 1, .Name = "dal10"};
    }
    auto listing = JsonListing::Create(folder);
    ASSERT_TRUE(listing) << listing.error().Text();
    for (const auto& guest : guests) ASSERT_TRUE(listing->Add(guest));

    std::vector<std::size_t> inOrder(count);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    std::vector<std::size_t> reversed(inOrder.rbegin(), inOrder.rend());
    std::vector<std::size_t> shuffled = inOrder;
    for (std::size_t i = 0; i + 1 < count; i += 2) std::swap(shuffled[i], shuffled[count - 1 - i / 2]);
    for (const auto& order : {inOrder, reversed, shuffled}) {
      std::vector<dt::Virtual_Guest> expected;
      for (const std::size_t position : order) expected.push_back(guests[position]);
      std::ostringstream out;
      sdk::terminal::Output output(out);
      ASSERT_TRUE(listing->Print(output, order));
      EXPECT_EQ(out.str(), JsonDocument(expected)) << count;
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(JsonListing, AFolderThatCannotHoldItIsNamed) {
  const auto listing = JsonListing::Create("/nonexistent/nb-folder");
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().Text(),
            "Could not create the listing's temporary file in /nonexistent/nb-folder: No such file or directory. "
            "Check that the folder is writable and its disk has room.");
}

}  // namespace
