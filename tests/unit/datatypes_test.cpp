// API records and their JSON / XML-RPC forms, Time, Float64, SetComplexType
// and the API error text.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/datatypes/complex_type.h"
#include "api/datatypes/float64.h"
#include "api/datatypes/json/decode.h"
#include "api/datatypes/json/encode.h"
#include "api/datatypes/json/listing.h"
#include "api/datatypes/memory_budget.h"
#include "api/datatypes/records.h"
#include "api/datatypes/xmlrpc/decode.h"
#include "api/datatypes/xmlrpc/encode.h"
#include "api/datatypes/xmlrpc/plain.h"
#include "api/nb/error.h"

namespace dt = api::datatypes;
using dt::json::Marshal;
using dt::json::Unmarshal;

namespace {

// Field lists follow the byte order of the wire names in every record.
static_assert(dt::FieldsSorted(dt::Virtual_Guest::Fields()));
static_assert(dt::FieldsSorted(dt::Dns_Domain_ResourceRecord::Fields()));
static_assert(dt::FieldsSorted(dt::Container_Product_Order::Fields()));
static_assert(dt::FieldsSorted(dt::Billing_Item_Virtual_Guest::Fields()));
static_assert(dt::FieldsSorted(dt::Container_Virtual_Guest_Configuration::Fields()));
// AllFields counts the members a record inherits together with its own. A member added to or taken
// from a base therefore changes the number here, although the derived record's own field list
// stays the same.
static_assert(std::tuple_size_v<decltype(dt::AllFields<dt::Dns_Domain_ResourceRecord_AType>())> == 12);
static_assert(std::tuple_size_v<decltype(dt::AllFields<dt::Container_Product_Order_Virtual_Guest_Upgrade>())> == 6);

// Fails the test through EXPECT, because ASSERT can only be used in a function returning void. An
// unreadable text gives a default Time, so the caller goes on and its own comparison runs on that
// value.
dt::Time mustTime(std::string_view text) {
  auto t = dt::ParseTime(text);
  EXPECT_TRUE(t) << text;
  return t.value_or(dt::Time{});
}

TEST(JsonRecords, DecodesOnlyPresentMembersAndEncodesThemBack) {
  dt::Virtual_Guest guest;
  // The unknown member nests lists, an object and a null, so the decoder has to step over a whole
  // value and not just one token before it reaches the closing brace.
  ASSERT_TRUE(Unmarshal(R"({"id":42,"hostname":"web1","unknown":{"deep":[1,2,{"x":null}]}})", guest));
  dt::Virtual_Guest expected;
  expected.Id = 42;
  expected.Hostname = "web1";
  EXPECT_EQ(guest, expected);
  // The skipped member is not kept anywhere, so it does not come back. The members are written in
  // the order of the field list, hostname before id, not in the order in which they arrived.
  EXPECT_EQ(Marshal(guest), R"({"hostname":"web1","id":42})");
}

TEST(JsonRecords, DecodesAWholeListingRecord) {
  // In a raw literal the backslash reaches the decoder, which has to turn the escape 0031 into the
  // digit 1 and so read db1. The members stand in another order than the field lists, which
  // decoding must not mind.
  const char* text = R"({
    "id": 7, "hostname": "db\u0031", "domain": "example.com", "maxCpu": 4, "maxMemory": 8192,
    "datacenter": {"id": 3, "name": "dc01"}, "powerState": {"name": "Running"},
    "createDate": "2026-01-02T03:04:05-06:00", "provisionDate": null,
    "billingItem": {"recurringFee": "12.50", "nextInvoiceTotalRecurringAmount": 3,
                    "children": [{"nextInvoiceTotalRecurringAmount": "0.5"}],
                    "orderItem": {"order": {"userRecord": {"username": "alice"}}}},
    "tagReferences": [{"tag": {"name": "dev"}}, {"tag": null}],
    "blockDevices": [{"device": "0", "diskImage": {"capacity": 25}}],
    "operatingSystem": {"passwords": [{"username": "root", "password": "s3cret"}],
                        "softwareLicense": {"softwareDescription": {"name": "Ubuntu", "version": "24.04"}}},
    "privateNetworkOnlyFlag": false
  })";
  dt::Virtual_Guest g;
  ASSERT_TRUE(Unmarshal(text, g));
  dt::Virtual_Guest e;
  e.Id = 7;
  e.Hostname = "db1";
  e.Domain = "example.com";
  e.MaxCpu = 4;
  e.MaxMemory = 8192;
  // The expected records are aggregates filled by position, so these initializers depend on the
  // order of the fields in each record. A field inserted in the middle shifts the values that
  // follow it.
  e.Datacenter = dt::Location{3, "dc01"};
  e.PowerState = dt::Virtual_Guest_Power_State{"Running"};
  e.CreateDate = mustTime("2026-01-02T03:04:05-06:00");
  // The billing numbers arrive both bare (3) and as quoted text (12.50 and 0.5). All of them land
  // in the same kind of decimal member, and the trailing zero of 12.50 is lost.
  dt::Billing_Item_Virtual_Guest billing;
  billing.NextInvoiceTotalRecurringAmount = 3;
  billing.Children = std::vector<dt::Billing_Item>{dt::Billing_Item{0.5}};
  billing.OrderItem = dt::Billing_Order_Item{dt::Billing_Order{dt::User_Customer{std::nullopt, "alice"}}};
  billing.RecurringFee = 12.5;
  e.BillingItem = billing;
  // A null member leaves the member unset but does not remove the element around it: the second
  // reference stays in the list as a default record, so the list has two elements.
  e.TagReferences = std::vector<dt::Tag_Reference>{dt::Tag_Reference{dt::Tag{"dev"}}, dt::Tag_Reference{}};
  e.BlockDevices = std::vector<dt::Virtual_Guest_Block_Device>{
      dt::Virtual_Guest_Block_Device{std::nullopt, "0", dt::Virtual_Disk_Image{25}, std::nullopt}};
  dt::Software_Component_OperatingSystem os;
  // The password comes first here although the text gives the username first: the initializer
  // follows the byte order of the wire names, in which password sorts before username.
  os.Passwords = std::vector<dt::Software_Component_Password>{{"s3cret", "root"}};
  os.SoftwareLicense = dt::Software_License{dt::Software_Description{"Ubuntu", "24.04"}};
  e.OperatingSystem = os;
  e.PrivateNetworkOnlyFlag = false;
  EXPECT_EQ(g, e);
  // Checks the printed form beside the comparison of records, so that the offset -06:00 is seen to
  // survive decoding and is not turned into UTC.
  EXPECT_EQ(g.CreateDate->String(), "2026-01-02T03:04:05-06:00");
}

// A member is left out when it is unset or an empty list, not when it is false: localDiskFlag is
// set to false and must be written, while sshKeys holds an empty list and must not appear.
TEST(JsonRecords, EncodesFieldOrderBooleansAndLeavesEmptyListsOut) {
  dt::Virtual_Guest g;
  g.StartCpus = 1;
  g.Hostname = "web1";
  g.Datacenter = dt::Location{std::nullopt, "dc01"};
  g.LocalDiskFlag = false;
  g.SshKeys = std::vector<dt::Security_Ssh_Key>{};
  // Holds one character of each kind that the encoder treats in its own way. The quote, the line
  // end and the control byte 01 are escaped, the angle brackets stay as they are, and the byte ff,
  // which is not valid UTF-8, becomes the replacement character EF BF BD.
  g.Notes = "a \"quoted\"\n<tag> \x01 \xff";
  EXPECT_EQ(Marshal(g),
            "{\"datacenter\":{\"name\":\"dc01\"},\"hostname\":\"web1\",\"localDiskFlag\":false,"
            "\"notes\":\"a \\\"quoted\\\"\\n<tag> \\u0001 \xEF\xBF\xBD\",\"startCpus\":1}");
  // A derived record writes its base's members as its own.
  dt::Dns_Domain_ResourceRecord_AType a;
  a.Host = "www";
  a.Ttl = 900;
  EXPECT_EQ(Marshal(a), R"({"host":"www","ttl":900})");
}

// A decimal member takes a number with or without quotes and nothing else. The position in the
// errors counts from zero: the opening brace, the ten bytes of the quoted name and the colon make
// 12, so byte 12 is the first of the value. The quoted excerpt runs to the end of the text, which
// is why the closing brace shows in it.
TEST(JsonRecords, Float64AcceptsNumbersAndQuotedNumbersOnly) {
  struct Case {
    const char* member;
    std::optional<double> value;
    const char* error;
  };
  for (const Case& c : {Case{"12.5", 12.5, ""}, Case{"\"12.5\"", 12.5, ""}, Case{"0", 0.0, ""},
                        Case{"true", std::nullopt,
                             "expected a number for the member capacity of Product_Item at byte 12, found 'true}'"},
                        Case{"\"abc\"", std::nullopt,
                             "expected a number for the member capacity of Product_Item at byte 12, found '\"abc\"}'"},
                        Case{"{}", std::nullopt,
                             "expected a number for the member capacity of Product_Item at byte 12, found '{}}'"}}) {
    dt::Product_Item item;
    auto status = Unmarshal(std::string("{\"capacity\":") + c.member + "}", item);
    if (c.value) {
      ASSERT_TRUE(status) << c.member;
      EXPECT_EQ(item.Capacity, c.value);
    } else {
      ASSERT_FALSE(status) << c.member;
      EXPECT_EQ(status.error().Text(), c.error);
    }
  }
  // Quotes are accepted on reading only; a decimal is written as a bare number.
  EXPECT_EQ(Marshal(dt::Product_Item{12.5, std::nullopt, std::nullopt}), R"({"capacity":12.5})");
}

TEST(JsonRecords, RejectsHostileInputWithoutCrashing) {
  dt::Virtual_Guest g;
  // A decoder that called itself once per bracket would use up the stack at this depth. The first
  // text puts the nesting inside a skipped member, the second at the place of the record itself.
  std::string deep(100000, '[');
  EXPECT_FALSE(Unmarshal("{\"unknown\":" + deep + "}", g));
  EXPECT_FALSE(Unmarshal(std::string(100000, '{'), g));
  // Too large for 64 bits: it has to be refused, not wrapped or clamped to a value that looks like
  // a real id.
  EXPECT_FALSE(Unmarshal(R"({"id":123456789012345678901234567890})", g));
  // C3 opens a two-byte UTF-8 character, but 28 is an ordinary parenthesis and no continuation
  // byte. Decoding refuses such a text, whereas encoding replaces a bad byte.
  EXPECT_FALSE(Unmarshal("{\"hostname\":\"\xC3\x28\"}", g));
  EXPECT_FALSE(Unmarshal(R"({"createDate":"yesterday"})", g));
  // Quotes around a number are accepted for decimal members but not for whole-number members such
  // as id.
  EXPECT_FALSE(Unmarshal(R"({"id":"7"})", g));
  EXPECT_FALSE(Unmarshal("", g));
  // What follows the record counts too: another word or a second closing brace makes the whole
  // text invalid, while blanks and line ends, as in the accepted text below, do not.
  EXPECT_FALSE(Unmarshal(R"({"id":1} x)", g));
  EXPECT_FALSE(Unmarshal(R"({"id":1}})", g));
  EXPECT_TRUE(Unmarshal("{\"id\":1} \n", g));
  std::vector<dt::Virtual_Guest> list;
  EXPECT_FALSE(Unmarshal(R"([{"id":1},)", list));
}

// A NUL would cut a text wherever it is passed on as a C string, and XML-RPC cannot carry
// one: a text the record keeps is refused when it holds one, a member it skips is not read.
TEST(JsonRecords, ATextHoldingANulIsRefused) {
  // Each case gives either an error or the expected hostname. In the escaped cases the byte
  // position is that of the opening quote of the value, for example 8 + 13 + 8 = 29 for
  // datacenter.name, and the excerpt shows the backslash doubled. A doubled backslash in the input
  // is a plain backslash followed by u0000b, which holds no NUL. The last text needs its length of
  // 18 spelled out, because a C string would end at the NUL.
  const struct {
    std::string text;
    std::string error;  // empty: decoded
    std::optional<std::string> hostname = std::nullopt;
  } cases[] = {
      {R"({"hostname":"a\u0000b"})",
       R"(expected a text without NUL characters for the member hostname of Virtual_Guest at byte 12, found '"a\\u0000b"}')"},
      {R"({"id":1,"datacenter":{"name":"\u0000"}})",
       R"(expected a text without NUL characters for the member datacenter.name of Virtual_Guest at byte 29, found '"\\u0000"}}')"},
      {R"({"tagReferences":[{"tag":{"name":"t\u0000"}}]})",
       R"(expected a text without NUL characters for the member tagReferences.tag.name of Virtual_Guest at byte 33, found '"t\\u0000"}}]}')"},
      {R"({"unknown":"a\u0000b","hostname":"web"})", "", "web"},
      {R"({"hostname":"a\\u0000b"})", "", R"(a\u0000b)"},
      // Unescaped, a NUL is a control character, which no JSON text holds.
      {std::string("{\"hostname\":\"a\0b\"}", 18), "the text is not valid JSON"},
  };
  for (const auto& c : cases) {
    dt::Virtual_Guest guest;
    const auto status = Unmarshal(c.text, guest);
    if (c.error.empty()) {
      ASSERT_TRUE(status) << c.text << ": " << status.error().Text();
      EXPECT_EQ(guest.Hostname, c.hostname) << c.text;
    } else {
      ASSERT_FALSE(status) << c.text;
      EXPECT_EQ(status.error().Text(), c.error) << c.text;
    }
  }
}

// A listing of several MB, whose texts are mostly multi-byte characters and
// escapes, so that a window boundary falls inside strings, characters and
// escapes; unknown members hold brackets and commas in strings and nested lists.
std::string longListing(std::size_t indent) {
  // Leading blanks move every later byte by the same amount, so calling this with different
  // indents puts the window boundaries on other bytes of the same elements.
  std::string text(indent, ' ');
  text += "[";
  for (int i = 0; i < 1500; ++i) {
    // Every seventh separator has blanks and a line end around the comma. Tests that edit the text
    // near an element must know which kind stands before it.
    if (i != 0) text += i % 7 == 0 ? " ,\n " : ",";
    // Elements 99, 199 and so on are null, 15 in all. They still count as elements, so the index
    // in the decoded list stays equal to i.
    if (i % 100 == 99) {
      text += "null";
      continue;
    }
    std::string note;
    // One repetition is 22 bytes: characters of two, three and four bytes, an escaped quote, an
    // escaped backslash, then a bracket, a comma and a brace that are only text. A walk that
    // misread an escape would take these for the end of an element. With 100 to 122 repetitions a
    // note has 2200 to 2684 bytes, so the boundaries fall on changing places in the pattern.
    for (int k = 0; k < 100 + i % 23; ++k) note += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\\\"\\\\],{\\\"x\\\":";
    text += fmt::format(R"({{"id":{},"unknown":["],{{",[{{"a":"}}"}}],null],"notes":"{}","hostname":"h{}",)"
                        R"("tagReferences":[{{"tag":{{"name":"t{}"}}}},null]}})",
                        i, note, i, i % 5);
  }
  text += "]";
  return text;
}

TEST(JsonRecords, LongListingsDecodeAsOneWhateverTheWindowBoundaries) {
  // The text does not change apart from the blanks in front, so each indent must give the same
  // records. The whole decoding serves as the reference because there the listing is a member of a
  // record and not the top-level list.
  for (std::size_t indent : {0, 1, 2, 3, 5, 8, 13}) {
    std::string text = longListing(indent);
    // Keeps the test meaningful if the window is ever enlarged: with fewer than three windows of
    // text, hardly any boundary would be crossed.
    ASSERT_GT(text.size(), 3 * dt::json::detail::kListingWindow);
    std::vector<dt::Virtual_Guest> listing;
    ASSERT_TRUE(Unmarshal(text, listing)) << indent;
    dt::Container_Product_Order whole;  // the same elements decoded in one piece
    ASSERT_TRUE(Unmarshal(R"({"virtualGuests":)" + text + "}", whole)) << indent;
    ASSERT_EQ(listing.size(), 1500u);
    EXPECT_TRUE(listing == *whole.VirtualGuests) << indent;
    EXPECT_EQ(listing[1234].Hostname, "h1234");
    // Element 1234 has the tag t4 since 1234 % 5 is 4, and it is not one of the nulls since 1234 %
    // 100 is 34.
    EXPECT_EQ(listing[1234].TagReferences->at(0).Tag->Name, "t4");
    EXPECT_EQ(listing[99], dt::Virtual_Guest{});
  }
}

TEST(JsonRecords, LongListingsHoldElementsLargerThanAWindow) {
  // No comma between elements occurs for three windows, so the decoder has to take in more text
  // until the long element is complete. The short elements on both sides show that it starts and
  // goes on at the right places.
  std::string big(3 * dt::json::detail::kListingWindow, 'x');
  std::string text = R"([{"id":1},{"notes":")" + big + R"("},{"id":3}])";
  std::vector<dt::Virtual_Guest> listing;
  ASSERT_TRUE(Unmarshal(text, listing));
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing[1].Notes, big);
  EXPECT_EQ(listing[2].Id, 3);
}

TEST(JsonRecords, LongListingsFailAsAWholeTextWould) {
  const std::string text = longListing(0);
  // Element 900 is chosen with care: 900 % 7 is 4, so a bare comma stands directly before it and
  // middle - 1 is that comma. Before an element divisible by seven a blank would stand there, and
  // the missing comma case would remove nothing that matters.
  const std::size_t middle = text.find(R"({"id":900,)");
  ASSERT_NE(middle, std::string::npos);
  struct Case {
    std::string name;
    std::string text;
  };
  // The search text for element 900 is 10 bytes long, hence middle + 10 to leave out exactly the
  // part being replaced. Each fault but those at the end of the text lies well behind the first
  // elements, so decoding has begun before it is met.
  const Case cases[] = {
      {"wrong type", text.substr(0, middle) + R"({"id":"900",)" + text.substr(middle + 10)},
      {"missing comma", text.substr(0, middle - 1) + text.substr(middle)},
      {"doubled comma", text.substr(0, middle) + "," + text.substr(middle)},
      {"comma before the end", text.substr(0, text.size() - 1) + ",]"},
      {"unterminated", text.substr(0, text.size() - 1)},
      {"content after", text + " x"},
      {"closed twice", text + "]"},
      {"unclosed string", text.substr(0, middle) + R"({"notes":"open)"},
  };
  for (const auto& c : cases) {
    std::vector<dt::Virtual_Guest> listing;
    // The status alone tells whether the list may be used; nothing is asserted about what the
    // vector holds after a failure.
    auto status = Unmarshal(c.text, listing);
    ASSERT_FALSE(status) << c.name;
    dt::Container_Product_Order whole;
    auto wholeStatus = Unmarshal(R"({"virtualGuests":)" + c.text + "}", whole);
    ASSERT_FALSE(wholeStatus) << c.name;
    // The same fault, seen from one level further out: the same place in the
    // text (the listing starts 17 bytes later there), one member further in.
    if (c.name == "wrong type") {
      // The excerpt begins at the faulty value and is cut after 24 bytes with three dots. It stops
      // inside the unknown member, so it must be the same whether the text was decoded in windows
      // or whole.
      const std::string found = " found '\"900\",\"unknown\":[\"],{\",['...";
      // The value begins 6 bytes into the element, behind the brace, the quoted id and the colon.
      // The position counts from the start of the whole listing, so a decoder working window by
      // window has to add what it has already passed.
      EXPECT_EQ(status.error().Text(), "expected a whole number for the member id of Virtual_Guest at byte " +
                                           std::to_string(middle + 6) + "," + found);
      EXPECT_EQ(wholeStatus.error().Text(),
                "expected a whole number for the member virtualGuests.id of Container_Product_Order at byte " +
                    std::to_string(middle + 6 + 17) + "," + found);
    }
  }
}

// The cut of a window, found a block of bytes at a time (with the widest
// vectors the processor has, and with the narrowest), is where a plain walk
// finds it: escapes, strings and brackets falling on every side of a block's edge.
TEST(JsonRecords, ListingCutsFallWhereAPlainWalkPutsThem) {
  // The reference for ListingCut, one byte at a time. It starts inside a list and returns the
  // first comma between elements at or after from, or the bracket that closes the list wherever
  // that stands, even before from. When there is neither, it returns the size of the text.
  const auto walk = [](std::string_view text, std::size_t pos, std::size_t from) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = pos; i < text.size(); ++i) {
      const char c = text[i];
      if (inString) {
        // Steps over the escaped byte, so an escaped quote does not end the string. When the
        // backslash is the last byte, i passes the end and the loop stops, giving the size of the
        // text.
        if (c == '\\') ++i;
        inString = c != '"';
      } else if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && depth-- == 0) {
        // The depth is compared before it is lowered: at zero the bracket closes the list itself
        // and is the answer, above zero it only closes something nested. Which of the two kinds of
        // bracket it is plays no part in the cut.
        return i;
      } else if (c == ',' && depth == 0 && i >= from) {
        return i;
      }
    }
    return text.size();
  };
  // Half the texts have no backslash at all, which blocks are read differently for.
  const std::vector<std::string> pieces[] = {
      {R"("a\\",)", R"("\"],{",)", R"({"k":[1,{"x":"\\\""}]},)", R"("\\\\\"",)", "7,", R"("",)"},
      {R"("a],{",)", R"({"k":[1,{"x":"}"}]},)", R"([[[]],{}],)", "7,", R"("",)", R"({"a":"[","b":"]"},)"}};
  // A fixed seed makes the texts the same on every run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition, and the choices below use shifted bits because the lowest bits
  // of such a generator repeat after a few steps.
  std::uint32_t seed = 1;
  for (int round = 0; round < 4000; ++round) {
    const auto& kinds = pieces[round % 2];
    std::string text;
    while (text.size() < 300) {
      seed = seed * 1103515245 + 12345;
      text += kinds[(seed >> 16) % kinds.size()];
      // About one piece in five is followed by up to 69 plain letters. They shift the following
      // quotes and brackets against the edges of the blocks; without them the short pieces would
      // fall on fewer distinct places.
      if ((seed >> 8) % 5 == 0) text.append((seed >> 4) % 70, 'x');
    }
    if (round % 3 == 0) text += "]";
    if (round % 7 == 0) text.resize(text.size() - (seed >> 20) % 40);  // cut inside a string or an escape
    // The starting points lie at the beginning, on both sides of byte 64 and further in. The last,
    // 1000, is beyond the end of each text, which stays below 400 bytes, so commas no longer count
    // and only a closing bracket or the end of the text can be found.
    for (std::size_t from : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{130}, std::size_t{1000}}) {
      const std::size_t expected = walk(text, 0, from);
      const auto cut = &dt::json::detail::ListingCut;
      dt::json::detail::CutWalk whole;
      EXPECT_EQ(cut(text, whole, from), expected) << text << " " << from;
      // The same text arriving in pieces: the walk goes on where it stopped.
      const std::size_t piece = 1 + (seed >> 12) % 90;
      // The walk keeps its place, its depth and whether it is inside a string between calls. It
      // must therefore be given the same text from the start, only longer, and not just the new
      // piece.
      dt::json::detail::CutWalk resumed;
      std::size_t found = 0;
      for (std::size_t end = piece;; end += piece) {
        const std::string_view arrived = std::string_view(text).substr(0, std::min(end, text.size()));
        found = cut(arrived, resumed, from);
        // A result equal to the size of what has arrived means that no cut was found yet, so more
        // is given. Once everything has arrived, that same size is a proper answer and the loop
        // must end.
        if (found != arrived.size() || arrived.size() == text.size()) break;
      }
      EXPECT_EQ(found, expected) << text << " " << from << " " << piece;
    }
  }
}

// The elements of a listing taken one at a time are decoded into one record
// again and again: each holds what its own object holds, never a member, a
// nested record or a list element that an element before it had.
TEST(JsonListingDecoder, EachElementHoldsOnlyWhatItsObjectHolds) {
  // The members come and go with different periods so that neighbours differ: hostname on even
  // elements, a billing item with an order when i % 3 is 0 and with only a fee when it is 1, and 0
  // to 3 tags by i % 4. Anything left over from the element before would show in the comparison.
  std::string text = "[";
  for (int i = 0; i < 6000; ++i) {
    if (i != 0) text += ",";
    if (i % 50 == 49) {
      text += "null";
      continue;
    }
    text += fmt::format(R"({{"id":{})", i);
    if (i % 2 == 0) text += fmt::format(R"(,"hostname":"a-rather-long-host-name-{}")", i);
    if (i % 3 == 0) text += R"(,"billingItem":{"orderItem":{"order":{"userRecord":{"username":"someone"}}}})";
    if (i % 3 == 1) text += R"(,"billingItem":{"recurringFee":1.5})";
    text += R"(,"tagReferences":[)";
    for (int t = 0; t < i % 4; ++t) text += fmt::format(R"({}{{"tag":{{"name":"t{}"}}}})", t == 0 ? "" : ",", t);
    text += "]}";
  }
  text += "]";
  ASSERT_GT(text.size(), 2 * dt::json::detail::kListingWindow);
  std::vector<dt::Virtual_Guest> whole;
  ASSERT_TRUE(Unmarshal(text, whole));
  std::vector<dt::Virtual_Guest> taken;
  // The callback gets a reference to the record that the decoder uses again for the next element,
  // so it copies what it wants to keep. The default Status it returns means success and lets the
  // decoding go on.
  const dt::Each<dt::Virtual_Guest> each{[&](dt::Virtual_Guest& guest) {
    taken.push_back(guest);
    return sdk::errors::Status{};
  }};
  simdjson::ondemand::parser parser;
  dt::MemoryBudget budget(text.size());
  dt::json::ListingDecoder listing(parser, each, budget, text.size());
  // 4093 is odd and does not divide the usual powers of two, so the ends of the pieces drift
  // through the elements and the blocks instead of meeting the same place each time.
  for (std::size_t pos = 0; pos < text.size(); pos += 4093) {
    ASSERT_TRUE(listing.Feed(std::string_view(text).substr(pos, 4093)));
  }
  ASSERT_TRUE(listing.Finish());
  ASSERT_EQ(taken.size(), 6000u);
  EXPECT_TRUE(taken == whole);
  // Each of these elements lacks something that its predecessor had: 0 has a hostname and 1 does
  // not, 1 has a billing item and 2 does not, 3 has an order and three tags while 4 has only a fee
  // and an empty list.
  EXPECT_FALSE(taken[1].Hostname);
  EXPECT_FALSE(taken[2].BillingItem);
  EXPECT_FALSE(taken[4].BillingItem->OrderItem);
  EXPECT_EQ(taken[4].TagReferences->size(), 0u);
  EXPECT_EQ(taken[49], dt::Virtual_Guest{});  // null, after a server with every member
}

// A listing fed in pieces decodes to the elements, or fails with the words,
// of decoding it whole, wherever the pieces end: also just past the cut of a
// window, when the text that a failure quotes has not arrived yet.
TEST(JsonListingDecoder, PiecesDecodeAsTheWholeText) {
  const std::string text = longListing(0);
  const std::size_t middle = text.find(R"({"id":900,)");
  // Finds where the decoder's first window ends. The walk starts at byte 1, behind the opening
  // bracket, which holds only because this text has no blanks in front, and it takes the first
  // comma between elements that lies a full window further on.
  const auto firstCutOf = [](std::string_view listing) {
    dt::json::detail::CutWalk walk{.at = 1};
    return dt::json::detail::ListingCut(listing, walk, 1 + dt::json::detail::kListingWindow);
  };
  const std::size_t firstCut = firstCutOf(text);
  // Searches backwards from the cut, which gives the last tag list that begins before it.
  // Replacing that member by a number puts the fault at the very end of the first window, so the
  // excerpt in the error has to reach over the cut.
  const std::size_t lastMember = text.rfind(R"("tagReferences":)", firstCut);
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"valid", text},
      {"wrong type", text.substr(0, middle) + R"({"id":"900",)" + text.substr(middle + 10)},
      {"missing comma", text.substr(0, middle - 1) + text.substr(middle)},
      {"unterminated", text.substr(0, text.size() - 1)},
      {"content after", text + " x"},
      {"a bad last member before the cut",
       text.substr(0, lastMember) + R"("tagReferences":7})" + text.substr(firstCut)},
  };
  for (const auto& c : cases) {
    std::vector<dt::Virtual_Guest> whole;
    const auto wholeStatus = Unmarshal(c.text, whole);
    // Makes sure of the reference first: the valid text alone may decode. Otherwise two decodings
    // failing in the same way would pass for agreement.
    ASSERT_EQ(static_cast<bool>(wholeStatus), c.name == "valid") << c.name;
    // Computed again for each text, since an edit can move the cut. A first piece of cut + 1 bytes
    // ends just behind the comma, so the decoder could decode the window before the text after it
    // is there.
    const std::size_t cut = firstCutOf(c.text);
    for (const std::size_t piece : {std::size_t{977}, std::size_t{65536}, cut + 1}) {
      std::vector<dt::Virtual_Guest> taken;
      const dt::Each<dt::Virtual_Guest> each{[&](dt::Virtual_Guest& guest) {
        // Here the record is moved out, unlike in the test above. The decoder gets back a
        // moved-from record and must still fill it correctly for the next element, which the
        // comparison with the whole decoding confirms.
        taken.push_back(std::move(guest));
        return sdk::errors::Status{};
      }};
      simdjson::ondemand::parser parser;
      // With a declared length of 0 neither the budget nor the decoder knows beforehand how much
      // text will come. The result must not depend on having been told.
      dt::MemoryBudget budget(0);
      dt::json::ListingDecoder listing(parser, each, budget, 0);
      sdk::errors::Status status;
      // Feeding stops at the first failure, and Finish is called only when no piece failed. Finish
      // is needed because some faults, such as a missing closing bracket, can be known only when
      // no more text comes.
      for (std::size_t pos = 0; pos < c.text.size() && status; pos += piece) {
        status = listing.Feed(std::string_view(c.text).substr(pos, piece));
      }
      if (status) status = listing.Finish();
      ASSERT_EQ(static_cast<bool>(status), static_cast<bool>(wholeStatus)) << c.name << " " << piece;
      if (status) {
        EXPECT_TRUE(taken == whole) << c.name << " " << piece;
      } else {
        EXPECT_EQ(status.error().Text(), wholeStatus.error().Text()) << c.name << " " << piece;
      }
    }
  }
}

// An element far longer than a window, arriving in many small pieces, is
// walked for its end once and decoded once when whole: the work is a few
// times the text, not once per piece (thousands of times here). Its text is
// let go before it is handed over, so it is not held twice.
TEST(JsonListingDecoder, AnElementInManyPiecesIsLookedAtAFewTimes) {
  // A name of 8 MiB arrives in more than 2000 pieces of 4096 bytes. Starting the search for the
  // element's end anew with each piece would read the text about a thousand times over. The second
  // size, 65537, is one byte off a power of two.
  const std::string name(std::size_t{8} << 20, 'h');
  const std::string text = R"([{"id":1},{"id":2,"hostname":")" + name + R"("},{"id":3}])";
  for (const std::size_t piece : {std::size_t{4096}, std::size_t{65537}}) {
    std::vector<dt::Virtual_Guest> taken;
    // The callback has to exist before the decoder that is built with it, so it reaches the
    // decoder through this pointer. The pointer is set before the first Feed, which is the
    // earliest moment the callback can run.
    const dt::json::ListingDecoder* decoder = nullptr;
    std::size_t heldAtLong = 0;
    const dt::Each<dt::Virtual_Guest> each{[&](dt::Virtual_Guest& guest) {
      // Held is read while the long element is being handed over, the moment when its text and its
      // decoded record could both be in memory. Afterwards the figure would say nothing about
      // that.
      if (guest.Hostname == name) heldAtLong = decoder->Held();
      taken.push_back(guest);
      return sdk::errors::Status{};
    }};
    simdjson::ondemand::parser parser;
    dt::MemoryBudget budget(0);
    dt::json::ListingDecoder listing(parser, each, budget, 0);
    decoder = &listing;
    for (std::size_t pos = 0; pos < text.size(); pos += piece) {
      ASSERT_TRUE(listing.Feed(std::string_view(text).substr(pos, piece)));
    }
    ASSERT_TRUE(listing.Finish());
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[1].Hostname, name);
    EXPECT_EQ(taken[2].Id, 3);
    // Leaves room for finding the end, decoding and some overlap, but not for work that grows with
    // the number of pieces. The bound is the same for both piece sizes.
    EXPECT_LE(listing.Examined(), 3 * text.size()) << piece;
    EXPECT_LT(heldAtLong, name.size()) << piece;
  }
}

// Each element of a listing taken one at a time gives back to the budget what reading it took
// once it is handed over: two records are held whatever the listing's length, so a listing of
// more minimal servers than a whole decoding may hold is listed, as long as it arrives (the
// budget once refused these from about 82,000 elements on). An element whose own records
// overspend the budget is still refused.
TEST(JsonListingDecoder, AListingTakenOneAtATimeHoldsTwoRecordsWhateverItsLength) {
  const auto listing = [](std::size_t count, const auto& element) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + element(i);
    return text + "]";
  };
  // Builds 1,200,000 empty objects for one list inside a single server. At about three bytes each
  // they make some 3.6 MB of text, and the records made from them need far more memory than that
  // text allows.
  std::string components = "[{}";
  for (int i = 1; i < 1200000; ++i) components += ",{}";
  components += "]";
  struct Case {
    std::string name;
    std::string text;
    std::size_t listed;  // 0: refused
  };
  const Case cases[] = {
      {"empty servers", listing(100000, [](std::size_t) { return std::string("{}"); }), 100000},
      {"minimal servers", listing(100000, [](std::size_t i) { return fmt::format(R"({{"id": {}}})", i); }), 100000},
      {"a server with more records than its text can carry",
       R"([{"id": 1}, {"networkComponents": )" + components + R"(}, {"id": 3}])", 0},
  };
  for (const auto& c : cases) {
    // The limit is a fixed allowance plus a share for each byte of text, shown in whole MiB
    // because of the shift. Computing it from the constants keeps the test right when they change.
    const std::string spent = fmt::format(
        "the answer would take more than {} MiB of memory once decoded: it holds more records than its size can carry",
        (dt::kMemoryAllowance + dt::kMemoryPerTextByte * c.text.size()) >> 20);
    // Decoded whole into a list, every record is held: refused.
    std::vector<dt::Virtual_Guest> whole;
    const auto wholeStatus = Unmarshal(c.text, whole);
    ASSERT_FALSE(wholeStatus) << c.name;
    EXPECT_EQ(wholeStatus.error().Text(), spent) << c.name;

    // The same text is given once with its length declared and once with 0. Both runs must list
    // the same elements or fail with the same figure, so the budget cannot depend on the declared
    // length alone.
    for (const std::size_t declared : {c.text.size(), std::size_t{0}}) {
      std::size_t taken = 0;
      std::optional<std::int64_t> lastId;
      const dt::Each<dt::Virtual_Guest> each{[&](dt::Virtual_Guest& guest) {
        ++taken;
        // Keeps only the id and not the record, since storing the records here would hold the
        // memory that the test shows is not needed.
        lastId = guest.Id;
        return sdk::errors::Status{};
      }};
      simdjson::ondemand::parser parser;
      dt::MemoryBudget budget(declared);
      dt::json::ListingDecoder decoder(parser, each, budget, declared);
      sdk::errors::Status status;
      for (std::size_t pos = 0; pos < c.text.size() && status; pos += 65536) {
        status = decoder.Feed(std::string_view(c.text).substr(pos, 65536));
      }
      if (status) status = decoder.Finish();
      // The third listing fails in its second element although the first has already been handed
      // over: giving memory back between elements does not help an element that is too large on
      // its own.
      if (c.listed == 0) {
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error().Text(), spent) << c.name << " " << declared;
        continue;
      }
      ASSERT_TRUE(status) << c.name << " " << declared << ": " << status.error().Text();
      EXPECT_EQ(taken, c.listed) << c.name;
      // Shows that the last element was reached and not merely that the count is right. The
      // minimal servers are numbered from 0, so the last of 100000 has the id 99999; the empty
      // ones have no id.
      EXPECT_EQ(lastId, c.name == "empty servers" ? std::nullopt : std::optional<std::int64_t>(c.listed - 1)) << c.name;
    }
  }
}

TEST(JsonRecords, LongListingsAcceptAndRejectExactlyWhatAWholeTextDoes) {
  // Window edges in blanks once rejected valid texts, and a listing closed
  // early then continued past a window once decoded as more records.
  const std::string blanks(3 * dt::json::detail::kListingWindow / 2, ' ');
  const std::string a = R"({"id":1,"hostname":"a"})";
  const std::string b = R"({"id":2,"hostname":"b"})";
  // The runs of blanks are one and a half windows long, so a window can begin and end inside one
  // of them. Whether the comma, the bracket or the next element follows must still be noticed
  // across that gap.
  struct Case {
    std::string name;
    std::string text;
    std::size_t records;  // 0: refused
  };
  const Case cases[] = {
      {"blanks after the end", "[" + a + "," + b + "]" + blanks, 2},
      {"blanks after the opening bracket", "[" + blanks + a + "," + b + "]", 2},
      {"blanks around every comma", "[" + a + blanks + "," + blanks + b + blanks + "]\n", 2},
      {"blanks only", "[" + blanks + "]", 0},
      {"closed, then continued", "[" + a + "]" + blanks + "," + b + "]", 0},
      {"blank element", "[" + a + "," + blanks + "," + b + "]", 0},
      {"blank first element", "[" + blanks + "," + a + "]", 0},
      {"object closes the listing", "[" + a + blanks + "}", 0},
      {"content after", "[" + a + "]" + blanks + "x", 0},
      {"nothing after the comma", "[" + a + "," + blanks, 0},
  };
  for (const auto& c : cases) {
    // A text that fits into one window would be decoded in one piece and show nothing about the
    // edges, so each case must be longer.
    ASSERT_GT(c.text.size(), dt::json::detail::kListingWindow) << c.name;
    std::vector<dt::Virtual_Guest> listing;
    const auto status = Unmarshal(c.text, listing);
    dt::Container_Product_Order whole;
    const auto wholeStatus = Unmarshal(R"({"virtualGuests":)" + c.text + "}", whole);
    // Zero records stands for a refused text, but a list of nothing but blanks is valid and also
    // has none. It is therefore taken out by name here and checked separately below.
    const bool valid = c.name != "blanks only" && c.records != 0;
    EXPECT_EQ(static_cast<bool>(status), static_cast<bool>(wholeStatus)) << c.name;
    if (c.name == "blanks only") {
      ASSERT_TRUE(status) << c.name << ": " << status.error().Text();
      EXPECT_TRUE(listing.empty());
      continue;
    }
    ASSERT_EQ(static_cast<bool>(status), valid) << c.name;
    if (!valid) continue;
    ASSERT_EQ(listing.size(), c.records) << c.name;
    EXPECT_TRUE(listing == *whole.VirtualGuests) << c.name;
  }
}

TEST(JsonRecords, RecordMemoryIsBoundedByTheTextSize) {
  // 10 MiB of empty elements once took 4.4 GB, each one a full record.
  std::string empties = "[{}";
  while (empties.size() < (std::size_t{10} << 20)) empties += ",{}";
  empties += "]";
  std::vector<dt::Virtual_Guest> listing;
  const auto status = Unmarshal(empties, listing);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(),
            "the answer would take more than 144 MiB of memory once decoded: it holds more records than its size can "
            "carry");

  // The same inside one record, and in a short answer.
  dt::Virtual_Guest guest;
  // The member is an ordinary list inside one record and goes through no listing windows, so this
  // shows that the budget is also charged for nested lists.
  const auto nested = Unmarshal(R"({"networkComponents":)" + empties + "}", guest);
  ASSERT_FALSE(nested);
  EXPECT_TRUE(nested.error().Text().ends_with("of memory once decoded: it holds more records than its size can carry"))
      << nested.error().Text();
  std::vector<dt::Virtual_Guest> few;
  // Three empty records from ten bytes also need far more memory than their text. They are
  // accepted because the limit includes a fixed allowance that does not depend on the size of the
  // text.
  EXPECT_TRUE(Unmarshal("[{},{},{}]", few));
  EXPECT_EQ(few.size(), 3u);
}

TEST(Time, FormatsInItsOwnZoneAndParsesRfc3339) {
  EXPECT_EQ(mustTime("2026-03-04T05:06:07Z").String(), "2026-03-04T05:06:07Z");
  // A fraction of a second is read but not printed, and it is cut off rather than rounded: in the
  // next case 07.5 prints as 07. There 05:06 less 5:30 falls on the evening before, so the date
  // changes as well.
  EXPECT_EQ(mustTime("2026-03-04T05:06:07.123456789-06:00").String(), "2026-03-04T05:06:07-06:00");
  EXPECT_EQ(mustTime("2026-03-04T05:06:07.5+05:30").UTC().String(), "2026-03-03T23:36:07Z");
  // The zone is given in seconds east of UTC, so -6 * 3600 is six hours behind and prints as
  // -06:00.
  auto t = dt::MakeTime(2026, 1, 2, 15, 4, 5, -6 * 3600);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->String(), "2026-01-02T15:04:05-06:00");
  // One fault in each text: a month 13, a day that February does not have, a blank in place of the
  // T, no zone, a zone without its colon, and a point without digits after it.
  for (const char* bad : {"2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z", "2026-01-01 00:00:00Z", "2026-01-01T00:00:00",
                          "2026-01-01T00:00:00+0100", "2026-01-01T00:00:00.Z"}) {
    EXPECT_FALSE(dt::ParseTime(bad)) << bad;
  }
  dt::Provisioning_Version1_Transaction tx;
  tx.CreateDate = mustTime("2026-03-04T05:06:07-06:00");
  EXPECT_EQ(Marshal(tx), R"({"createDate":"2026-03-04T05:06:07-06:00"})");
}

TEST(Time, KeepsDatesOutsideTheNanosecondClockExact) {
  // A count of nanoseconds overflowed outside 1677-2262: 0001-01-01 printed as 1754-08-30.
  for (const char* text :
       {"0000-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "1676-12-31T23:59:59Z", "2263-01-01T00:00:00Z",
        "9999-12-31T23:59:59+14:00", "0001-01-01T00:00:00.999999999-23:59"}) {
    const auto t = dt::ParseTime(text);
    ASSERT_TRUE(t) << text;
    // The expected text is the input without its fraction. Date and time take 19 characters, so
    // the zone is searched from there, past the hyphens of the date. In the last text it begins at
    // 29 and 10 characters are erased; in the others it begins at 19 and nothing is.
    EXPECT_EQ(t->String(), std::string(text).erase(19, std::string(text).find_first_of("Z+-", 19) - 19)) << text;
  }
  // Moving to UTC adds an hour and leaves the four-digit years, so the year prints with five
  // digits. RFC 3339 has no such form, but the value is kept exact instead of wrapping.
  EXPECT_EQ(mustTime("9999-12-31T23:59:59-01:00").UTC().String(), "10000-01-01T00:59:59Z");
  EXPECT_EQ(mustTime("0001-01-01T00:30:00+01:00").UTC().String(), "0000-12-31T23:30:00Z");
  // A year before 0000 keeps four characters with its sign.
  EXPECT_EQ(mustTime("0000-01-01T00:30:00+01:00").UTC().String(), "-001-12-31T23:30:00Z");
  dt::Provisioning_Version1_Transaction tx;
  tx.CreateDate = mustTime("0001-01-01T00:00:00Z");
  EXPECT_EQ(Marshal(tx), R"({"createDate":"0001-01-01T00:00:00Z"})");
  tx.CreateDate = mustTime("2026-03-04T05:06:07-06:00");
  EXPECT_EQ(Marshal(tx), R"({"createDate":"2026-03-04T05:06:07-06:00"})");
}

TEST(SetComplexType, StampsOrderContainersOnly) {
  dt::Container_Product_Order_Virtual_Guest_Upgrade upgrade;
  // Takes a pointer because it writes the name of the record's own type into its ComplexType
  // member.
  ASSERT_TRUE(dt::SetComplexType(&upgrade));
  EXPECT_EQ(upgrade.ComplexType, "Nimbrel_Container_Product_Order_Virtual_Guest_Upgrade");

  dt::Virtual_Guest guest;
  // A record that is no order container compiles but is refused at run time, and the error names
  // the type that was passed.
  auto notOrder = dt::SetComplexType(&guest);
  ASSERT_FALSE(notOrder);
  EXPECT_EQ(notOrder.error().Text(), "Did not pass a pointer to a product order: Virtual_Guest");

  // The same record that was accepted by pointer is refused by value. The message differs from the
  // one above in that it names no type.
  auto byValue = dt::SetComplexType(upgrade);
  ASSERT_FALSE(byValue);
  EXPECT_EQ(byValue.error().Text(), "Did not pass a pointer to a product order.");
}

TEST(XmlRpcRecords, EncodesEveryFieldWithTheBaseTypeMember) {
  // Unlike in JSON, an unset field is written, as an empty value. The base type is written first
  // as a member of its own, named after the type and holding a struct, even when that struct is
  // empty.
  dt::Location location{5, std::nullopt};
  std::string out;
  dt::xmlrpc::Encode(out, location);
  EXPECT_EQ(out,
            "<value><struct><member><name>Entity</name><value><struct></struct></value></member>"
            "<member><name>id</name><value><int>5</int></value></member>"
            "<member><name>name</name><value></value></member></struct></value>");

  // Two levels of base types nest inside each other here, Dns_Domain_ResourceRecord around Entity,
  // while JSON writes the same members flat. The ampersand in the host has to be escaped or the
  // result would not be XML.
  dt::Dns_Domain_ResourceRecord_AType a;
  a.Host = "a&b";
  out.clear();
  dt::xmlrpc::Encode(out, a);
  EXPECT_TRUE(
      out.starts_with("<value><struct><member><name>Dns_Domain_ResourceRecord</name><value><struct>"
                      "<member><name>Entity</name>"))
      << out;
  EXPECT_NE(out.find("<member><name>host</name><value><string>a&amp;b</string></value></member>"), std::string::npos);

  dt::Container_Hardware_Server_Configuration config;
  out.clear();
  dt::xmlrpc::Encode(out, config);
  // An unset list is written as an array without elements, not as the empty value that other unset
  // fields get.
  EXPECT_NE(out.find("<name>sshKeyIds</name><value><array><data></data></array></value>"), std::string::npos);

  out.clear();
  // A time is wrapped in a struct with a single member, Time. The date inside is in the compact
  // form, without hyphens and without a zone.
  dt::xmlrpc::Encode(out, mustTime("2026-01-02T15:04:05Z"));
  EXPECT_EQ(out,
            "<value><struct><member><name>Time</name><value><dateTime.iso8601>20260102T15:04:05"
            "</dateTime.iso8601></value></member></struct></value>");
}

// Parses the text into a document and decodes its value element with a budget taken from the size
// of the text. The document lives only during this call, so what is decoded has to own its data.
template <class T>
sdk::errors::Status decodeXml(const std::string& valueXml, T& out) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(valueXml.c_str()));
  dt::MemoryBudget budget(valueXml.size());
  return dt::xmlrpc::DecodeValue(doc.child("value"), out, budget);
}

TEST(XmlRpcRecords, DecodesStructsScalarsAndDateTimes) {
  dt::Virtual_Guest g;
  ASSERT_TRUE(decodeXml(R"(<value><struct>
      <member><name>id</name><value><i8>9007199254740993</i8></value></member>
      <member><name>hostname</name><value>untyped</value></member>
      <member><name>privateNetworkOnlyFlag</name><value><boolean>1</boolean></value></member>
      <member><name>createDate</name><value><dateTime.iso8601>20260102T15:04:05</dateTime.iso8601></value></member>
      <member><name>modifyDate</name><value><dateTime.iso8601>2026-01-02T15:04:05-07:00</dateTime.iso8601></value></member>
      <member><name>provisionDate</name><value><dateTime.iso8601>2026-01-02T15:04:05Z</dateTime.iso8601></value></member>
      <member><name>notes</name><value><nil/></value></member>
      <member><name>datacenter</name><value><struct><member><name>name</name><value><string>dc01</string></value></member></struct></value></member>
      <member><name>sshKeys</name><value><array><data><value><struct><member><name>id</name><value><int>3</int></value></member></struct></value></data></array></value></member>
      <member><name>unknown</name><value><array><data><value><int>1</int></value></data></array></value></member>
    </struct></value>)",
                        g));
  // This is 2 to the power 53 plus 1, the first whole number that a double cannot hold. It comes
  // out exact only if the digits are never passed through a floating-point value.
  EXPECT_EQ(g.Id, 9007199254740993);
  EXPECT_EQ(g.Hostname, "untyped");
  EXPECT_EQ(g.PrivateNetworkOnlyFlag, true);
  // A compact date without a zone is read as UTC, whereas one with an offset, as in modifyDate,
  // keeps it.
  EXPECT_EQ(g.CreateDate->String(), "2026-01-02T15:04:05Z");
  EXPECT_EQ(g.ModifyDate->String(), "2026-01-02T15:04:05-07:00");
  EXPECT_EQ(g.ProvisionDate->String(), "2026-01-02T15:04:05Z");
  // A nil is accepted for a text member and leaves it unset, as null does in JSON.
  EXPECT_FALSE(g.Notes);
  EXPECT_EQ(g.Datacenter, (dt::Location{std::nullopt, "dc01"}));
  EXPECT_EQ(g.SshKeys, (std::vector<dt::Security_Ssh_Key>{{3}}));

  // A date-time in the struct form this system writes reads back.
  dt::Provisioning_Version1_Transaction tx;
  tx.CreateDate = mustTime("2026-01-02T15:04:05Z");
  std::string encoded;
  dt::xmlrpc::Encode(encoded, tx);
  dt::Provisioning_Version1_Transaction back;
  ASSERT_TRUE(decodeXml(encoded, back));
  EXPECT_EQ(back, tx);

  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(decodeXml("<value><base64>aGVsbG8=</base64></value>", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");

  dt::Virtual_Guest bad;
  auto mismatch = decodeXml(
      "<value><struct><member><name>id</name><value><string>x</string></value></member>"
      "</struct></value>",
      bad);
  ASSERT_FALSE(mismatch);
  // Only part of the text is compared, so the words around it are left open. The error names the
  // type found and the type wanted.
  EXPECT_NE(mismatch.error().Text().find("error: type mismatch - can't unmarshal string to integer"),
            std::string::npos);
  // Twenty digits exceed 64 bits, so the number is refused in XML-RPC just as it is in JSON.
  EXPECT_FALSE(
      decodeXml("<value><struct><member><name>id</name><value><int>99999999999999999999</int></value>"
                "</member></struct></value>",
                bad));
}

// A server written as the API writes one, in the plainest form: every kind of value
// the records take, a base type's nested struct and members the record does not keep.
const std::string kPlainServer =
    "<value><struct>"
    "<member><name>billingItem</name><value><struct>"
    "<member><name>Billing_Item</name><value><struct><member><name>nextInvoiceTotalRecurringAmount</name><value>"
    "<int>7</int></value></member>"
    "</struct></value></member>"
    "<member><name>recurringFee</name><value><double>1.5</double></value></member></struct></value></member>"
    "<member><name>createDate</name><value><dateTime.iso8601>20260102T15:04:05</dateTime.iso8601></value></member>"
    "<member><name>modifyDate</name><value><dateTime.iso8601>2026-01-02T15:04:05-07:00</dateTime.iso8601></value>"
    "</member>"
    "<member><name>datacenter</name><value><struct><member><name>name</name><value>dal10</value></member>"
    "<member><name>id</name><value><i4>+3</i4></value></member></struct></value></member>"
    "<member><name>dedicatedAccountHostOnlyFlag</name><value><boolean>1</boolean></value></member>"
    "<member><name>domain</name><value><string>example.com</string></value></member>"
    "<member><name>hostname</name><value><string/></value></member>"
    "<member><name>id</name><value><i8>9007199254740993</i8></value></member>"
    "<member><name>maxCpu</name><value><nil/></value></member>"
    "<member><name>maxMemory</name><value><int>4096</int></value></member>"
    "<member><name>notes</name><value></value></member>"
    "<member><name>primaryIpAddress</name><value/></member>"
    "<member><name>unkept</name><value><struct><member><name>a</name><value><array><data><value><x.y-z/></value>"
    "</data></array></value></member></struct></value></member>"
    "<member><name></name><value>odd</value></member>"
    "<member><name>sshKeys</name><value><array><data><value><struct><member><name>id</name><value><int>3</int>"
    "</value></member></struct></value><value><nil/></value><value><struct/></value></data></array></value></member>"
    "<member><name>blockDevices</name><value><array><data/></array></value></member>"
    "<member><name>tagReferences</name><value><array/></value></member>"
    "<member><name>hostname</name><value>caf\xC3\xA9 > x</value></member>"
    "</struct></value>";

// What the document decoding makes of a value, and whether it parses at all.
struct Decoded {
  // Has to be looked at before status: when the text does not parse, nothing is decoded and status
  // keeps its default, which means success.
  bool parsed = false;
  sdk::errors::Status status;
  dt::Virtual_Guest guest;
};

Decoded decodedDocument(const std::string& text) {
  Decoded decoded;
  // The parser works inside the buffer it is given and changes it, so it gets a copy. The copy is
  // declared before the document and so outlives it, which the document needs because its texts
  // point into the buffer.
  std::string buffer = text;
  pugi::xml_document doc;
  // The default options expand entities, turn carriage returns into line feeds and drop text that
  // is only blanks between tags. These are the places where reading the bytes as they stand could
  // give another record.
  decoded.parsed = doc.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_default, pugi::encoding_utf8);
  dt::MemoryBudget budget(text.size());
  if (decoded.parsed) decoded.status = dt::xmlrpc::DecodeValue(doc.child("value"), decoded.guest, budget);
  return decoded;
}

// Reads the text plainly; when the reader takes it, the document decoding makes the same record of it.
bool readPlainly(const std::string& text) {
  dt::Virtual_Guest guest;
  dt::xmlrpc::plain::Reader reader{text.data(), text.data() + text.size()};
  if (!dt::xmlrpc::plain::Value(reader, guest)) return false;
  // Only the bytes up to where the reader stopped go to the document, so this also checks that the
  // reader ended exactly behind a complete value. Anything following it in the text is left out of
  // the comparison.
  const Decoded decoded = decodedDocument(std::string(text.data(), reader.at));
  EXPECT_TRUE(decoded.parsed) << text;
  EXPECT_TRUE(decoded.status) << text;
  EXPECT_TRUE(decoded.guest == guest) << text;
  return true;
}

TEST(XmlRpcPlainReader, MakesTheRecordsOfTheDocumentDecoding) {
  ASSERT_TRUE(readPlainly(kPlainServer));
  dt::Virtual_Guest guest;
  // The reader holds two bare pointers, its place and the end, and does not own the text, so the
  // string must outlive it.
  dt::xmlrpc::plain::Reader reader{kPlainServer.data(), kPlainServer.data() + kPlainServer.size()};
  ASSERT_TRUE(dt::xmlrpc::plain::Value(reader, guest));
  EXPECT_EQ(reader.at, kPlainServer.data() + kPlainServer.size());
  // The hostname stands twice in the text, first as an empty string and near the end with this
  // value: the later one wins. The greater-than sign needs no escape in XML text, so the reader
  // may take it as it is.
  EXPECT_EQ(guest.Hostname, "caf\xC3\xA9 > x");
  // The amount lies in the nested struct named after the base type Billing_Item, yet it ends up as
  // a member of the derived record beside the fee.
  EXPECT_EQ(guest.BillingItem->NextInvoiceTotalRecurringAmount, 7);
  EXPECT_EQ(guest.Datacenter, (dt::Location{3, "dal10"}));
  ASSERT_TRUE(guest.SshKeys);
  // The nil and the empty struct each keep a place in the list as default records, so there are
  // three elements and not one.
  EXPECT_EQ(guest.SshKeys->size(), 3u);
  EXPECT_FALSE(guest.Notes);
  EXPECT_FALSE(guest.MaxCpu);
  // The budget is told of the boxed records and the list elements.
  EXPECT_EQ(reader.charged,
            sizeof(dt::Billing_Item_Virtual_Guest) + sizeof(dt::Location) + 3 * sizeof(dt::Security_Ssh_Key));
}

TEST(XmlRpcPlainReader, LeavesEverythingElseToTheDocumentDecoding) {
  // Puts a good id before the odd part, so the reader has already filled something in when it
  // gives up. A false result therefore says nothing about what the record holds, and the caller
  // must not use it.
  const auto member = [](const std::string& inner) {
    return "<value><struct><member><name>id</name><value><int>1</int></value></member>" + inner + "</struct></value>";
  };
  // Some of these texts are valid and only need work that the reader does not do, such as
  // expanding an entity, joining CDATA or skipping a comment. Others are wrong, with a type that
  // does not fit or tags that do not match. The reader does not tell the two apart: it gives up on
  // both.
  const std::string cases[] = {
      member("<member><name>notes</name><value>a &amp; b</value></member>"),
      member("<member><name>notes</name><value>a\r\nb</value></member>"),
      member("<member><name>notes</name><value><![CDATA[a]]></value></member>"),
      member("<!-- a --><member><name>notes</name><value>a</value></member>"),
      member("<member><name>notes</name><value> a</value></member>"),
      member("<member><name>notes</name><value><string a=\"1\">a</string></value></member>"),
      member("<member ><name>notes</name><value>a</value></member>"),
      member("<member><name>notes</name><value>a<string>b</string></value></member>"),
      member("<member><name>notes</name><value><string>a</string>b</value></member>"),
      member("<member><name>notes</name><value><string>a<b/></string></value></member>"),
      member("<member><name>notes</name><value><int>1</int></value></member>"),
      member("<member><name>maxCpu</name><value><string>1</string></value></member>"),
      member("<member><name>maxCpu</name><value>1</value></member>"),
      member("<member><name>maxCpu</name><value><int>x</int></value></member>"),
      member("<member><name>maxCpu</name></member>"),
      member("<member><value><int>1</int></value><name>maxCpu</name></member>"),
      member("<member><name>createDate</name><value><struct><member><name>Time</name><value>"
             "<dateTime.iso8601>20260102T15:04:05</dateTime.iso8601></value></member></struct></value></member>"),
      member("<member><name>unkept</name><value><a><b></a></b></value></member>"),
      member("<member><name>unkept</name><value><a\xC3\xA9/></value></member>"),
      member("<member><name>sshKeys</name><value><array><data><value><int>1</int></value></data></array></value>"
             "</member>"),
      member("<member><name>sshKeys</name><value><struct/></value></member>"),
      member("<member><name>notes</name><value>a" + std::string(1, '\0') + "b</value></member>"),
      member("<member><name>notes</name><value><string></strings></value></member>"),
      "<value><array><data></data></array></value>",
      "<value>text</value>",
      "<value/>",
  };
  // False here means only that the text is left to the slower way. Whether it is valid, and with
  // what words it fails, is for the document decoding to say.
  for (const auto& text : cases) EXPECT_FALSE(readPlainly(text)) << text;
}

// Blanks and line ends between tags are no text to the parser: the reader steps over them
// where the document decoding does, and gives up where they are a value's text.
TEST(XmlRpcPlainReader, StepsOverBlanksBetweenTags) {
  const auto member = [](const std::string& inner) {
    return "<value><struct><member><name>id</name><value><int>1</int></value></member>" + inner + "</struct></value>";
  };
  struct Case {
    std::string text;
    bool plain;
  };
  // In a kept member, blanks alone in an untyped value count as nothing, but blanks inside a
  // string element or beside a letter are text and stop the reader. A member that is not kept may
  // hold blanks and carriage returns, since its text is passed over, yet an ampersand stops the
  // reader even there.
  const Case cases[] = {
      {member("<member><name>notes</name><value>  </value></member>"), true},
      {member("\n<member><name>notes</name><value>a</value></member>"), true},
      {member("\r\n\t<member>\r\n\t<name>notes</name>\r\n\t<value>a</value>\r\n</member>\r\n"), true},
      {member("<member><name>notes</name><value>\n\t<string>a</string>\n</value></member>"), true},
      {member("<member><name>sshKeys</name><value><array>\n<data>\n<value><struct>\n</struct></value>\n</data>\n"
              "</array></value></member>"),
       true},
      {member("<member><name>unkept</name><value>\n<struct>\n<member> <name>x</name>\r\n<value> a\r\nb </value>"
              "</member></struct></value></member>"),
       true},
      {member("<member><name>notes</name><value> a</value></member>"), false},
      {member("<member><name>notes</name><value><string> </string></value></member>"), false},
      {member("<member><name>notes</name><value><string>a</string> b</value></member>"), false},
      {member("<member><name> notes</name><value>a</value></member>"), false},
      {member("<member><name>unkept</name><value>a &amp; b</value></member>"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(readPlainly(c.text), c.plain) << c.text;
}

// Whatever a broken or odd server looks like, the reader either gives up or makes the
// record the document decoding makes.
TEST(XmlRpcPlainReader, ChangedTextsAreReadAsTheDocumentReadsThemOrLeft) {
  const std::string inserted[] = {"<", ">", "/", " ", "&", "x", "\"", "</value>", "<value>", "<a/>", "!--"};
  int read = 0;
  for (std::size_t at = 0; at < kPlainServer.size(); ++at) {
    // Each proper beginning of the text lacks at least the last byte of the closing tag, so none
    // may be taken. The reader must also report through ended that it ran into the end of the
    // text.
    std::string cut = kPlainServer.substr(0, at);
    dt::Virtual_Guest guest;
    dt::xmlrpc::plain::Reader reader{cut.data(), cut.data() + cut.size()};
    EXPECT_FALSE(dt::xmlrpc::plain::Value(reader, guest)) << at;
    EXPECT_TRUE(reader.ended) << at;
    // Each byte is left out once, and below each of the eleven pieces is put before each byte. The
    // comparison happens inside readPlainly, which fails the test when the two records differ, so
    // the sum only counts how many changed texts were taken.
    read += readPlainly(std::string(kPlainServer).erase(at, 1));
    for (const auto& piece : inserted) read += readPlainly(std::string(kPlainServer).insert(at, piece));
  }
  // Some changes keep the text plain (a letter in a text, a name the record does not keep).
  EXPECT_GT(read, 0);
}

// Numbers are read by one rule in both formats and by both XML-RPC readers, in integer and
// decimal members alike: an integer of any XML-RPC type is read into the member's 64 bits,
// beyond XML-RPC's 32 (the API's wide ids come as <int>), and, as JSON has it, no number's
// digits start with a zero that another digit follows.
TEST(Numbers, OneRuleForBothFormatsAndBothXmlRpcReaders) {
  // Both kinds of member are compared as double, so one table form serves for whole numbers and
  // decimals. The largest 64-bit integer rounds to the same double on both sides, while the number
  // after it must be refused and have no value at all.
  struct Case {
    std::string number;
    std::optional<double> value;  // none: refused
  };
  const Case integers[] = {
      {"2147483648", 2147483648.0},
      {"-2147483649", -2147483649.0},
      {"9223372036854775807", 9223372036854775807.0},
      {"9223372036854775808", std::nullopt},
      {"0", 0},
      {"-0", 0},
      {"10", 10},
      {"01", std::nullopt},
      {"-01", std::nullopt},
      {"00", std::nullopt},
      {"007", std::nullopt},
  };
  // A decimal member is not bound to 64 bits: the last number is one below the smallest 64-bit
  // integer and is still taken. A zero may stand before a point or an exponent, but not before
  // another digit, even behind a minus sign.
  const Case decimals[] = {
      {"0", 0},
      {"0.5", 0.5},
      {"-0.5", -0.5},
      {"10.25", 10.25},
      {"0e1", 0},
      {"01", std::nullopt},
      {"01.5", std::nullopt},
      {"-01.5", std::nullopt},
      {"00.5", std::nullopt},
      {"007", std::nullopt},
      {"2147483648", 2147483648.0},
      {"-9223372036854775809", -9223372036854775809.0},
  };
  // Only maxCpu is a member of the server itself. Any other name goes to the fee inside the
  // billing item, so a further member in the table below needs a branch in these three helpers.
  const auto xmlServer = [](std::string_view member, std::string_view type, const std::string& number) {
    const std::string value = fmt::format("<value><{}>{}</{}></value>", type, number, type);
    if (member == "maxCpu") return "<value><struct><member><name>maxCpu</name>" + value + "</member></struct></value>";
    return "<value><struct><member><name>billingItem</name><value><struct><member><name>recurringFee</name>" + value +
           "</member></struct></value></member></struct></value>";
  };
  const auto jsonServer = [](std::string_view member, const std::string& number) {
    if (member == "maxCpu") return R"({"maxCpu":)" + number + "}";
    return R"({"billingItem":{"recurringFee":)" + number + "}}";
  };
  const auto valueOf = [](std::string_view member, const dt::Virtual_Guest& guest) -> std::optional<double> {
    if (member == "maxCpu")
      return guest.MaxCpu ? std::optional<double>(static_cast<double>(*guest.MaxCpu)) : std::nullopt;
    return guest.BillingItem ? guest.BillingItem->RecurringFee : std::nullopt;
  };
  // Pairs each member with its numbers and with the XML-RPC types to write them under. The spans
  // point into the tables above and do not copy them. For the decimal member each number is tried
  // under both types, so 0.5 is expected to be read even when it is written as an int.
  const struct {
    std::string_view member;
    std::span<const Case> cases;
    std::vector<std::string_view> xmlTypes;
  } members[] = {
      {"maxCpu", integers, {"int", "i4", "i8"}},
      // A decimal member takes an integer type too.
      {"recurringFee", decimals, {"double", "int"}},
  };
  for (const auto& m : members) {
    for (const Case& c : m.cases) {
      SCOPED_TRACE(std::string(m.member) + " " + c.number);
      dt::Virtual_Guest json;
      const auto jsonStatus = Unmarshal(jsonServer(m.member, c.number), json);
      // A number refused leaves no value.
      EXPECT_EQ(jsonStatus ? valueOf(m.member, json) : std::nullopt, c.value);
      for (const std::string_view type : m.xmlTypes) {
        SCOPED_TRACE(type);
        const std::string text = xmlServer(m.member, type, c.number);
        const Decoded document = decodedDocument(text);
        // The document must parse in each case, so that a refusal comes from the rule for numbers
        // and not from broken XML.
        ASSERT_TRUE(document.parsed);
        EXPECT_EQ(document.status ? valueOf(m.member, document.guest) : std::nullopt, c.value);
        // The plain reader takes what the document decoding takes, and leaves the rest to it.
        EXPECT_EQ(readPlainly(text), static_cast<bool>(document.status));
      }
    }
  }
}

TEST(ApiError, TextRule) {
  using api::nb::Error;
  // The full form is the code, a colon, the message and the status in parentheses. An empty code
  // drops its colon too. A status of 0 drops the parentheses but leaves the blank before them, so
  // that text ends with a space.
  EXPECT_EQ((Error{404, "Nimbrel_Exception_NotFound", "Not found", {}}).Text(),
            "Nimbrel_Exception_NotFound: Not found (HTTP 404)");
  EXPECT_EQ((Error{500, "", "Boom", {}}).Text(), "Boom (HTTP 500)");
  EXPECT_EQ((Error{0, "Code", "Message", {}}).Text(), "Code: Message ");
  // A wrapped error replaces everything else: neither the code, the message nor the status shows
  // in the text.
  EXPECT_EQ((Error{500, "Code", "Message", sdk::errors::Error::New("wrapped")}).Text(), "wrapped");
  // The record travels inside a general error and can be taken out again by its type. As gives a
  // pointer that is null when the type does not match, so it is asserted before it is followed.
  auto err = api::nb::ToError(Error{401, "E", "M", {}});
  ASSERT_NE(err.As<Error>(), nullptr);
  EXPECT_EQ(err.As<Error>()->StatusCode, 401);
  EXPECT_EQ(err.Text(), "E: M (HTTP 401)");
}

}  // namespace
