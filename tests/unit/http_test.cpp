// The HTTP client of both transports: the proxy it chooses, credentials masked
// wherever a URL is shown, compressed answers, and what a user reads when an
// answer is not one the API would send.
#include "api/session/http.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>

#include "api/services/services.h"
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

}  // namespace
