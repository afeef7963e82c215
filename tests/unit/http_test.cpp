// The HTTP client of both transports: the proxy it chooses, credentials masked
// wherever a URL is shown, compressed answers, and what a user reads when an
// answer is not one the API would send.
#include "api/session/http.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>

#include "api/nb/error.h"
#include "api/services/services.h"
#include "api/session/failure.h"
#include "api/session/proxy.h"
#include "api/session/redact.h"
#include "unit/api_test_server.h"

namespace dt = api::datatypes;
namespace svc = api::services;
using api::session::ProxyVariables;
using api::session::Session;
using api::testing::Listed;
using api::testing::RawServer;
using api::testing::TestServer;

namespace {

TEST(Proxy, IsChosenAsCurlChoosesIt) {
  const ProxyVariables all{
      {"http_proxy", "http://plain:3128"}, {"HTTPS_PROXY", "secure:3129"}, {"all_proxy", "socks5://any:1080"}, {}};
  struct Case {
    std::string url;
    ProxyVariables variables;
    std::string proxy;
    std::string variable;
  };
  const Case cases[] = {
      {"http://api.example.com/rest/v3.1", all, "http://plain:3128", "http_proxy"},
      // A proxy without a scheme speaks plain HTTP.
      {"https://api.example.com/rest/v3.1", all, "http://secure:3129", "HTTPS_PROXY"},
      {"https://api.example.com/rest/v3.1", {{}, {}, {"ALL_PROXY", "any:1080"}, {}}, "http://any:1080", "ALL_PROXY"},
      {"HTTP://api.example.com/x", {all.HttpProxy, {}, {}, {}}, "http://plain:3128", "http_proxy"},
      {"https://api.example.com/x", {all.HttpProxy, {}, {}, {}}, "", ""},
      {"http://api.example.com/x", {}, "", ""},
      {"http://api.example.com/x", {all.HttpProxy, {}, {}, {"no_proxy", "example.com"}}, "", ""},
      {"http://user:pw@api.example.com:8080/x", {all.HttpProxy, {}, {}, {"NO_PROXY", "api.example.com"}}, "", ""},
      {"http://[::1]:8080/x", {all.HttpProxy, {}, {}, {"no_proxy", "::1"}}, "", ""},
      {"http://api.example.com/x",
       {all.HttpProxy, {}, {}, {"no_proxy", "other.com"}},
       "http://plain:3128",
       "http_proxy"},
  };
  for (const auto& c : cases) {
    const auto proxy = api::session::ProxyFor(c.url, c.variables);
    EXPECT_EQ(proxy.Url, c.proxy) << c.url;
    EXPECT_EQ(proxy.Variable, c.variable) << c.url;
  }
}

TEST(Proxy, NoProxyListsNamesDomainsAndNetworks) {
  struct Case {
    std::string host;
    std::string list;
    bool listed;
  };
  const Case cases[] = {
      {"api.example.com", "*", true},
      {"api.example.com", "", false},
      {"api.example.com", "example.com", true},
      {"api.example.com", ".example.com", true},
      {"api.example.com", "EXAMPLE.COM.", true},
      {"api.example.com.", "api.example.com", true},
      {"notexample.com", "example.com", false},
      {"example.com", "api.example.com", false},
      {"api.example.com", "localhost, other.org ,example.com", true},
      {"api.example.com", "localhost other.org", false},
      {"api.example.com", "localhost,*", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.0/8", true},
      {"10.1.2.3", "10.1.0.0/16", true},
      {"10.2.2.3", "10.1.0.0/16", false},
      {"10.1.2.3", "10.1.2.0/33", false},
      {"127.0.0.1", "localhost", false},
      {"::1", "::1", true},
      {"::1", "[::1]", true},
      {"fd00::5", "fd00::/8", true},
      {"fe80::5", "fd00::/8", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api::session::ListedInNoProxy(c.host, c.list), c.listed) << c.host << " in '" << c.list << "'";
  }
}

TEST(Redact, CredentialsOfUrlsAreMaskedWhereverTheyStand) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"http://u:EndpointPw@127.0.0.1:9/rest/v3.1/x.json", "http://********@127.0.0.1:9/rest/v3.1/x.json"},
      {"Unsupported proxy syntax in 'http://puser:Pr0xyS3cret@127.0.0.1:99999'",
       "Unsupported proxy syntax in 'http://********@127.0.0.1:99999'"},
      {"https://token@host/a https://host/b?x=1 socks5h://a:b@[::1]:1080",
       "https://********@host/a https://host/b?x=1 socks5h://********@[::1]:1080"},
      // A password with an unencoded "/" or "@" is masked whole.
      {"http://u:pa/ss@host/x", "http://********@host/x"},
      {"http://u:p@ss@host/x", "http://********@host/x"},
      {"http://127.0.0.1:8765/rest/v3.1 and no credentials", "http://127.0.0.1:8765/rest/v3.1 and no credentials"},
      {"no URL at all", "no URL at all"},
  };
  for (const auto& c : cases) EXPECT_EQ(api::session::RedactUrlCredentials(c.text), c.shown);

  EXPECT_EQ(api::session::RedactHead("POST http://u:pw@api:80/xmlrpc/v3.1/A HTTP/1.1\r\n"
                                     "Proxy-Authorization: Basic cHVzZXI6cHc=\r\nAuthorization: Basic dTpwdw==\r\n"
                                     "Host: api\r\n\r\n"),
            "POST http://********@api:80/xmlrpc/v3.1/A HTTP/1.1\r\nProxy-Authorization: ********\r\n"
            "Authorization: ********\r\nHost: api\r\n\r\n");
}

// The text, repeat times over, compressed: gzip, or with windowBits 15 zlib's deflate.
std::string gzipped(std::string_view text, std::size_t repeat = 1, int windowBits = 15 + 16) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  std::array<char, 65536> buffer{};
  for (std::size_t i = 0; i < repeat; ++i) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, i + 1 == repeat ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

std::string answer(std::string_view head, std::string_view body) {
  return fmt::format("HTTP/1.1 200 OK\r\n{}Content-Length: {}\r\nConnection: close\r\n\r\n{}", head, body.size(), body);
}

std::string listingOf(std::size_t count, bool xmlrpc) {
  std::string text = xmlrpc ? "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data>" : "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (xmlrpc) {
      text += fmt::format(
          "<value><struct><member><name>id</name><value><int>{}</int></value></member><member><name>hostname"
          "</name><value><string>vs-{}</string></value></member></struct></value>",
          i, i);
    } else {
      text += fmt::format("{}{{\"id\":{},\"hostname\":\"vs-{}\"}}", i == 0 ? "" : ",", i, i);
    }
  }
  return text + (xmlrpc ? "</data></array></value></param></params></methodResponse>" : "]");
}

enum class Transport { Rest, XmlRpc };

std::string endpointOf(const std::string& base, Transport transport) {
  return base + (transport == Transport::Rest ? "/rest/v3.1" : "/xmlrpc/v3.1");
}

// The URL a listing request goes to, as messages show it.
std::string listingUrl(const std::string& endpoint, Transport transport) {
  return endpoint + (transport == Transport::Rest ? "/Nimbrel_Account/getVirtualGuests.json" : "/Nimbrel_Account");
}

// Compressed answers are asked for and decoded, short or long, over both
// transports; what a listing holds does not depend on how it travelled.
TEST(HttpClient, CompressedAnswersAreDecoded) {
  for (const Transport transport : {Transport::Rest, Transport::XmlRpc}) {
    const bool xmlrpc = transport == Transport::XmlRpc;
    for (const std::size_t count : {std::size_t{3}, std::size_t{40000}}) {
      const std::string listing = listingOf(count, xmlrpc);
      struct Encoding {
        std::string name;
        std::string body;
      };
      const Encoding encodings[] = {{"gzip", gzipped(listing)}, {"deflate", gzipped(listing, 1, 15)}};
      for (const auto& encoding : encodings) {
        RawServer server(answer("Content-Encoding: " + encoding.name +
                                    "\r\nContent-Type: " + (xmlrpc ? "text/xml" : "application/json") + "\r\n",
                                encoding.body));
        Session s;
        s.Endpoint = endpointOf(server.Url(), transport);
        const auto guests = Listed(svc::Account{&s});
        ASSERT_TRUE(guests) << encoding.name << " " << count << ": " << guests.error().Text();
        ASSERT_EQ(guests->size(), count) << encoding.name;
        EXPECT_EQ(guests->back().Hostname, fmt::format("vs-{}", count - 1)) << encoding.name;
      }
    }
  }
  TestServer server(api::testing::Answer(200, "[]"));
  Session s;
  s.Endpoint = server.Url("/rest/v3.1");
  ASSERT_TRUE(Listed(svc::Account{&s}));
  EXPECT_THAT(server.Last().Header("Accept-Encoding"), ::testing::HasSubstr("gzip"));
}

// The answer limit counts the decoded bytes: a small compressed answer that
// expands past it fails with the limit's message.
TEST(HttpClient, TheAnswerLimitCountsDecodedBytes) {
  const std::string bomb = gzipped(std::string(1 << 20, ' '), (api::session::kMaxResponseBytes >> 20) + 1);
  ASSERT_LT(bomb.size(), std::size_t{1} << 20);
  RawServer server(answer("Content-Encoding: gzip\r\nContent-Type: application/json\r\n", bomb));
  for (const Transport transport : {Transport::Rest, Transport::XmlRpc}) {
    Session s;
    s.Endpoint = endpointOf(server.Url(), transport);
    const auto guests = Listed(svc::Account{&s});
    ASSERT_FALSE(guests);
    EXPECT_EQ(guests.error().Text(), "Error during HTTP request: the answer is larger than 256 MiB (URL: '" +
                                         listingUrl(s.Endpoint, transport) + "')");
  }
}

// Answers that are not what the API sends: each says what happened and where,
// the same over both transports, and nothing is decoded from them.
TEST(HttpClient, BrokenAnswersAreDescribed) {
  const std::string html =
      "<!DOCTYPE html>\n<html><head><title>Sign in to the network</title></head><body>Sign in</body></html>\n";
  std::string manyHeaders;
  for (int i = 0; i < 40000; ++i) manyHeaders += "X-Filler: abcdefgh\r\n";
  const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  const std::string listing = listingOf(2, false);
  std::string brokenGzip = gzipped(std::string(5000, 'x') + listing);
  brokenGzip.replace(10, 8, "\xff\xff\xff\xff\xff\xff\xff\xff");
  struct Case {
    std::string name;
    std::string answer;
    std::string error;  // URL stands for the request's URL as messages show it
  };
  const Case cases[] = {
      {"an HTML page", answer("Content-Type: text/html\r\n", html),
       "the answer is an HTML page, not the API's (HTTP 200, URL: 'URL'): check the endpoint, and whether a proxy or "
       "a network's login page stands in the way"},
      {"an HTML page with an error status",
       "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(html.size()) +
           "\r\n\r\n" + html,
       "the answer is an HTML page, not the API's (HTTP 502, URL: 'URL'): check the endpoint, and whether a proxy or "
       "a network's login page stands in the way"},
      {"an encoding not asked for",
       answer("Content-Encoding: xz\r\n",
              "\xfd"
              "7zXZ"),
       "Error during HTTP request: the answer came in the encoding 'xz', which was not asked for (URL: 'URL')"},
      {"broken compressed data", answer("Content-Encoding: gzip\r\n", brokenGzip),
       "Error during HTTP request: the answer's compressed data (gzip) is broken (URL: 'URL')"},
      {"a header line of 1 MiB", answer("X-Big: " + std::string(1 << 20, 'a') + "\r\n", listing),
       "Error during HTTP request: the answer's headers are too large to be read (URL: 'URL')"},
      {"800 KB of header lines", answer(manyHeaders, listing),
       "Error during HTTP request: the answer's headers are too large to be read (URL: 'URL')"},
      {"a broken chunked body", chunkedHead + "zz\r\n[]\r\n0\r\n\r\n",
       "Error during HTTP request: the answer broke off, or its chunked body is garbled (URL: 'URL')"},
      {"a chunked body cut short", chunkedHead + "100\r\n[{\"id\":1}",
       "Error during HTTP request: the answer broke off, or its chunked body is garbled (URL: 'URL')"},
      {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n[{\"id\":1}",
       "Error during HTTP request: the connection was cut short before the whole answer came (91 bytes missing) "
       "(URL: 'URL')"},
      {"no answer at all", "",
       "Error during HTTP request: the server closed the connection without answering (URL: 'URL')"},
      {"an answer that is not HTTP", "SSH-2.0-OpenSSH_9.2\r\n",
       "Error during HTTP request: the answer is not HTTP (URL: 'URL')"},
  };
  for (const auto& c : cases) {
    RawServer server(c.answer);
    for (const Transport transport : {Transport::Rest, Transport::XmlRpc}) {
      Session s;
      s.Endpoint = endpointOf(server.Url(), transport);
      const std::string url = listingUrl(s.Endpoint, transport);
      const auto guests = Listed(svc::Account{&s});
      ASSERT_FALSE(guests) << c.name;
      std::string expected = c.error;
      expected.replace(expected.find("URL'"), 3, url);
      EXPECT_EQ(guests.error().Text(), expected) << c.name;

      // An answer that is not a listing is read whole: the same message.
      const auto guest = svc::Virtual_Guest{&s}.Id(1).GetObject();
      ASSERT_FALSE(guest) << c.name;
      const std::string objectUrl =
          s.Endpoint + (transport == Transport::Rest ? "/Nimbrel_Virtual_Guest/1.json" : "/Nimbrel_Virtual_Guest");
      expected = c.error;
      expected.replace(expected.find("URL'"), 3, objectUrl);
      EXPECT_EQ(guest.error().Text(), expected) << c.name;
    }
  }
}

// Every failure a transfer can end in, by libcurl's code, in this program's
// words and with where it happened; the codes a loopback server cannot cause
// (a name not found, a certificate refused) are given as they come.
TEST(HttpClient, FailuresAreToldByTheirCode) {
  using api::session::FailedTransfer;
  const std::string url = "https://user:Pw0rd@api.example.com/rest/v3.1/Nimbrel_Account.json?objectMask=id";
  const std::string shown = "(URL: 'https://********@api.example.com/rest/v3.1/Nimbrel_Account.json')";
  const api::session::Proxy none;
  const api::session::Proxy proxy{"http://puser:Pr0xy@proxy.example.com:3128", "https_proxy"};
  const api::session::Proxy badProxy{"http://puser:Pr0xy@127.0.0.1:99999", "http_proxy"};
  const std::string viaProxy =
      "(proxy: 'http://********@proxy.example.com:3128', from https_proxy; check the proxy, or list the API's host in "
      "no_proxy)";
  struct Case {
    FailedTransfer failure;
    const api::session::Proxy* proxy;
    std::string url;
    std::string error;  // after "Error during HTTP request: "
  };
  const Case cases[] = {
      {{.Code = CURLE_COULDNT_CONNECT},
       &none,
       url,
       "cannot connect: nothing accepts connections at that address and port " + shown},
      {{.Code = CURLE_COULDNT_CONNECT},
       &proxy,
       url,
       "cannot connect to the proxy: nothing accepts connections at its address and port " + viaProxy},
      {{.Code = CURLE_COULDNT_RESOLVE_HOST}, &none, url, "the host name could not be found " + shown},
      {{.Code = CURLE_COULDNT_RESOLVE_PROXY}, &proxy, url, "the proxy's host name could not be found " + viaProxy},
      {{.Code = CURLE_COULDNT_RESOLVE_PROXY},
       &badProxy,
       url,
       "the proxy's URL is not valid: its port is not a number from 0 to 65535 (proxy: 'http://********@127.0.0.1:"
       "99999', from http_proxy; check the proxy, or list the API's host in no_proxy)"},
      {{.Code = CURLE_PROXY}, &proxy, url, "the proxy would not pass the request on " + viaProxy},
      {{.Code = CURLE_OPERATION_TIMEDOUT, .Timeout = std::chrono::seconds{1}},
       &none,
       url,
       "the request timed out: no whole answer within 1 second " + shown},
      {{.Code = CURLE_OPERATION_TIMEDOUT, .Timeout = std::chrono::seconds{60}},
       &proxy,
       url,
       "the request timed out: no whole answer within 60 seconds " + shown},
      {{.Code = CURLE_PARTIAL_FILE, .BodyStarted = true, .Missing = 1},
       &none,
       url,
       "the connection was cut short before the whole answer came (1 byte missing) " + shown},
      {{.Code = CURLE_PARTIAL_FILE}, &none, url, "the connection was cut short before the whole answer came " + shown},
      {{.Code = CURLE_RECV_ERROR, .BodyStarted = true, .Chunked = true},
       &none,
       url,
       "the answer broke off, or its chunked body is garbled " + shown},
      {{.Code = CURLE_RECV_ERROR}, &none, url, "the connection broke while the answer came " + shown},
      {{.Code = CURLE_PEER_FAILED_VERIFICATION},
       &proxy,
       url,
       "the server's certificate was refused: it is not signed by a trusted authority, has expired or names another "
       "host (CURL_CA_BUNDLE or SSL_CERT_FILE name the file of trusted certificates) " +
           shown},
      {{.Code = CURLE_SSL_CONNECT_ERROR},
       &none,
       url,
       "the TLS handshake failed (does the server speak HTTPS at that port?) " + shown},
      {{.Code = CURLE_URL_MALFORMAT},
       &none,
       "http://127.0.0.1:PORT/rest/v3.1/x.json",
       "the URL is not valid: its port is not a number from 0 to 65535 (URL: "
       "'http://127.0.0.1:PORT/rest/v3.1/x.json')"},
      {{.Code = CURLE_URL_MALFORMAT},
       &none,
       "/rest/v3.1/x.json",
       "the URL is not valid: it does not start with http:// or https:// (URL: '/rest/v3.1/x.json')"},
      {{.Code = CURLE_UNSUPPORTED_PROTOCOL},
       &none,
       "ftp://127.0.0.1/rest/v3.1/x.json",
       "only http:// and https:// URLs can be used (URL: 'ftp://127.0.0.1/rest/v3.1/x.json')"},
      // An HTTP URL answered by something that is not HTTP (libcurl refuses HTTP/0.9).
      {{.Code = CURLE_UNSUPPORTED_PROTOCOL}, &none, url, "the answer is not HTTP " + shown},
      {{.Code = 100}, &none, url, "the answer's headers are too large to be read " + shown},
      {{.Code = CURLE_OUT_OF_MEMORY}, &none, url, "the answer's headers are too large to be read " + shown},
      {{.Code = 100, .BodyStarted = true}, &none, url, "the answer or its headers are too large to be read " + shown},
      {{.Code = CURLE_WRITE_ERROR, .TooLarge = true, .BodyStarted = true},
       &none,
       url,
       "the answer is larger than 256 MiB " + shown},
      {{.Code = CURLE_BAD_CONTENT_ENCODING, .ContentEncoding = "gzip"},
       &none,
       url,
       "the answer's compressed data (gzip) is broken " + shown},
      {{.Code = CURLE_SEND_FAIL_REWIND, .LibraryText = "cannot rewind the body"},
       &none,
       url,
       "the HTTP transfer failed (libcurl error 65: cannot rewind the body) " + shown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api::session::FailureText(c.failure, c.url, *c.proxy), "Error during HTTP request: " + c.error)
        << c.failure.Code;
  }
}

// Retry-After gives seconds, or an HTTP date in any of its three forms, taken
// against the answer's Date so that the local clock does not matter.
TEST(HttpClient, RetryAfterIsReadAsSecondsOrADate) {
  const std::time_t now = 1445412480;  // Wed, 21 Oct 2015 07:28:00 GMT
  struct Case {
    std::string retryAfter;
    std::string date;
    std::optional<long> seconds;
  };
  const Case cases[] = {
      {"30", "", 30},
      {"0", "", 0},
      {"Wed, 21 Oct 2015 07:30:00 GMT", "", 120},
      {"Wednesday, 21-Oct-15 07:30:00 GMT", "", 120},
      {"Wed Oct 21 07:30:00 2015", "", 120},
      // The answer's own clock, an hour behind ours.
      {"Wed, 21 Oct 2015 06:30:00 GMT", "Wed, 21 Oct 2015 06:28:00 GMT", 120},
      {"Wed, 21 Oct 2015 07:00:00 GMT", "", 0},
      {"", "", std::nullopt},
      {"soon", "", std::nullopt},
      {"99999999999999999999999", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto wait = api::session::WaitAsked(c.retryAfter, c.date, now);
    ASSERT_EQ(wait.has_value(), c.seconds.has_value()) << c.retryAfter;
    if (wait) {
      EXPECT_EQ(wait->count(), *c.seconds) << c.retryAfter;
    }
  }
}

// 429 and 503 say what the API said, the status and URL, why, and when to try
// again; the same over both transports, with one request each (nothing is
// retried) and no secret in the message.
TEST(HttpClient, AnswersThatAskToWaitSayWhen) {
  struct Case {
    std::string name;
    int status;
    std::string restBody;    // with its type
    std::string xmlrpcBody;  // "" for the REST one
    std::string type;
    httplib::Headers headers;
    std::string error;  // URL stands for the request's URL as messages show it
  };
  const std::string fault =
      "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode</name><value><string>"
      "TooManyRequests</string></value></member><member><name>faultString</name><value><string>Rate limit exceeded, "
      "slow down</string></value></member></struct></value></fault></methodResponse>";
  const Case cases[] = {
      {"the API's error with seconds",
       429,
       R"({"error": "Rate limit exceeded, slow down", "code": "TooManyRequests"})",
       fault,
       "application/json",
       {{"Retry-After", "30"}},
       "TooManyRequests: Rate limit exceeded, slow down (HTTP 429, URL: 'URL'): the API limits the rate of requests; "
       "try again in 30 seconds"},
      {"a text with one second",
       429,
       "Too many requests, retry in a moment\nor two",
       "",
       "text/plain",
       {{"Retry-After", "1"}},
       "the API answered 'Too many requests, retry in a moment...' (HTTP 429, URL: 'URL'): the API limits the rate of "
       "requests; try again in 1 second"},
      {"a text without a wait",
       429,
       "slow down",
       "",
       "text/plain",
       {},
       "the API answered 'slow down' (HTTP 429, URL: 'URL'): the API limits the rate of requests; try again later"},
      {"a text with the key and a control character",
       429,
       "key s3cretKey\x1b[2J refused",
       "",
       "text/plain",
       {},
       "the API answered 'key ********\\x1b[2J refused' (HTTP 429, URL: 'URL'): the API limits the rate of "
       "requests; try again later"},
      {"an empty body",
       503,
       "",
       "",
       "text/plain",
       {},
       "the service is unavailable for now (HTTP 503, URL: 'URL'): try again later"},
      {"an empty body with a date",
       503,
       "",
       "",
       "text/plain",
       {{"Retry-After", "Wed, 21 Oct 2015 07:30:00 GMT"}, {"Date", "Wed, 21 Oct 2015 07:28:00 GMT"}},
       "the service is unavailable for now (HTTP 503, URL: 'URL'): try again in 120 seconds"},
      {"an HTML page",
       503,
       "<html><body><h1>503 Service Unavailable</h1></body></html>",
       "",
       "text/html",
       {{"Retry-After", "soon"}},
       "the service is unavailable for now (HTTP 503, URL: 'URL'): try again later"},
      {"the API's error, unavailable",
       503,
       R"({"error": "Down for maintenance"})",
       "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultString</name><value>"
       "<string>Down for maintenance</string></value></member></struct></value></fault></methodResponse>",
       "application/json",
       {{"Retry-After", "600"}},
       "Down for maintenance (HTTP 503, URL: 'URL'): the service is unavailable for now; try again in 600 seconds"},
  };
  for (const auto& c : cases) {
    for (const Transport transport : {Transport::Rest, Transport::XmlRpc}) {
      const bool xmlrpc = transport == Transport::XmlRpc;
      TestServer server([&](const httplib::Request&, httplib::Response& res) {
        res.status = c.status;
        for (const auto& [name, value] : c.headers) res.set_header(name, value);
        const bool faultBody = xmlrpc && !c.xmlrpcBody.empty();
        res.set_content(faultBody ? c.xmlrpcBody : c.restBody, faultBody ? "text/xml" : c.type);
      });
      Session s;
      s.UserName = "user";
      s.APIKey = "s3cretKey";
      s.Endpoint = endpointOf(server.Url(), transport);
      const auto guests = Listed(svc::Account{&s});
      ASSERT_FALSE(guests) << c.name;
      std::string expected = c.error;
      expected.replace(expected.find("URL'"), 3, listingUrl(s.Endpoint, transport));
      EXPECT_EQ(guests.error().Text(), expected) << c.name;
      const auto* refusal = guests.error().As<api::nb::Error>();
      ASSERT_NE(refusal, nullptr) << c.name;
      EXPECT_EQ(refusal->StatusCode, c.status) << c.name;
      EXPECT_EQ(server.Requests().size(), 1u) << c.name;
    }
  }
}

}  // namespace
