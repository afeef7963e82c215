// The REST transport end to end against a loopback server that records what
// arrives: verbs, paths, queries, headers and bodies, result kinds, errors.
#include "api/session/rest_transport.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "api/nb/error.h"
#include "api/services/services.h"
#include "api/session/http.h"
#include "api/session/result_ref.h"
#include "unit/api_test_server.h"

namespace dt = api::datatypes;
namespace svc = api::services;
using api::session::Param;
using api::session::ResultRef;
using api::session::Session;
using api::testing::Answer;
using api::testing::Listed;
using api::testing::TestServer;
using ::testing::HasSubstr;

namespace {

Session sessionFor(const TestServer& server, const std::string& path = "/rest/v3") {
  Session s;
  s.UserName = "user";
  s.APIKey = "key";
  s.Endpoint = server.Url(path);
  return s;
}

TEST(RestTransport, GetObjectWithIdAndMask) {
  TestServer server(Answer(200, R"({"id":5,"hostname":"web1","extra":true})"));
  Session s = sessionFor(server);
  auto guest = svc::Virtual_Guest{&s}.Id(5).Mask("id,hostname").GetObject();
  ASSERT_TRUE(guest) << guest.error().Text();
  EXPECT_EQ(guest->Id, 5);
  EXPECT_EQ(guest->Hostname, "web1");
  auto r = server.Last();
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/rest/v3/Nimbrel_Virtual_Guest/5.json?objectMask=mask%5Bid%2Chostname%5D");
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.Header("Authorization"), "Basic dXNlcjprZXk=");
  EXPECT_FALSE(r.HasHeader("Content-Type"));
  EXPECT_EQ(s.TransportHandler != nullptr, true);
}

TEST(RestTransport, VerbsPathsAndBodies) {
  TestServer server(Answer(200, "true"));
  Session s = sessionFor(server, "/rest/v3//");
  svc::Virtual_Guest vs{&s, {}};
  ASSERT_TRUE(vs.Id(9).SetTags("a, b"));
  auto r = server.Last();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/rest/v3/Nimbrel_Virtual_Guest/9/setTags.json");
  EXPECT_EQ(r.body, R"({"parameters":["a, b"]})");
  EXPECT_FALSE(r.HasHeader("Content-Type"));
  EXPECT_EQ(r.Header("Authorization"), "Basic dXNlcjprZXk=");

  dt::Virtual_Guest edit;
  edit.Hostname = "new";
  ASSERT_TRUE(vs.Id(9).EditObject(edit));
  r = server.Last();
  EXPECT_EQ(r.method, "PUT");
  EXPECT_EQ(r.target, "/rest/v3/Nimbrel_Virtual_Guest/9.json");
  EXPECT_EQ(r.body, R"({"parameters":[{"hostname":"new"}]})");

  ASSERT_TRUE(vs.Id(9).DeleteObject());
  r = server.Last();
  EXPECT_EQ(r.method, "DELETE");
  EXPECT_EQ(r.target, "/rest/v3/Nimbrel_Virtual_Guest/9.json");
  EXPECT_EQ(r.body, "");

  ASSERT_TRUE(vs.Id(9).PowerOff());
  EXPECT_EQ(server.Last().method, "GET");
  EXPECT_EQ(server.Last().target, "/rest/v3/Nimbrel_Virtual_Guest/9/powerOff.json");

  dt::Virtual_Guest order;
  order.Hostname = "h";
  ASSERT_FALSE(vs.CreateObject(order));  // "true" is not a record
  EXPECT_EQ(server.Last().method, "POST");
  EXPECT_EQ(server.Last().target, "/rest/v3/Nimbrel_Virtual_Guest.json");

  // Absent optional parameters keep their place as null.
  ASSERT_FALSE(svc::Dns_Domain{&s}.Id(3).CreateARecord("www", std::nullopt, 900));
  EXPECT_EQ(server.Last().body, R"({"parameters":["www",null,900]})");

  // Empty credentials still authenticate (as the empty user).
  Session anonymous;
  anonymous.Endpoint = server.Url("/rest/v3");
  ASSERT_TRUE(svc::Virtual_Guest{&anonymous}.Id(1).PowerOn());
  EXPECT_EQ(server.Last().Header("Authorization"), "Basic Og==");
}

TEST(RestTransport, QueryKeysAreSortedAndFormEncoded) {
  TestServer server(Answer(200, "[]"));
  Session s = sessionFor(server);
  auto list = Listed(svc::Account{&s}.Limit(10));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(server.Last().target, "/rest/v3/Nimbrel_Account/getVirtualGuests.json?resultLimit=0%2C10");

  ASSERT_TRUE(Listed(
      svc::Account{&s}.Mask("id").Filter(R"({"virtualGuests":{"hostname":{"operation":"a b"}}})").Limit(5).Offset(20)));
  EXPECT_EQ(server.Last().target,
            "/rest/v3/Nimbrel_Account/getVirtualGuests.json?objectFilter=%7B%22virtualGuests%22%3A%7B%22hostname%22"
            "%3A%7B%22operation%22%3A%22a+b%22%7D%7D%7D&objectMask=id&resultLimit=20%2C5");

  // An offset without a limit sends nothing.
  ASSERT_TRUE(Listed(svc::Account{&s}.Offset(20)));
  EXPECT_EQ(server.Last().target, "/rest/v3/Nimbrel_Account/getVirtualGuests.json");
}

TEST(RestTransport, ListAnswers) {
  struct Case {
    std::string body;
    std::size_t count;
  };
  for (const Case& c : {Case{R"({"id":1})", 1}, Case{"[]", 0}, Case{"null", 0}, Case{R"([{"id":1},{"id":2}])", 2}}) {
    TestServer server(Answer(200, c.body));
    Session s = sessionFor(server);
    auto list = Listed(svc::Account{&s});
    ASSERT_TRUE(list) << c.body << ": " << list.error().Text();
    EXPECT_EQ(list->size(), c.count) << c.body;
  }
}

TEST(RestTransport, ApiErrors) {
  {
    TestServer server(Answer(404, R"({"error":"Object not found","code":"Nimbrel_Exception_ObjectNotFound"})"));
    Session s = sessionFor(server);
    auto guest = svc::Virtual_Guest{&s}.Id(1).GetObject();
    ASSERT_FALSE(guest);
    EXPECT_EQ(guest.error().Text(), "Nimbrel_Exception_ObjectNotFound: Object not found (HTTP 404)");
    const auto* apiError = guest.error().As<api::nb::Error>();
    ASSERT_NE(apiError, nullptr);
    EXPECT_EQ(apiError->StatusCode, 404);
    EXPECT_EQ(apiError->Exception, "Nimbrel_Exception_ObjectNotFound");
    EXPECT_FALSE(apiError->Wrapped);
  }
  {
    TestServer server(Answer(500, "<html><body>Internal error</body></html>", "text/html"));
    Session s = sessionFor(server);
    auto guest = svc::Virtual_Guest{&s}.Id(1).GetObject();
    ASSERT_FALSE(guest);
    const auto* apiError = guest.error().As<api::nb::Error>();
    ASSERT_NE(apiError, nullptr);
    EXPECT_EQ(apiError->StatusCode, 500);
    ASSERT_TRUE(apiError->Wrapped);
    EXPECT_EQ(guest.error().Text(), apiError->Wrapped->Text());
    EXPECT_EQ(apiError->Message, apiError->Wrapped->Text());
    EXPECT_EQ(guest.error().Text(), "the answer is an HTML page, not the API's (HTTP 500, URL: '" +
                                        server.Url("/rest/v3/Nimbrel_Virtual_Guest/1.json") +
                                        "'): check the endpoint, and whether a proxy or a network's login page "
                                        "stands in the way");
  }
  {
    // An undecodable success body is an error without a status.
    TestServer server(Answer(200, R"({"id":"seven"})"));
    Session s = sessionFor(server);
    auto guest = svc::Virtual_Guest{&s}.Id(1).GetObject();
    ASSERT_FALSE(guest);
    ASSERT_NE(guest.error().As<api::nb::Error>(), nullptr);
    EXPECT_EQ(guest.error().As<api::nb::Error>()->StatusCode, 0);
    EXPECT_EQ(guest.error().Text(),
              "the API's answer could not be read: expected a whole number for the member id of Virtual_Guest at "
              "byte 6, found '\"seven\"}'");
  }
}

TEST(RestTransport, RedirectsAreNamedAndNotFollowed) {
  // A redirect once read as "Empty: no JSON found".
  TestServer other(Answer(200, R"({"id":1})"));
  const std::string target = other.Url("/rest/v3/Nimbrel_Virtual_Guest/1.json");
  for (const int status : {301, 302, 307, 308}) {
    TestServer server([&](const httplib::Request&, httplib::Response& res) { res.set_redirect(target, status); });
    Session s = sessionFor(server);
    auto guest = svc::Virtual_Guest{&s}.Id(1).GetObject();
    ASSERT_FALSE(guest) << status;
    EXPECT_EQ(guest.error().Text(), "The API answered with a redirect to " + target +
                                        ", which is not followed; check the API endpoint (HTTP " +
                                        std::to_string(status) + ")");
  }
  {
    TestServer server(Answer(302, ""));
    Session s = sessionFor(server);
    auto guest = svc::Virtual_Guest{&s}.Id(1).GetObject();
    ASSERT_FALSE(guest);
    EXPECT_EQ(guest.error().Text(),
              "The API answered with a redirect without a location; check the API endpoint (HTTP 302)");
  }
  EXPECT_TRUE(other.Requests().empty()) << "nothing, credentials least of all, goes to the other place";
}

TEST(RestTransport, ResultKinds) {
  auto run = [](const std::string& body, auto& target) {
    TestServer server(Answer(200, body));
    Session s = sessionFor(server);
    return s.DoRequest("Nimbrel_Test", "method", {}, {}, ResultRef::Of(target));
  };
  bool flag = true;
  EXPECT_TRUE(run("True", flag));
  EXPECT_TRUE(flag);
  auto bad = run("yes", flag);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "the API answered 'yes' where true or false was expected");
  EXPECT_FALSE(flag);
  bad = run("<!DOCTYPE html>\n<html><body>Bad gateway</body></html>", flag);
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().Text(), ::testing::StartsWith("the answer is an HTML page, not the API's (HTTP 200, URL: "));

  std::string text;
  ASSERT_TRUE(run(R"("1")", text));
  EXPECT_EQ(text, R"("1")");

  std::uint64_t number = 0;
  ASSERT_TRUE(run("0x1f", number));
  EXPECT_EQ(number, 31u);
  ASSERT_TRUE(run("017", number));
  EXPECT_EQ(number, 15u);
  number = 7;
  EXPECT_FALSE(run("-1", number));
  EXPECT_EQ(number, 7u);

  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(run(R"("abc")", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), R"("abc")");
  ASSERT_TRUE(run("[", bytes));
  EXPECT_TRUE(bytes.empty());

  dt::Void nothing;
  EXPECT_TRUE(run("not json at all", nothing));

  std::vector<std::string> texts;
  ASSERT_TRUE(run(R"(["a","b\n"])", texts));
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b\n"}));
}

TEST(RestTransport, TransportFailures) {
  Session s;
  {
    TestServer server(Answer(200, "true"));
    s.Endpoint = server.Url("/rest/v3");
  }  // the port is closed now
  auto closed = svc::Virtual_Guest{&s}.Id(1).PowerOn();
  ASSERT_FALSE(closed);
  EXPECT_THAT(closed.error().Text(), ::testing::StartsWith("Error during HTTP request: "));
  EXPECT_EQ(closed.error().As<api::nb::Error>(), nullptr);

  // The time-out covers the whole request, a slow trickle included.
  TestServer slow([](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset > 40) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      sink.write(" ", 1);
      return true;
    });
  });
  Session slowSession = sessionFor(slow);
  slowSession.Timeout = std::chrono::seconds{1};
  auto start = std::chrono::steady_clock::now();
  auto timedOut = svc::Virtual_Guest{&slowSession}.Id(1).PowerOn();
  auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(timedOut);
  EXPECT_THAT(timedOut.error().Text(), HasSubstr("Error during HTTP request: "));
  EXPECT_LT(elapsed, std::chrono::seconds{4});

  // An answer larger than the cap fails clearly instead of exhausting memory.
  TestServer huge([](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(api::session::kMaxResponseBytes + 1, "application/json",
                             [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                               std::string chunk(std::min<std::size_t>(length, 65536), ' ');
                               return sink.write(chunk.data(), chunk.size());
                             });
  });
  Session hugeSession = sessionFor(huge);
  auto tooLarge = Listed(svc::Account{&hugeSession});
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().Text(), "Error during HTTP request: the answer is larger than 256 MiB (URL: '" +
                                         huge.Url("/rest/v3/Nimbrel_Account/getVirtualGuests.json") + "')");
}

// Hostile answers: each ends the call with a clear error within the time-out.
TEST(RestTransport, HostileServersEndWithAClearError) {
  const auto endless = [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
      static const std::string chunk(1 << 20, ' ');
      return sink.write(chunk.data(), chunk.size());
    });
  };
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  struct Case {
    std::string name;
    TestServer::Handler handler;
    std::string error;  // a piece of the error text
  };
  const Case cases[] = {
      // The cap ends it, or on a slow machine the time-out first: the body never grows past the cap.
      {"gigabytes streamed without a length", endless, "Error during HTTP request: "},
      {"nesting 100,000 deep", Answer(200, deep), "expected an object (Virtual_Guest) at byte 1"},
      {"invalid UTF-8", Answer(200, "[{\"hostname\":\"\xff\xfe\"}]"), "UTF-8"},
      {"10,000 digits", Answer(200, "[{\"id\":" + std::string(10'000, '7') + "}]"),
       "expected a whole number for the member id of Virtual_Guest"},
      {"a trickle that never ends",
       [](const httplib::Request&, httplib::Response& res) {
         res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
           return sink.write(" ", 1);
         });
       },
       "Error during HTTP request: "},
      {"closed in the middle",
       [](const httplib::Request&, httplib::Response& res) {
         res.set_content_provider(1000, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
           sink.write("[{\"id\":1}", 9);
           return false;  // the connection is closed with 991 bytes still owed
         });
       },
       "Error during HTTP request: "},
  };
  for (const auto& c : cases) {
    TestServer server(c.handler);
    Session s = sessionFor(server);
    s.Timeout = std::chrono::seconds{2};
    const auto start = std::chrono::steady_clock::now();
    auto guests = Listed(svc::Account{&s});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(guests) << c.name;
    EXPECT_THAT(guests.error().Text(), HasSubstr(c.error)) << c.name;
    EXPECT_LT(elapsed, std::chrono::seconds{5}) << c.name;
  }
}

// A listing of many windows, with nested records, lists, escapes and wide characters.
std::string longListing(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += i % 7 == 0 ? ",\n " : ",";
    text += fmt::format(
        R"({{"id":{},"hostname":"vs-{}","domain":"ex\"am,ple]{}.com","maxCpu":{},"unknown":{{"a":[1,"]",{{}}]}},)"
        R"("datacenter":{{"name":"dal{}"}},"tagReferences":[{{"tag":{{"name":"t{}"}}}}],"notes":"\u00e9{}"}})",
        i, i, i % 3, i % 16 + 1, i % 5, i % 4, i);
    if (i % 1000 == 999) text += ", null";
  }
  return text + "]";
}

// The answer served in small pieces, with its length declared or not.
enum class Length { Declared, Chunked };
constexpr std::size_t kPiece = 7919;
TestServer::Handler inPieces(const std::string& body, Length length) {
  return [&body, length](const httplib::Request&, httplib::Response& res) {
    const auto provide = [&body](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= body.size()) {
        sink.done();
        return true;
      }
      return sink.write(body.data() + offset, std::min(kPiece, body.size() - offset));
    };
    if (length == Length::Chunked) {
      res.set_chunked_content_provider("application/json", provide);
    } else {
      res.set_content_provider(
          body.size(), "application/json",
          [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
    }
  };
}

// A listing taken one element at a time is decoded as it arrives whatever its length, so that
// a short answer of more empty servers than a whole decoding may hold (86,000 in under a
// window) is listed as a long one is; decoded whole into a list, it is still refused.
TEST(RestTransport, AShortListingIsTakenOneElementAtATime) {
  std::string body = "[{}";
  for (int i = 1; i < 86000; ++i) body += ",{}";
  body += "]";
  ASSERT_LT(body.size(), dt::json::detail::kListingWindow);
  for (const Length length : {Length::Declared, Length::Chunked}) {
    TestServer server(inPieces(body, length));
    Session s = sessionFor(server);
    std::size_t count = 0;
    const auto listed = svc::Account{&s}.GetVirtualGuests({[&](dt::Virtual_Guest&) {
      ++count;
      return sdk::errors::Status{};
    }});
    ASSERT_TRUE(listed) << listed.error().Text();
    EXPECT_EQ(count, 86000u);
    std::vector<dt::Virtual_Guest> whole;
    const auto wholeStatus = s.DoRequest("Nimbrel_Account", "getVirtualGuests", {}, {}, ResultRef::Of(whole));
    ASSERT_FALSE(wholeStatus);
    EXPECT_THAT(wholeStatus.error().Text(), ::testing::MatchesRegex("the answer would take more than [0-9]+ MiB .*"));
  }
}

// A long listing is decoded while it arrives: the servers and the failures are
// those of decoding the whole answer at once, wherever the pieces and the windows fall.
TEST(RestTransport, LongListingsDecodeWhileArrivingAsAWhole) {
  const std::string valid = longListing(18000);
  ASSERT_GT(valid.size(), 3 * dt::json::detail::kListingWindow);
  // The first element at or after percent of the text.
  const auto at = [&](std::size_t percent) { return valid.find("{\"id\"", valid.size() / 100 * percent); };
  const auto replaced = [&](std::size_t pos, std::size_t n, const std::string& with) {
    return std::string(valid).replace(pos, n, with);
  };
  const std::size_t late = at(70);
  struct Case {
    std::string name;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"valid", valid},
      {"a record error late", replaced(valid.find("\"maxCpu\":", late) + 9, 1, "\"two\"")},
      {"cut short", valid.substr(0, late + 30)},
      {"text after the end", valid + " x"},
      {"two elements without a comma", replaced(valid.rfind(',', at(50)), 1, "")},
      {"an empty element", replaced(at(40) - 1, 0, ",")},
      // The last member of the element where the first window is cut.
      {"a bad value just before a cut",
       replaced(valid.find("\"notes\":", dt::json::detail::kListingWindow) + 8, 0, "5,\"x\":")},
      {"an element that is no record", replaced(at(60), 0, "7,")},
  };
  for (const auto& c : cases) {
    for (const Length length : {Length::Declared, Length::Chunked}) {
      TestServer server(inPieces(c.body, length));
      Session s = sessionFor(server);
      std::vector<dt::Virtual_Guest> whole;
      const auto wholeStatus = s.DoRequest("Nimbrel_Account", "getVirtualGuests", {}, {}, ResultRef::Of(whole));
      const auto streamed = Listed(svc::Account{&s});
      ASSERT_EQ(static_cast<bool>(wholeStatus), c.name == "valid") << c.name;
      ASSERT_EQ(static_cast<bool>(streamed), c.name == "valid") << c.name;
      if (wholeStatus) {
        EXPECT_EQ(whole, *streamed) << c.name;
        EXPECT_EQ(whole.size(), 18018u) << c.name;
      } else {
        EXPECT_EQ(streamed.error().Text(), wholeStatus.error().Text()) << c.name;
      }
    }
  }
}

TEST(RestTransport, DebugDumpsHideSecrets) {
  TestServer server(Answer(200, R"([{"authenticationKey":"SECRETKEY","hash":"SECRETHASH"}])"));
  Session s = sessionFor(server);
  s.APIKey = "SECRETAPIKEY";
  s.Debug = true;
  ::testing::internal::CaptureStderr();
  auto token = svc::User_Customer{&s}.GetPortalLoginToken("alice", "SECRETPASSWORD", std::nullopt, std::nullopt);
  auto keys = svc::User_Customer{&s}.Id(4).GetApiAuthenticationKeys();
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(keys);
  EXPECT_EQ((*keys)[0].AuthenticationKey, "SECRETKEY");
  EXPECT_EQ(server.Requests()[0].body, R"({"parameters":["alice","SECRETPASSWORD",null,null]})");
  EXPECT_THAT(log, ::testing::Not(HasSubstr("SECRET")));
  EXPECT_THAT(log, HasSubstr(R"([DEBUG] Parameters:  {"parameters":["alice","********",null,null]})"));
  std::regex pathLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[DEBUG\] Path:  http://127\.0\.0\.1:\d+/rest/v3/)"
                      R"(Nimbrel_User_Customer/getPortalLoginToken\.json\n)");
  EXPECT_TRUE(std::regex_search(log, pathLine)) << log;
  EXPECT_THAT(log, HasSubstr(R"([DEBUG] Response:  [{"authenticationKey":"********","hash":"********"}])"));
}

TEST(RestTransport, BuildPathAndQuery) {
  api::nb::Options none;
  EXPECT_EQ(api::session::BuildPath("Nimbrel_Product_Package", "getAllObjects", none),
            "Nimbrel_Product_Package/getAllObjects.json");
  api::nb::Options id{7, "", "", std::nullopt, std::nullopt};
  EXPECT_EQ(api::session::BuildPath("Nimbrel_Virtual_Guest", "createObjects", id), "Nimbrel_Virtual_Guest/7.json");
  EXPECT_EQ(api::session::EncodeQuery(none), "");
}

}  // namespace
