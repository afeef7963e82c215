// The XML-RPC transport end to end against a loopback server: the headers
// parameter, parameters, faults, status errors, cookies and debug dumps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

#include "api/datatypes/xmlrpc/listing.h"
#include "api/nb/error.h"
#include "api/services/services.h"
#include "api/session/http.h"
#include "api/session/result_ref.h"
#include "api/session/xmlrpc_transport.h"
#include "unit/api_test_server.h"
#include "unit/listing_forms.h"

namespace dt = api::datatypes;
namespace svc = api::services;
using api::session::Session;
using api::testing::Answer;
using api::testing::Listed;
using api::testing::TestServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The XML goes in as given, with its own value element. Nothing is escaped, so callers can also
// pass broken markup, which many cases below do.
std::string xmlAnswer(const std::string& valueXml) {
  return "<?xml version=\"1.0\"?><methodResponse><params><param>" + valueXml + "</param></params></methodResponse>";
}

// The code is given with its type element, so a test can send it as a string or as an integer. The
// text must already be escaped, as in "bad &amp; worse".
std::string faultAnswer(const std::string& code, const std::string& text) {
  return "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode</name><value>" + code +
         "</value></member><member><name>faultString</name><value><string>" + text +
         "</string></value></member></struct></value></fault></methodResponse>";
}

// Printed raw, without indentation or line breaks, so a test can compare the result with one exact
// string.
std::string raw(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// The request as the server read it: method name, headers members and the other parameters.
struct Call {
  std::string method;
  // Kept beside the map because the map sorts its names and holds one value for each: the order in
  // which members were sent can only be seen here.
  std::vector<std::string> headerNames;
  std::map<std::string, std::string> headers;  // member name -> raw <value>
  std::vector<std::string> params;             // raw <value> of each parameter after the headers
};

// The first parameter must be a struct whose first member is "headers", even when there are no
// headers to send. What follows are the call's own parameters, in order. The checks inside are
// non-fatal, since a function that returns a value can't use the ASSERT forms.
Call parseCall(const std::string& body) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(body.c_str())) << body;
  Call call;
  auto methodCall = doc.child("methodCall");
  call.method = methodCall.child_value("methodName");
  bool first = true;
  for (auto param : methodCall.child("params").children("param")) {
    if (first) {
      auto outer = param.child("value").child("struct").child("member");
      EXPECT_STREQ(outer.child_value("name"), "headers");
      for (auto member : outer.child("value").child("struct").children("member")) {
        call.headerNames.push_back(member.child_value("name"));
        call.headers[member.child_value("name")] = raw(member.child("value"));
      }
      first = false;
    } else {
      call.params.push_back(raw(param.child("value")));
    }
  }
  return call;
}

// The path in the endpoint is what makes the session speak XML-RPC (see
// SessionBindsTheTransportOnceByEndpoint). The user name and key are the ones the authenticate
// header is compared with. The server has to outlive the session's calls.
Session xmlrpcSession(const TestServer& server, const std::string& path = "/xmlrpc/v3.1") {
  Session s;
  s.UserName = "alice";
  s.APIKey = "key1";
  s.Endpoint = server.Url(path);
  return s;
}

TEST(XmlRpcTransport, HeadersCarryCredentialsIdMaskAndPaging) {
  // The server gives this same struct to every request, so the later listing calls fail to decode;
  // for those only the request matters.
  TestServer server(Answer(200,
                           xmlAnswer("<value><struct><member><name>id</name><value><int>7</int></value></member>"
                                     "<member><name>hostname</name><value><string>web1</string></value>"
                                     "</member></struct></value>"),
                           "text/xml"));
  Session s = xmlrpcSession(server);
  // The id becomes the InitParameters header and the mask the ObjectMask header. A bare mask "id"
  // is sent wrapped, as "mask[id]".
  auto guest = svc::Virtual_Guest{&s}.Id(7).Mask("id").GetObject();
  ASSERT_TRUE(guest) << guest.error().Text();
  EXPECT_EQ(guest->Id, 7);
  EXPECT_EQ(guest->Hostname, "web1");

  auto r = server.Last();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/xmlrpc/v3.1/Nimbrel_Virtual_Guest");
  EXPECT_EQ(r.Header("Content-Type"), "text/xml");
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_TRUE(r.body.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  Call call = parseCall(r.body);
  EXPECT_EQ(call.method, "getObject");
  EXPECT_THAT(call.headerNames,
              ElementsAre("authenticate", "Nimbrel_Virtual_GuestInitParameters", "Nimbrel_ObjectMask"));
  EXPECT_EQ(call.headers["authenticate"],
            "<value><struct><member><name>username</name><value><string>alice</string></value></member>"
            "<member><name>apiKey</name><value><string>key1</string></value></member></struct></value>");
  EXPECT_EQ(call.headers["Nimbrel_Virtual_GuestInitParameters"],
            "<value><struct><member><name>id</name><value><int>7</int></value></member></struct></value>");
  EXPECT_EQ(call.headers["Nimbrel_ObjectMask"],
            "<value><struct><member><name>mask</name><value><string>mask[id]</string></value></member>"
            "</struct></value>");
  // getObject takes no parameters of its own, so nothing may follow the headers.
  EXPECT_TRUE(call.params.empty());

  ASSERT_FALSE(Listed(svc::Account{&s}.Limit(25).Filter(
      R"({"virtualGuests":{"maxCpu":{"operation":2},"x":[true,null]}})")));  // the answer is a struct, not a list
  call = parseCall(server.Last().body);
  // No id was set on this call, so there is no InitParameters header between the credentials and
  // the filter.
  EXPECT_THAT(call.headerNames, ElementsAre("authenticate", "Nimbrel_AccountObjectFilter", "resultLimit"));
  // A limit without an offset still sends both members, with the offset 0.
  EXPECT_EQ(call.headers["resultLimit"],
            "<value><struct><member><name>limit</name><value><int>25</int></value></member>"
            "<member><name>offset</name><value><int>0</int></value></member></struct></value>");
  // Filter values keep their JSON type as far as XML-RPC has one: the number 2 goes out as a
  // double, true as boolean 1, and null as an empty value element that still takes its place in
  // the array.
  EXPECT_EQ(call.headers["Nimbrel_AccountObjectFilter"],
            "<value><struct><member><name>virtualGuests</name><value><struct><member><name>maxCpu</name><value>"
            "<struct><member><name>operation</name><value><double>2</double></value></member></struct></value>"
            "</member><member><name>x</name><value><array><data><value><boolean>1</boolean></value><value/>"
            "</data></array></value></member></struct></value></member></struct></value>");

  // A member repeated under one object stays repeated, in its place: both tags, not the last.
  ASSERT_FALSE(Listed(svc::Account{&s}.Filter(
      R"({"virtualGuests":{"tagReferences":{"tag":"a"},"id":1,"tagReferences":{"tag":"b"}}})")));
  // Builds the expected member for one tag, so the comparison below shows the order a, id, b
  // plainly.
  const auto tag = [](const char* name) {
    return std::string("<member><name>tagReferences</name><value><struct><member><name>tag</name><value><string>") +
           name + "</string></value></member></struct></value></member>";
  };
  EXPECT_EQ(parseCall(server.Last().body).headers["Nimbrel_AccountObjectFilter"],
            "<value><struct><member><name>virtualGuests</name><value><struct>" + tag("a") +
                "<member><name>id</name><value><double>1</double></value></member>" + tag("b") +
                "</struct></value></member></struct></value>");
}

TEST(XmlRpcTransport, PortalTokenCredentialsAndAbsentParameters) {
  TestServer server(Answer(200,
                           xmlAnswer("<value><struct><member><name>userId</name><value><int>12</int></value>"
                                     "</member><member><name>hash</name><value><string>h</string></value>"
                                     "</member></struct></value>"),
                           "text/xml"));
  Session bare;
  // The endpoint ends in a slash here; the path checked below has just one slash before the
  // service name.
  bare.Endpoint = server.Url("/xmlrpc/v3.1/");
  // The last two parameters are absent. They must still be sent, as empty values, because XML-RPC
  // parameters are told apart by position alone.
  auto token = svc::User_Customer{&bare}.GetPortalLoginToken("alice", "pw", std::nullopt, std::nullopt);
  ASSERT_TRUE(token) << token.error().Text();
  EXPECT_EQ(token->UserId, 12);
  EXPECT_EQ(token->Hash, "h");
  Call call = parseCall(server.Last().body);
  EXPECT_EQ(server.Last().path, "/xmlrpc/v3.1/Nimbrel_User_Customer");
  // The session has no credentials yet, so not even an empty authenticate header may be sent.
  EXPECT_TRUE(call.headerNames.empty());
  EXPECT_THAT(call.params, ElementsAre("<value><string>alice</string></value>", "<value><string>pw</string></value>",
                                       "<value/>", "<value/>"));

  // After the login the same session calls with user id and token.
  bare.UserId = 12;
  bare.AuthToken = "h";
  // The call fails on the server's fixed answer, a login token; what counts is the request it
  // sent.
  ASSERT_FALSE(svc::User_Customer{&bare}.Id(12).GetApiAuthenticationKeys());
  call = parseCall(server.Last().body);
  // With a user id and a token set, the header carries these and a complexType member in place of
  // a user name and API key.
  EXPECT_EQ(call.headers["authenticate"],
            "<value><struct><member><name>userId</name><value><int>12</int></value></member>"
            "<member><name>authToken</name><value><string>h</string></value></member>"
            "<member><name>complexType</name><value><string>PortalLoginToken</string></value></member>"
            "</struct></value>");
  EXPECT_EQ(call.headers["Nimbrel_User_CustomerInitParameters"],
            "<value><struct><member><name>id</name><value><int>12</int></value></member></struct></value>");
}

TEST(XmlRpcTransport, FaultsAndStatusErrors) {
  {
    // The fault in the body wins over the bare status 500: the text is built from its code and
    // string, with the status added at the end.
    TestServer server(
        Answer(500, faultAnswer("<string>Nimbrel_Exception_InvalidToken</string>", "Invalid API token."), "text/xml"));
    Session s = xmlrpcSession(server);
    auto user = svc::Account{&s}.GetCurrentUser();
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().Text(), "Nimbrel_Exception_InvalidToken: Invalid API token. (HTTP 500)");
    ASSERT_NE(user.error().As<api::nb::Error>(), nullptr);
    EXPECT_EQ(user.error().As<api::nb::Error>()->StatusCode, 500);

    // The client stays usable after a failed answer.
    auto again = svc::Account{&s}.GetCurrentUser();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().Text(), user.error().Text());
  }
  {
    // A fault is an error under status 200 too. The integer code is written in decimal, and the
    // escaped ampersand comes out as a plain one.
    TestServer server(Answer(200, faultAnswer("<int>4</int>", "bad &amp; worse"), "text/xml"));
    Session s = xmlrpcSession(server);
    auto user = svc::Account{&s}.GetCurrentUser();
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().Text(), "4: bad & worse (HTTP 200)");
  }
  {
    // A status error without a fault: the status alone.
    TestServer server(Answer(500, "", "text/xml"));
    Session s = xmlrpcSession(server);
    auto user = svc::Account{&s}.GetCurrentUser();
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().Text(), "(HTTP 500)");
  }
  {
    // Unavailable: whatever the body, when to try again (HttpClient.AnswersThatAskToWaitSayWhen).
    TestServer server(Answer(503, "<html>down</html>", "text/html"));
    Session s = xmlrpcSession(server);
    auto user = svc::Account{&s}.GetCurrentUser();
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().Text(), "the service is unavailable for now (HTTP 503, URL: '" +
                                       server.Url("/xmlrpc/v3.1/Nimbrel_Account") + "'): try again later");
    ASSERT_NE(user.error().As<api::nb::Error>(), nullptr);
    EXPECT_EQ(user.error().As<api::nb::Error>()->StatusCode, 503);
  }
  {
    TestServer server(Answer(200, "not xml", "text/xml"));
    Session s = xmlrpcSession(server);
    auto user = svc::Account{&s}.GetCurrentUser();
    ASSERT_FALSE(user);
    EXPECT_THAT(user.error().Text(), HasSubstr("not well-formed"));
    // Broken XML is no answer from the API, so the error must not pass for an api::nb::Error; code
    // that looks for a status code finds none.
    EXPECT_EQ(user.error().As<api::nb::Error>(), nullptr);
  }
}

TEST(XmlRpcTransport, RefusesBadFiltersAndUrlsBeforeSending) {
  TestServer server(Answer(200, xmlAnswer("<value><array><data></data></array></value>"), "text/xml"));
  Session s = xmlrpcSession(server);
  // The filter is parsed while the request is being built, so a bad one fails the call before a
  // connection is made; the server has seen no request at all.
  auto badFilter = Listed(svc::Account{&s}.Filter("{not json"));
  ASSERT_FALSE(badFilter);
  EXPECT_THAT(badFilter.error().Text(), ::testing::StartsWith("Error encoding object filter: "));
  EXPECT_TRUE(server.Requests().empty());

  Session badUrl;
  // The bracket that opens the IPv6 address is never closed, so no host can be read from the URL.
  badUrl.Endpoint = "http://[::1/xmlrpc/v3.1";
  auto unparsable = Listed(svc::Account{&badUrl});
  ASSERT_FALSE(unparsable);
  EXPECT_THAT(unparsable.error().Text(),
              ::testing::StartsWith("Could not create an xmlrpc client for Nimbrel_Account: "));
}

TEST(XmlRpcTransport, CookiesAreKeptPerUrlWithOrWithoutTrailingSlash) {
  TestServer server([](const httplib::Request&, httplib::Response& res) {
    // Set on each answer, so the first request goes out without a cookie and the second can carry
    // it.
    res.set_header("Set-Cookie", "session=abc; Path=/");
    res.set_content(xmlAnswer("<value><array><data><value><struct></struct></value></data></array></value>"),
                    "text/xml");
  });
  Session first = xmlrpcSession(server, "/xmlrpc/v3.1");
  ASSERT_TRUE(Listed(svc::Account{&first}));
  EXPECT_FALSE(server.Last().HasHeader("Cookie"));
  // Another session object, and two slashes at the end of the path. It still sends the cookie, so
  // cookies belong to the URL without its trailing slashes and outlive the session that got them.
  Session second = xmlrpcSession(server, "/xmlrpc/v3.1//");
  auto list = Listed(svc::Account{&second});
  ASSERT_TRUE(list);
  // An empty struct in the list still counts as one server.
  EXPECT_EQ(list->size(), 1u);
  EXPECT_EQ(server.Last().Header("Cookie"), "session=abc");
}

TEST(XmlRpcTransport, DecodesLatin1AnswersAndSurvivesHostileOnes) {
  TestServer latin1(Answer(200,
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><methodResponse><params><param><value>"
                           "<string>caf\xE9</string></value></param></params></methodResponse>",
                           "text/xml"));
  Session s = xmlrpcSession(latin1);
  auto key = svc::User_Customer{&s}.Id(1).AddApiAuthenticationKey();
  ASSERT_TRUE(key) << key.error().Text();
  // The Latin-1 byte E9 becomes the two UTF-8 bytes C3 A9, as the answer's own XML declaration
  // asks.
  EXPECT_EQ(*key, "caf\xC3\xA9");

  std::string deep;
  // 200000 levels, none of them closed. Code that calls itself once for each level could run out
  // of stack here; the call must come back with an error.
  for (int i = 0; i < 200000; ++i) deep += "<value><array><data>";
  TestServer hostile(Answer(200, xmlAnswer(deep), "text/xml"));
  Session h = xmlrpcSession(hostile);
  EXPECT_FALSE(Listed(svc::Account{&h}));
}

// Long listings are decoded while they arrive, a window at a time: the servers and the
// failures are those of the answer decoded whole.
enum class Length { Declared, Undeclared };

// Serves the text in small pieces, with or without its length.
TestServer::Handler inPieces(std::string text, Length length, std::string contentType = "text/xml") {
  // The lambdas capture by value because the content provider runs after this handler has
  // returned.
  return [=](const httplib::Request&, httplib::Response& res) {
    const auto write = [text](std::size_t offset, httplib::DataSink& sink) {
      // At most 3000 bytes go out per write, so the text is cut at places that have nothing to do
      // with its markup.
      const std::size_t n = std::min<std::size_t>(text.size() - offset, 3000);
      return sink.write(text.data() + offset, n);
    };
    if (length == Length::Declared) {
      res.set_content_provider(
          text.size(), contentType,
          [write](std::size_t offset, std::size_t, httplib::DataSink& sink) { return write(offset, sink); });
      return;
    }
    res.set_chunked_content_provider(contentType, [text, write](std::size_t offset, httplib::DataSink& sink) {
      // Without a declared length the end has to be signalled: once the whole text is out, done()
      // closes the body.
      if (offset == text.size()) {
        sink.done();
        return true;
      }
      return write(offset, sink);
    });
  };
}

// The answer decoded whole, as a listing into a plain list is.
sdk::errors::Result<std::vector<dt::Virtual_Guest>> decodedWhole(std::string text, std::string contentType) {
  // Builds the response by hand and decodes it in one go, with no server and no streaming. The
  // tests below take this result, or its error, as the one the streamed listing must match.
  api::session::HttpResponse response;
  response.StatusCode = 200;
  response.Body = std::move(text);
  response.ContentType = std::move(contentType);
  std::vector<dt::Virtual_Guest> all;
  NB_TRY(api::session::DecodeAnswer(response, api::session::ResultRef::Of(all)));
  return all;
}

// A listing of about 3.5 MiB, each server a little different: nested records, nils, and
// markup a window must not be cut within. `element(i)` may replace the i-th server.
std::string listing(std::string_view hostname, const std::function<std::string(int)>& element = {}) {
  std::string out = "<value>\n <array><data>\n";
  // 7 << 19 is 3670016 bytes, or 3.5 MiB. The loop ends by size, so the number of servers depends
  // on how long each one is.
  for (int i = 0; out.size() < (std::size_t{7} << 19); ++i) {
    // An empty string means that the server keeps its usual form. A replaced server is added
    // alone, without the comment or nil element that may follow the others.
    if (std::string replaced = element ? element(i) : ""; !replaced.empty()) {
      out += replaced;
      continue;
    }
    out += fmt::format(
        "<value><struct><member><name>id</name><value><int>{}</int></value></member>"
        "<member><name>hostname</name><value><string>{}{}</string></value></member>"
        "<member><name>datacenter</name><value><struct><member><name>name</name><value>dal{}</value></member>"
        "</struct></value></member>",
        i, hostname, i, i % 13);
    // Inside CDATA the closing tag is plain text. A search for the end of the server that took it
    // for markup would cut the server short.
    if (i % 7 == 0) out += "<member><name>notes</name><value><![CDATA[a <value> & </value> ]]></value></member>";
    if (i % 11 == 0) out += "<member><name>maxCpu</name><value><nil/></value></member>";
    out += "</struct></value>\n";
    // A comment between servers that looks like the end of the list and the start of a server; it
    // must count as neither.
    if (i % 50 == 0) out += "<!-- </data> <value> -->";
    if (i % 97 == 0) out += "<value><nil/></value>";
  }
  return out + "</data></array></value>";
}

// Only declares the encoding and converts nothing, so the value must already hold Latin-1 bytes
// such as E9.
std::string latin1Answer(const std::string& value) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<methodResponse><params><param>" + value +
         "</param></params></methodResponse>";
}

// A server in the plainest form: no comments, CDATA, references or blanks between elements.
std::string plain(int i) {
  return fmt::format(
      "<value><struct><member><name>id</name><value><int>{}</int></value></member><member><name>hostname</name>"
      "<value><string>web{}</string></value></member><member><name>maxCpu</name><value><nil/></value></member>"
      "</struct></value>",
      i, i);
}

// A plainly written server whose members depend on i: texts, lists and nested records present
// in one server and absent, nil or shorter in the next, and a base type's member given among the
// record's own or in a nested struct named after the base type.
std::string varied(int i) {
  std::string out = fmt::format("<value><struct><member><name>id</name><value><int>{}</int></value></member>", i);
  // Odd servers have no hostname. If a decoder reused a record without clearing it, server 1 would
  // show the name of server 0.
  if (i % 2 == 0) out += fmt::format("<member><name>hostname</name><value><string>web{}</string></value></member>", i);
  if (i % 3 == 0) out += "<member><name>notes</name><value><string>n</string></value></member>";
  if (i % 4 != 3) {
    out += "<member><name>billingItem</name><value><struct>";
    // By i modulo 4, the amount is given directly (0), only inside the nested base struct (1),
    // directly with an empty base struct after it (2), or there is no billing item at all (3).
    if (i % 4 == 0) {
      out += "<member><name>nextInvoiceTotalRecurringAmount</name><value><double>1.5</double></value></member>";
    } else if (i % 4 == 1) {
      out +=
          "<member><name>Billing_Item</name><value><struct><member><name>nextInvoiceTotalRecurringAmount</name>"
          "<value><double>2.5</double></value></member></struct></value></member>";
    } else {
      out +=
          "<member><name>nextInvoiceTotalRecurringAmount</name><value><double>4.5</double></value></member>"
          "<member><name>Billing_Item</name><value><struct></struct></value></member>";
    }
    if (i % 5 == 0) out += "<member><name>recurringFee</name><value><double>3</double></value></member>";
    out += "</struct></value></member>";
  }
  // By i modulo 5, the list is missing (0), has one to three elements, or is nil (4). The second
  // element is nil, so i = 3 gives t0, nil, t2.
  if (const int tags = i % 5; tags == 4) {
    out += "<member><name>tagReferences</name><value><nil/></value></member>";
  } else if (tags > 0) {
    out += "<member><name>tagReferences</name><value><array><data>";
    for (int t = 0; t < tags; ++t) {
      out += t == 1 ? std::string("<value><nil/></value>")
                    : fmt::format(
                          "<value><struct><member><name>tag</name><value><struct><member><name>name</name>"
                          "<value><string>t{}</string></value></member></struct></value></member></struct>"
                          "</value>",
                          t);
    }
    out += "</data></array></value></member>";
  }
  return out + "</struct></value>";
}

// 9 << 17 is 1179648, so this one member holds a little over 1.1 MiB of text.
const std::string long_notes =
    "<member><name>notes</name><value>" + std::string(std::size_t{9} << 17, 'n') + "</value></member>";

// The listing with `server` before its 3000th server.
std::string withServer(std::string listing, const std::string& server) {
  // The "<" after 3000 keeps the search from stopping at an id such as 30001. The listing has to
  // reach that server: without a match, insert throws std::out_of_range.
  return listing.insert(listing.find("<value><struct><member><name>id</name><value><int>3000<"), server);
}

TEST(XmlRpcTransport, LongListingsAreDecodedWhileTheyArrive) {
  struct Case {
    std::string name;
    std::string text;
    std::string contentType = "text/xml";
  };
  // plain(0).insert(15, ...) puts the text right behind the opening value and struct tags, which
  // are 7 and 8 characters long, so the long notes become the first member. In the Latin-1 cases
  // the encoding is named once in the XML declaration and once only in the Content-Type.
  const Case cases[] = {
      {"UTF-8", xmlAnswer(listing("web"))},
      {"beyond ASCII", xmlAnswer(listing("caf\xC3\xA9-"))},
      {"Latin-1 by its declaration", latin1Answer(listing("caf\xE9-"))},
      {"Latin-1 by its Content-Type", xmlAnswer(listing("caf\xE9-")), "text/xml; charset=iso-8859-1"},
      {"written plainly throughout", xmlAnswer(listing("web", plain))},
      {"a server longer than a window", xmlAnswer(withServer(listing("web"), plain(0).insert(15, long_notes)))},
      {"a server longer than a window, not plainly written",
       xmlAnswer(withServer(listing("web"), plain(0).insert(15, "<!-- x -->" + long_notes)))},
      {"a processing instruction in the middle",
       xmlAnswer(listing("web", [](int i) { return i == 9000 ? std::string("<?later?>") : ""; }))},
      {"not a plain listing",
       "<methodResponse><params><param>" + listing("web") + "</param></params></methodResponse>"},
  };
  for (const auto& c : cases) {
    const auto whole = decodedWhole(c.text, c.contentType);
    ASSERT_TRUE(whole) << c.name << ": " << whole.error().Text();
    // Guards the test itself: with few servers the answer might fit into one window, and nothing
    // would be decoded while it arrives.
    ASSERT_GT(whole->size(), 10000u) << c.name;
    // With a length the client knows the size from the start; without one it learns the end only
    // from the last chunk. Both must give the same servers.
    for (const Length length : {Length::Declared, Length::Undeclared}) {
      TestServer server(inPieces(c.text, length, c.contentType));
      Session s = xmlrpcSession(server);
      const auto guests = Listed(svc::Account{&s});
      ASSERT_TRUE(guests) << c.name << ": " << guests.error().Text();
      EXPECT_TRUE(*guests == *whole) << c.name;
    }
  }
}

TEST(XmlRpcTransport, LongListingsFailAsWhenDecodedWhole) {
  // Makes an element function that replaces one server and returns an empty string, meaning the
  // usual form, for the others.
  const auto at = [](int index, std::string replaced) { return [=](int i) { return i == index ? replaced : ""; }; };
  const std::string fault =
      "<fault><value><struct><member><name>faultCode</name><value>SoapFault</value></member><member><name>"
      "faultString</name><value>late</value></member></struct></value></fault>";
  // An id without a type element is a string, and "x" is no integer. The XML itself is
  // well-formed, so only decoding the record can fail.
  const std::string recordError = "<value><struct><member><name>id</name><value>x</value></member></struct></value>";
  const std::string full = xmlAnswer(listing("web"));
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // a piece of the error text
  };
  // A whole parse meets bad markup before it decodes any record. So with a bad id at 2000 and bad
  // markup at 9000 the markup must be reported, though a streaming decoder meets the id first.
  // Cutting 30 bytes off the full text leaves 4 of the 34 that close the envelope: the list is
  // complete there, but the answer is not.
  const Case cases[] = {
      {"not well-formed in the third window", xmlAnswer(listing("web", at(8000, "<value><struct></strict></value>"))),
       "not well-formed: Start-end tags mismatch"},
      {"Latin-1, not well-formed in the third window",
       latin1Answer(listing("caf\xE9-", at(8000, "<value><struct></strict></value>"))),
       "not well-formed: Start-end tags mismatch"},
      {"a record error deep in the answer", xmlAnswer(listing("web", at(11000, recordError))),
       "decoding member \"id\" of Virtual_Guest"},
      {"a record error, then a text that is not well-formed",
       xmlAnswer(
           listing("web", [&](int i) { return i == 2000   ? recordError
                                              : i == 9000 ? "<value a=1></value>"
                                                          : ""; })),
       "not well-formed"},
      {"not well-formed between two servers", xmlAnswer(listing("web", at(8000, "</strict>"))),
       "not well-formed: Start-end tags mismatch"},
      {"a NUL in a plainly written server", xmlAnswer(listing("web", at(8000, std::string("<value>a\0b</value>", 18)))),
       "not well-formed"},
      {"a reference to NUL in a plainly written server",
       xmlAnswer(listing("web", at(8000,
                                   "<value><struct><member><name>hostname</name><value><string>web&#0;evil</string>"
                                   "</value></member></struct></value>"))),
       "not well-formed: a reference to the character NUL"},
      {"plainly written, then not well-formed",
       xmlAnswer(listing("web", [](int i) { return i == 8000 ? "<value><struct></strict></value>" : plain(i); })),
       "not well-formed: Start-end tags mismatch"},
      {"plainly written, then a record error",
       xmlAnswer(listing("web", [&](int i) { return i == 8000 ? recordError : plain(i); })),
       "decoding member \"id\" of Virtual_Guest"},
      {"truncated", full.substr(0, full.size() * 4 / 5), "not well-formed"},
      {"truncated at the end of <data>", full.substr(0, full.size() - 30), "not well-formed"},
      {"a comment left open", std::string(full).insert(full.rfind("</data>"), "<!-- "),
       "not well-formed: Error parsing comment"},
      {"a fault after the listing",
       "<methodResponse><params><param>" + listing("web") + "</param></params>" + fault + "</methodResponse>",
       "SoapFault"},
      {"not a list", xmlAnswer("<value><struct>" + listing("web") + "</struct></value>"), "type mismatch"},
  };
  for (const auto& c : cases) {
    const auto whole = decodedWhole(c.text, "text/xml");
    ASSERT_FALSE(whole) << c.name;
    // First the whole decode must fail for the reason the case was written for; otherwise two
    // equal but unrelated errors would pass the comparison below.
    EXPECT_THAT(whole.error().Text(), HasSubstr(c.error)) << c.name;
    TestServer server(inPieces(c.text, Length::Undeclared));
    Session s = xmlrpcSession(server);
    const auto guests = Listed(svc::Account{&s});
    ASSERT_FALSE(guests) << c.name;
    // Compares the whole text, so an offset in the message must count from the start of the answer
    // and not from a window or a piece.
    EXPECT_EQ(guests.error().Text(), whole.error().Text()) << c.name;
  }
}

// A reference to the character NUL would cut the text holding it, unseen: no XML text may
// hold a NUL, so an answer holding one is refused, as one holding the NUL byte is, wherever
// it is and however the number is written. Where the parser takes text as it stands, or the
// reference is to another character or no reference, the text is read as it is.
TEST(XmlRpcTransport, AReferenceToNulIsRefusedWhereverItIs) {
  // An answer listing one server made of the given members; hostname below wraps a value as that
  // server's name.
  const auto server = [](const std::string& members) {
    return xmlAnswer("<value><array><data><value><struct>" + members + "</struct></value></data></array></value>");
  };
  const auto hostname = [&](const std::string& value) {
    return server("<member><name>hostname</name><value><string>" + value + "</string></value></member>");
  };
  struct Case {
    std::string name;
    std::string text;
    // Also used to find the expected offset, so it must occur in the text first at the place where
    // the error is.
    std::string reference;                           // the reference refused, or empty
    std::optional<std::string> host = std::nullopt;  // what the host name reads otherwise
  };
  // 4294967296 is 2 to the 32nd and x100000000 the same in hexadecimal: cut to 32 bits both become
  // 0, so a check on the digits alone would miss them. The accepted cases only look like such a
  // reference, for instance because they stand in a comment or lack the semicolon.
  const Case cases[] = {
      {"decimal", hostname("web&#0;evil"), "&#0;"},
      {"hexadecimal", hostname("web&#x00;evil"), "&#x00;"},
      {"a decimal that wraps round to 0", hostname("web&#4294967296;evil"), "&#4294967296;"},
      {"a hexadecimal that wraps round to 0", hostname("web&#x100000000;evil"), "&#x100000000;"},
      {"an untyped value", server("<member><name>hostname</name><value>a&#0;</value></member>"), "&#0;"},
      {"a member the record does not keep", server("<member><name>x</name><value>&#0;</value></member>"), "&#0;"},
      {"an attribute", server("<member a=\"&#0;\"><name>id</name><value><int>1</int></value></member>"), "&#0;"},
      {"a fault's text", faultAnswer("<string>SoapFault</string>", "boom&#0;"), "&#0;"},
      {"after a CDATA section", hostname("<![CDATA[a]]>&#0;"), "&#0;"},
      {"in a CDATA section", hostname("<![CDATA[web&#0;]]>"), "", "web&#0;"},
      {"in a comment", server("<!-- &#0; --><member><name>hostname</name><value>web</value></member>"), "", "web"},
      {"in a processing instruction", server("<?pi &#0; ?><member><name>hostname</name><value>web</value></member>"),
       "", "web"},
      {"an escaped ampersand", hostname("web&amp;#0;"), "", "web&#0;"},
      {"an upper-case X", hostname("web&#X0;"), "", "web&#X0;"},
      {"without its semicolon", hostname("web&#0"), "", "web&#0"},
      {"to another character", hostname("web&#49;&#x32;"), "", "web12"},
  };
  for (const auto& c : cases) {
    const auto whole = decodedWhole(c.text, "text/xml");
    if (c.reference.empty()) {
      ASSERT_TRUE(whole) << c.name << ": " << whole.error().Text();
      ASSERT_EQ(whole->size(), 1u) << c.name;
      // The text must be read as it stands, digits and all: "web&#0;" from CDATA is seven ordinary
      // characters, while 49 and x32 are real references and give "12".
      EXPECT_EQ(whole->front().Hostname, c.host) << c.name;
    } else {
      ASSERT_FALSE(whole) << c.name;
      EXPECT_EQ(whole.error().Text(),
                "error: the XML-RPC answer is not well-formed: a reference to the character NUL, which no XML text "
                "may hold, at offset " +
                    std::to_string(c.text.find(c.reference)))
          << c.name;
    }
  }
}

// What a listing decoder did with a text: the most text it held while an element was
// handed over, and the bytes it looked at.
struct Streaming {
  std::size_t mostHeld = 0;
  std::size_t examined = 0;
};

// The text fed to a listing stream in pieces of `piece` bytes and finished as the transport
// finishes a successful answer.
sdk::errors::Result<std::vector<dt::Virtual_Guest>> streamed(const std::string& text, std::size_t piece,
                                                             Streaming* streaming = nullptr) {
  std::vector<dt::Virtual_Guest> taken;
  // The callback needs the decoder, but the decoder is built from the callback. The pointer is
  // therefore set after both exist and before the first Feed, which is the first chance for a
  // server to be handed over.
  const dt::xmlrpc::ListingDecoder* decoder = nullptr;
  std::size_t mostHeld = 0;
  const dt::Each<dt::Virtual_Guest> each{[&](dt::Virtual_Guest& guest) {
    mostHeld = std::max(mostHeld, decoder->Held());
    // Copied, so the result does not depend on what the decoder does with its own record
    // afterwards.
    taken.push_back(guest);
    return sdk::errors::Status{};
  }};
  dt::MemoryBudget budget(0);
  dt::xmlrpc::ListingDecoder listing(each, budget, 0, dt::xmlrpc::Encoding::Declared);
  decoder = &listing;
  for (std::size_t pos = 0; pos < text.size(); pos += piece) {
    // An error met while feeding ends the function here, without Finish, as nothing after it could
    // change the outcome.
    NB_TRY(listing.Feed(std::string_view(text).substr(pos, piece)));
  }
  // Checked before Finish: the texts given to this function are expected to stream. EXPECT is used
  // because ASSERT would need a function that returns nothing.
  EXPECT_FALSE(listing.Collected());
  // Taken before Finish and DecodeRest, so the figures cover only the work done while the text
  // came in.
  if (streaming != nullptr) *streaming = Streaming{mostHeld, listing.Examined()};
  pugi::xml_document doc;
  // Two things can fail here: Finish itself, which returns its error at once, and the parse, whose
  // outcome is looked at on the next line and put in the words of the whole decode.
  NB_TRY_ASSIGN(const pugi::xml_parse_result parsed, listing.Finish(doc));
  if (!parsed) return sdk::errors::Fail(dt::xmlrpc::NotWellFormed(parsed));
  // If a step of the path is missing, pugixml gives an empty node and the chain goes on, so
  // DecodeRest is the one to judge it.
  NB_TRY(listing.DecodeRest(doc.child("methodResponse").child("params").child("param").child("value")));
  return taken;
}

// Wherever the pieces end (within a name, a piece shorter than a server, several servers in
// one), a long listing decodes to the servers, or fails with the words, of the whole text; a
// server holds what its own struct holds, never a member, a list element or a nested record of
// the server before it.
TEST(XmlRpcListingDecoder, PiecesDecodeAsTheWholeText) {
  const auto at = [](int index, std::string replaced) { return [=](int i) { return i == index ? replaced : ""; }; };
  const std::string plainly = xmlAnswer(listing("web", plain));
  // First the forms that decode, then those that fail by markup, by record or by being cut short.
  // Every thousandth server of the fifth text is an empty struct with a blank before it, among
  // full ones whose members must not show up in it.
  const std::string texts[] = {
      plainly,
      xmlAnswer(listing("web", varied)),
      xmlAnswer(listing("web")),
      xmlAnswer(withServer(listing("web", plain), plain(0).insert(15, long_notes))),
      xmlAnswer(listing("web", [](int i) { return i % 1000 == 999 ? "<value> <struct/></value>" : plain(i); })),
      xmlAnswer(listing("web", [](int i) { return i == 8000 ? "<value><struct></strict></value>" : plain(i); })),
      xmlAnswer(listing("web",
                        [](int i) {
                          return i == 8000 ? "<value><struct><member><name>id</name><value>x</value></member>"
                                             "</struct></value>"
                                           : plain(i);
                        })),
      xmlAnswer(listing("web", at(5000,
                                  "<value><struct><member><name>id</name><value>x</value></member>"
                                  "</struct></value>"))),
      plainly.substr(0, plainly.size() * 3 / 5),
      plainly.substr(0, plainly.size() - 30),
  };
  for (const auto& text : texts) {
    const auto whole = decodedWhole(text, "text/xml");
    // 7 bytes end inside most tags and names, 1000 bytes hold a few servers, and 1 MiB holds
    // thousands of them, so the listing of 3.5 MiB arrives in about four pieces.
    for (const std::size_t piece : {std::size_t{7}, std::size_t{1000}, std::size_t{16384}, std::size_t{1} << 20}) {
      const auto pieces = streamed(text, piece);
      // Must be fatal: the lines below dereference the streamed list or read its error on the
      // strength of what the whole decode did.
      ASSERT_EQ(static_cast<bool>(pieces), static_cast<bool>(whole)) << text.substr(0, 200) << " " << piece;
      if (whole) {
        EXPECT_TRUE(*pieces == *whole) << piece;
      } else {
        EXPECT_EQ(pieces.error().Text(), whole.error().Text()) << piece;
      }
    }
  }
}

// A server far longer than a piece, arriving in many small pieces, is walked
// for its end once and read once when whole: the work is a few times the text,
// not once per piece (thousands of times here). The text of the last long one
// is let go before it is handed over, so it is not held twice.
TEST(XmlRpcListingDecoder, AServerInManyPiecesIsLookedAtAFewTimes) {
  // 8 MiB and 5 MiB. The longer one comes second, so a limit that fits the first long server does
  // not fit the next by chance.
  const std::string name(std::size_t{8} << 20, 'h'), other(std::size_t{5} << 20, 'g');
  const auto server = [](const std::string& hostname) {
    return "<value><struct><member><name>hostname</name><value><string>" + hostname +
           "</string></value></member></struct></value>";
  };
  const std::string text = xmlAnswer("<value><array><data>" + plain(1) + server(other) + server(name) + plain(3) +
                                     "</data></array></value>");
  // At 4096 bytes the two long names alone make 3328 pieces. 65537 is one more than 64 KiB, so the
  // ends of pieces keep shifting against any power of two.
  for (const std::size_t piece : {std::size_t{4096}, std::size_t{65537}}) {
    std::vector<dt::Virtual_Guest> taken;
    const dt::xmlrpc::ListingDecoder* decoder = nullptr;
    std::size_t heldAtLast = 0;
    const dt::Each<dt::Virtual_Guest> each{[&](dt::Virtual_Guest& guest) {
      // Notes what is held at the moment the 8 MiB server is handed over. If that never happened
      // this would stay 0, which the check of taken[2] below would reveal.
      if (guest.Hostname == name) heldAtLast = decoder->Held();
      taken.push_back(guest);
      return sdk::errors::Status{};
    }};
    dt::MemoryBudget budget(0);
    dt::xmlrpc::ListingDecoder listing(each, budget, 0, dt::xmlrpc::Encoding::Declared);
    decoder = &listing;
    for (std::size_t pos = 0; pos < text.size(); pos += piece) {
      ASSERT_TRUE(listing.Feed(std::string_view(text).substr(pos, piece)));
    }
    pugi::xml_document doc;
    const auto parsed = listing.Finish(doc);
    // The first condition is that Finish worked, the second that the parse it returns succeeded.
    ASSERT_TRUE(parsed && *parsed);
    ASSERT_TRUE(listing.DecodeRest(doc.child("methodResponse").child("params").child("param").child("value")));
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[1].Hostname, other);
    EXPECT_EQ(taken[2].Hostname, name);
    EXPECT_EQ(taken[3].Id, 3);
    // Three times the text is the allowance. Looking again at everything held for each new piece
    // would exceed it many times over.
    EXPECT_LE(listing.Examined(), 3 * text.size()) << piece;
    // The record then owns its 8 MiB name, so holding less than that shows that the server's text
    // was let go first.
    EXPECT_LT(heldAtLast, name.size()) << piece;
  }
}

// Every form a writer may give a listing streams: the elements are decoded as they arrive,
// about an element of text is held at a time, and each byte is looked at a few times. Each
// element gives the record the whole parse gives, whichever way it is read (a quarter of the
// servers carry notes with references, which the plain reader leaves to the parse of the
// element alone), and an answer that is not well-formed fails with the whole parse's message
// and offset.
TEST(XmlRpcListingDecoder, EveryWritersFormStreams) {
  const auto python = [](const std::string& form) { return api::testing::PythonListing(form, 1200); };
  const std::string pythonForm = python("python");
  // The Python form with one element changed.
  const auto changed = [&](const std::string& from, const std::string& to) {
    // Changes the first match only. The text searched for must occur in the Python form, otherwise
    // replace throws std::out_of_range.
    std::string text = pythonForm;
    const std::size_t at = text.find(from);
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string name;
    std::string text;
  };
  // Several changes hide a closing value tag in a comment or processing instruction, or a ">" in
  // an attribute's value. A scan that only looks for the next such character would end the element
  // too early. The last cases are meant to fail, each for another reason.
  const Case cases[] = {
      {"Python's xmlrpc.client", pythonForm},
      {"Python's, with CRLF", python("python-crlf")},
      {"minidom's, indented with tabs", python("python-tabs")},
      {"members in another order, and more of them", python("python-reordered")},
      {"untyped strings, <i4>, no declaration", python("untyped")},
      {"references and comments",
       changed("<string>web-1001</string>", "<string>w&#101;b&#x2d;&lt;1001&gt;&amp;</string><!-- </value> -->")},
      {"<i8>, a CDATA section and a processing instruction",
       changed("<int>1001</int>", "<i8>1001</i8><?pi </value>?>")},
      {"something else between elements", changed("<value><struct>\n<member>\n<name>id</name>\n<value><int>1001<",
                                                  "text<other a='>'/><!-- c --><value><struct>\n<member>\n"
                                                  "<name>id</name>\n<value><int>1001<")},
      {"a record error", changed("<int>1001</int>", "<string>x</string>")},
      {"not well-formed", changed("<int>1001</int>", "<int>1001</i4>")},
      {"an element left open", changed("<int>1001</int></value>", "<int>1001</int>")},
      {"a reference to NUL", changed("<string>web-1001</string>", "<string>web&#0;</string>")},
      {"cut short", pythonForm.substr(0, pythonForm.size() * 2 / 3)},
  };
  for (const auto& c : cases) {
    ASSERT_GT(c.text.size(), 100000u) << c.name;
    const auto whole = decodedWhole(c.text, "text/xml");
    // 997 is prime, so the pieces end at ever different places in elements of similar length;
    // 65536 puts many elements into one piece.
    for (const std::size_t piece : {std::size_t{997}, std::size_t{65536}}) {
      Streaming streaming;
      const auto pieces = streamed(c.text, piece, &streaming);
      ASSERT_EQ(static_cast<bool>(pieces), static_cast<bool>(whole)) << c.name << " " << piece;
      // A case that fails as a whole only has to fail with the same words; sizes and figures mean
      // nothing for it.
      if (!whole) {
        EXPECT_EQ(pieces.error().Text(), whole.error().Text()) << c.name << " " << piece;
        continue;
      }
      // The changes above touch one server or what stands around it, so all 1200 must still be
      // there.
      EXPECT_EQ(whole->size(), 1200u) << c.name;
      EXPECT_TRUE(*pieces == *whole) << c.name << " " << piece;
      // 256 << 10 is 262144 bytes. It leaves room for the largest piece of 65536 bytes and the
      // element being read.
      EXPECT_LT(streaming.mostHeld, std::size_t{256} << 10) << c.name << " " << piece;
      EXPECT_LE(streaming.examined, 3 * c.text.size()) << c.name << " " << piece;
    }
  }
}

// Memory follows what the answer's size can justify: decoded whole, a listing of empty structs
// would make a full record of every 31 bytes, and tiny elements take many times their size as
// nodes alone. Taken one at a time, the empty structs are read plainly and two records are held
// whatever the listing's length, so they are listed: the taker keeps what it needs of each.
// The tiny elements are no plain listing and are still parsed whole.
TEST(XmlRpcTransport, MemoryIsBoundedByTheAnswerSize) {
  // Repeats the element until the text has at least 10 MiB. An empty struct takes 32 bytes, which
  // gives 327680 servers, and a tiny element takes 4, which gives 2621440.
  const auto repeated = [](const std::string& element) {
    std::string text;
    while (text.size() < (std::size_t{10} << 20)) text += element;
    return text;
  };
  const std::string spent =
      "the answer would take more than 144 MiB of memory once decoded: it holds more records than its size can carry";
  struct Case {
    std::string name;
    std::string element;
    bool listed;  // when taken one at a time
  };
  const Case cases[] = {
      {"empty structs", "<value><struct></struct></value>", true},
      {"tiny elements", "<a/>", false},
  };
  for (const auto& c : cases) {
    const std::string elements = repeated(c.element);
    const std::string text = xmlAnswer("<value><array><data>" + elements + "</data></array></value>");
    const auto whole = decodedWhole(text, "text/xml");
    ASSERT_FALSE(whole) << c.name;
    EXPECT_EQ(whole.error().Text(), spent) << c.name;
    // Without a declared length the budget grows as the text arrives.
    for (const Length length : {Length::Declared, Length::Undeclared}) {
      TestServer server(inPieces(text, length));
      Session s = xmlrpcSession(server);
      std::size_t count = 0;
      const auto listed = svc::Account{&s}.GetVirtualGuests({[&](dt::Virtual_Guest&) {
        // Only counts and keeps no record, so the listing's length does not show in the memory
        // used here.
        ++count;
        return sdk::errors::Status{};
      }});
      ASSERT_EQ(static_cast<bool>(listed), c.listed) << c.name;
      if (c.listed) {
        // Every element in the text must have been handed over, the last ones included.
        EXPECT_EQ(count, elements.size() / c.element.size()) << c.name;
      } else {
        // The figure is left open, because without a declared length the budget depends on how
        // much has arrived. The pattern has to match the whole message, hence its open end.
        EXPECT_THAT(listed.error().Text(), ::testing::MatchesRegex("the answer would take more than [0-9]+ MiB .*"))
            << c.name;
      }
    }
  }

  // A few empty records in a short answer are fine.
  TestServer few(Answer(
      200, xmlAnswer("<value><array><data><value><struct/></value><value><struct/></value></data></array></value>"),
      "text/xml"));
  Session s = xmlrpcSession(few);
  auto guests = Listed(svc::Account{&s});
  ASSERT_TRUE(guests) << guests.error().Text();
  EXPECT_EQ(guests->size(), 2u);
}

TEST(XmlRpcTransport, RedirectsAreNamedAndNotFollowed) {
  // Stands for the place a redirect points to. It would answer well, so if it were called its list
  // of requests would show it.
  TestServer other(Answer(200, xmlAnswer("<value><struct></struct></value>"), "text/xml"));
  const std::string target = other.Url("/xmlrpc/v3.1/Nimbrel_Virtual_Guest");
  // 307 and 308 ask the client to repeat the POST with its body, which holds the credentials, so
  // they matter most here.
  for (const int status : {301, 302, 307, 308}) {
    TestServer server([&](const httplib::Request&, httplib::Response& res) { res.set_redirect(target, status); });
    Session s = xmlrpcSession(server);
    auto guest = svc::Virtual_Guest{&s}.Id(1).GetObject();
    ASSERT_FALSE(guest) << status;
    EXPECT_EQ(guest.error().Text(), "The API answered with a redirect to " + target +
                                        ", which is not followed; check the API endpoint (HTTP " +
                                        std::to_string(status) + ")");
  }
  {
    // Whatever the body holds, a fault included.
    TestServer server(Answer(302, faultAnswer("<string>SoapFault</string>", "moved"), "text/xml"));
    Session s = xmlrpcSession(server);
    auto guest = svc::Virtual_Guest{&s}.Id(1).GetObject();
    ASSERT_FALSE(guest);
    // With no Location header there is no target to name, so the text differs from the one above.
    // The fault in the body is not reported.
    EXPECT_EQ(guest.error().Text(),
              "The API answered with a redirect without a location; check the API endpoint (HTTP 302)");
  }
  EXPECT_TRUE(other.Requests().empty()) << "nothing, credentials least of all, goes to the other place";
}

TEST(XmlRpcTransport, DebugDumpsHideSecrets) {
  TestServer server(Answer(200,
                           xmlAnswer("<value><struct><member><name>userId</name><value><int>12</int></value>"
                                     "</member><member><name>hash</name><value><string>SECRETHASH</string>"
                                     "</value></member></struct></value>"),
                           "text/xml"));
  Session s = xmlrpcSession(server);
  // The key, the password and the hash in the answer all contain "SECRET", so the single search of
  // the log below covers all three.
  s.APIKey = "SECRETKEY";
  s.Debug = true;
  ::testing::internal::CaptureStderr();
  auto token = svc::User_Customer{&s}.GetPortalLoginToken("alice", "SECRETPASSWORD", std::nullopt, std::nullopt);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(token);
  EXPECT_EQ(token->Hash, "SECRETHASH");
  // Hiding is for the dump alone: the password must still reach the server, and the hash above
  // must still reach the caller.
  EXPECT_THAT(server.Last().body, HasSubstr("SECRETPASSWORD"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("SECRET")));
  EXPECT_THAT(log, HasSubstr("->>>Request:\nPOST /xmlrpc/v3.1/Nimbrel_User_Customer HTTP/1.1"));
  EXPECT_THAT(log, HasSubstr("<<<-Response:\nHTTP/1.1 200 OK"));
  // The mask replaces everything inside the value, its type element included.
  EXPECT_THAT(log, HasSubstr("<name>apiKey</name><value>********</value>"));
}

TEST(XmlRpcTransport, SessionBindsTheTransportOnceByEndpoint) {
  TestServer server(Answer(200, xmlAnswer("<value><boolean>1</boolean></value>"), "text/xml"));
  Session s = xmlrpcSession(server);
  // The first call picks the transport from the endpoint and stores it in the session, where the
  // next line finds it.
  ASSERT_TRUE(svc::Virtual_Guest{&s}.Id(1).PowerOn());
  EXPECT_NE(dynamic_cast<api::session::XmlRpcTransport*>(s.TransportHandler.get()), nullptr);
  // A later endpoint change keeps the transport: the call still speaks XML-RPC.
  s.Endpoint = server.Url("/rest/v3.1");
  ASSERT_TRUE(svc::Virtual_Guest{&s}.Id(1).PowerOn());
  // The endpoint itself is read anew for each call: the request goes to the new path, but its body
  // is still an XML-RPC call.
  EXPECT_EQ(server.Last().path, "/rest/v3.1/Nimbrel_Virtual_Guest");
  EXPECT_EQ(parseCall(server.Last().body).method, "powerOn");
}

}  // namespace

// Calls against an independent XML-RPC peer (Python's xmlrpc.server), started
// by tests/python/test_xmlrpc_peer.py, which checks what it decoded from us.
namespace {

std::string peerEndpoint(const char* variable) {
  // getenv gives null for a variable that is not set, and a std::string must not be made from
  // null. The empty result makes the tests below skip.
  const char* url = std::getenv(variable);
  return url == nullptr ? "" : url;
}

TEST(XmlRpcPeer, CallsDecodeBothWays) {
  std::string endpoint = peerEndpoint("NB_XMLRPC_PEER");
  if (endpoint.empty()) GTEST_SKIP() << "run by tests/python/test_xmlrpc_peer.py";
  Session s;
  s.UserName = "alice";
  s.APIKey = "key";
  s.Endpoint = endpoint + "/xmlrpc/v3.1";

  auto guest = svc::Virtual_Guest{&s}.Id(7).Mask("id,hostname").GetObject();
  ASSERT_TRUE(guest) << guest.error().Text();
  EXPECT_EQ(guest->Id, 7);
  // The literal is split after A9 because the 'b' that follows is a hexadecimal digit and would be
  // read as part of the escape.
  EXPECT_EQ(guest->Hostname,
            "w\xC3\xA9"
            "b1 <&>");
  EXPECT_EQ(guest->MaxMemory, 1024);
  EXPECT_EQ(guest->PrivateNetworkOnlyFlag, true);
  EXPECT_EQ(guest->CreateDate->String(), "2026-01-02T15:04:05Z");
  EXPECT_EQ(guest->Datacenter->Name, "dc01");
  ASSERT_TRUE(guest->BillingItem);
  EXPECT_EQ(guest->BillingItem->RecurringFee, 12.5);
  // Must be fatal, since the next line reads the second element.
  ASSERT_EQ(guest->TagReferences->size(), 2u);
  EXPECT_EQ((*guest->TagReferences)[1].Tag->Name, "prod");

  // Only the fields set here are filled; the others stay absent. The name holds characters that
  // have to be escaped in XML.
  dt::Virtual_Guest edit;
  edit.Hostname = "new <&> name";
  edit.MaxMemory = 2048;
  edit.Datacenter = dt::Location{std::nullopt, "dc01"};
  edit.CreateDate = *dt::ParseTime("2026-03-04T05:06:07Z");
  dt::Billing_Item_Virtual_Guest billing;
  billing.NextInvoiceTotalRecurringAmount = 2.5;
  // 0.1 has no exact binary form, so it also tries how a double is written as text.
  billing.RecurringFee = 0.1;
  edit.BillingItem = billing;
  edit.HourlyBillingFlag = false;
  auto edited = svc::Virtual_Guest{&s}.Id(7).EditObject(edit);
  ASSERT_TRUE(edited) << edited.error().Text();
  // The call itself can succeed and still return false, so both are checked.
  EXPECT_TRUE(*edited);

  // A session without credentials, as at a first login.
  Session bare;
  bare.Endpoint = endpoint + "/xmlrpc/v3.1";
  auto token = svc::User_Customer{&bare}.GetPortalLoginToken("alice", "pw", std::nullopt, std::nullopt);
  ASSERT_TRUE(token) << token.error().Text();
  EXPECT_EQ(token->UserId, 12);
  EXPECT_EQ(token->Hash, "abc");

  auto list = Listed(svc::Account{&s}.Limit(25).Filter(R"({"virtualGuests":{"maxCpu":{"operation":2}}})"));
  ASSERT_TRUE(list) << list.error().Text();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].Hostname, "b");

  auto fault = svc::Account{&s}.GetCurrentUser();
  ASSERT_FALSE(fault);
  // The peer's fault has an integer code and escaped brackets in its text; both must come out
  // readable.
  EXPECT_EQ(fault.error().Text(), "4: Invalid login <x> (HTTP 200)");

  std::vector<dt::Virtual_Guest_Block_Device> disks(1);
  disks[0].Device = "0";
  disks[0].DiskImage = dt::Virtual_Disk_Image{25};
  // The last argument is an empty string, which is a value of its own and not an absent parameter.
  auto tx = svc::Virtual_Guest{&s}.Id(7).CreateArchiveTransaction("img", disks, "");
  ASSERT_TRUE(tx) << tx.error().Text();
  EXPECT_EQ(tx->Id, 99);
}

TEST(XmlRpcPeer, Latin1Answers) {
  // A variable of its own, so this test can be skipped or run apart from the one above.
  std::string endpoint = peerEndpoint("NB_XMLRPC_PEER_LATIN1");
  if (endpoint.empty()) GTEST_SKIP() << "run by tests/python/test_xmlrpc_peer.py";
  Session s;
  s.UserName = "alice";
  s.APIKey = "key";
  s.Endpoint = endpoint + "/xmlrpc/v3.1";
  auto guest = svc::Virtual_Guest{&s}.Id(7).Mask("id,hostname").GetObject();
  ASSERT_TRUE(guest) << guest.error().Text();
  // The same name as from the other peer: whatever encoding the answer used, the caller gets
  // UTF-8.
  EXPECT_EQ(guest->Hostname,
            "w\xC3\xA9"
            "b1 <&>");
}

}  // namespace
