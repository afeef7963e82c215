#include "sdk/curl_loader/curl_loader.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "sdk_test_support.h"

namespace sdk::curl_loader {
namespace {

// A loopback server that echoes what it received: the body, the Range header
// and the value of X-Test, with a content type of its own.
class EchoServer {
 public:
  EchoServer() {
    server_.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.status = 201;
      response.set_content(
          request.body + "|" + request.get_header_value("If-Modified-Since") + "|" + request.get_header_value("X-Test"),
          "text/x-echo");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~EchoServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/echo"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Every kind of option argument reaches libcurl intact: a pointer (URL,
// header list, user data), a function pointer (the body callback), a long
// (the time 784111777 becomes "If-Modified-Since: Sun, 06 Nov 1994 ...") and a curl_off_t (the body
// size cuts "hello world" to "hello").
TEST(CurlLoader, ForwardsARealRequestAndEveryOptionKind) {
  ASSERT_TRUE(Load());
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  EchoServer server;
  const Easy easy(curl_easy_init(), curl_easy_cleanup);
  ASSERT_NE(easy, nullptr);
  CURL* handle = easy.get();

  const std::string url = server.Url();
  curl_slist* headers = curl_slist_append(nullptr, "X-Test: forwarded");
  ASSERT_NE(headers, nullptr);
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(headers, curl_slist_free_all);
  const char body[] = "hello world";
  std::string received;
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_URL, url.c_str()), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_IFMODSINCE)), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_TIMEVALUE, 784111777L), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(5)), CURLE_OK);
  ASSERT_EQ(curl_easy_perform(handle), CURLE_OK);

  EXPECT_EQ(received, "hello|Sun, 06 Nov 1994 08:49:37 GMT|forwarded");
  long status = 0;
  EXPECT_EQ(curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
  EXPECT_EQ(status, 201);
  char* contentType = nullptr;
  EXPECT_EQ(curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType), CURLE_OK);
  ASSERT_NE(contentType, nullptr);
  EXPECT_STREQ(contentType, "text/x-echo");

  // A copy carries the options; a reset handle has none left.
  const Easy copy(curl_easy_duphandle(handle), curl_easy_cleanup);
  ASSERT_NE(copy, nullptr);
  received.clear();
  ASSERT_EQ(curl_easy_perform(copy.get()), CURLE_OK);
  EXPECT_EQ(received, "hello|Sun, 06 Nov 1994 08:49:37 GMT|forwarded");
  curl_easy_reset(handle);
  EXPECT_EQ(curl_easy_perform(handle), CURLE_URL_MALFORMAT);
  EXPECT_STRNE(curl_easy_strerror(CURLE_URL_MALFORMAT), curl_easy_strerror(CURLE_OK));
}

TEST(CurlLoader, ForwardsTheHelpers) {
  char* escaped = curl_easy_escape(nullptr, "a b&c", 0);
  ASSERT_NE(escaped, nullptr);
  EXPECT_STREQ(escaped, "a%20b%26c");
  curl_free(escaped);

  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(curl_url_set(url.get(), CURLUPART_URL, "https://example.test/p", 0), CURLUE_OK);
  EXPECT_EQ(curl_url_set(url.get(), CURLUPART_URL, "http://h:99999/", 0), CURLUE_BAD_PORT_NUMBER);
  EXPECT_STRNE(curl_url_strerror(CURLUE_BAD_PORT_NUMBER), curl_url_strerror(CURLUE_OK));
  EXPECT_EQ(curl_getdate("Sun, 06 Nov 1994 08:49:37 GMT", nullptr), 784111777);

  // An option number of no known type is refused without reading an argument.
  const Easy easy(curl_easy_init(), curl_easy_cleanup);
  EXPECT_EQ(curl_easy_setopt(easy.get(), static_cast<CURLoption>(60001), 0L), CURLE_UNKNOWN_OPTION);
}

// Without a usable libcurl every entry point fails cleanly and the error
// texts tell why. The check runs in a fresh process (a library is loaded
// once per process) that finds a broken libcurl.so.4 first on its path.
TEST(CurlLoaderDeathTest, FailsCleanlyWithoutLibcurl) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto folder = std::filesystem::path(::testing::TempDir()) / "nb_curl_loader_broken";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "libcurl.so.4") << "not a library";
  testing::ScopedEnv env;
  env.Set("LD_LIBRARY_PATH", folder.string());

  EXPECT_EXIT(
      {
        bool clean = !Load() && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_FAILED_INIT &&
                     curl_easy_init() == nullptr && curl_easy_duphandle(nullptr) == nullptr &&
                     curl_easy_setopt(nullptr, CURLOPT_URL, "http://x") == CURLE_FAILED_INIT &&
                     curl_easy_perform(nullptr) == CURLE_FAILED_INIT &&
                     curl_easy_getinfo(nullptr, CURLINFO_RESPONSE_CODE, nullptr) == CURLE_FAILED_INIT &&
                     curl_slist_append(nullptr, "a: b") == nullptr && curl_easy_escape(nullptr, "a", 1) == nullptr &&
                     curl_url() == nullptr && curl_url_set(nullptr, CURLUPART_URL, "x", 0) == CURLUE_BAD_HANDLE &&
                     curl_getdate("Sun, 06 Nov 1994 08:49:37 GMT", nullptr) == -1;
        curl_easy_cleanup(nullptr);
        curl_easy_reset(nullptr);
        curl_slist_free_all(nullptr);
        curl_free(nullptr);
        curl_url_cleanup(nullptr);
        std::fprintf(stderr, "%s\n%s\n%s\n", Load().error().Text().c_str(), curl_easy_strerror(CURLE_FAILED_INIT),
                     curl_url_strerror(CURLUE_BAD_HANDLE));
        std::exit(clean ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^(libcurl\\.so\\.4 could not be loaded \\(.*libcurl\\.so\\.4: [^\n]+\\)\\. It comes with the Debian "
      "package libcurl4: sudo apt install libcurl4\n){3}$");
  std::filesystem::remove_all(folder);
}

// The failures users meet read the same on every libcurl: this program's words,
// chosen from the code. A rare code is named with its number and libcurl's
// text (here a stand-in, as libcurl's own texts change between releases).
TEST(CurlLoader, FailuresAreToldInOurWords) {
  struct Case {
    int code;
    std::string words;
  };
  const Case cases[] = {
      {CURLE_COULDNT_CONNECT, "cannot connect: nothing accepts connections at that address and port"},
      {CURLE_COULDNT_RESOLVE_HOST, "the host name could not be found"},
      {CURLE_COULDNT_RESOLVE_PROXY, "the proxy's host name could not be found"},
      {CURLE_OPERATION_TIMEDOUT, "the request timed out"},
      {CURLE_PARTIAL_FILE, "the connection was cut short before the whole answer came"},
      {CURLE_RECV_ERROR, "the connection broke while the answer came"},
      {CURLE_SEND_ERROR, "the connection broke while the request was sent"},
      {CURLE_GOT_NOTHING, "the server closed the connection without answering"},
      {CURLE_WEIRD_SERVER_REPLY, "the answer is not HTTP"},
      {CURLE_PEER_FAILED_VERIFICATION,
       "the server's certificate was refused: it is not signed by a trusted authority, has expired or names another "
       "host (CURL_CA_BUNDLE or SSL_CERT_FILE name the file of trusted certificates)"},
      {CURLE_SSL_CONNECT_ERROR, "the TLS handshake failed (does the server speak HTTPS at that port?)"},
      {CURLE_SSL_CACERT_BADFILE,
       "the file of trusted certificates could not be read (CURL_CA_BUNDLE or SSL_CERT_FILE name it when set)"},
      {CURLE_URL_MALFORMAT, "the URL is not valid"},
      {CURLE_UNSUPPORTED_PROTOCOL, "only http:// and https:// URLs can be used"},
      {CURLE_PROXY, "the proxy would not pass the request on"},
      {CURLE_BAD_CONTENT_ENCODING, "the answer's compressed data is broken"},
      {CURLE_TOO_MANY_REDIRECTS, "the answer redirected too many times"},
      {CURLE_OUT_OF_MEMORY, "out of memory"},
      // CURLE_TOO_LARGE of libcurl 8.6 and later, by its number: older headers lack the name.
      {100, "the answer or its headers are too large to be read"},
      {CURLE_SEND_FAIL_REWIND, "the HTTP transfer failed (libcurl error 65: libcurl's words)"},
      {CURLE_FILESIZE_EXCEEDED, "the HTTP transfer failed (libcurl error 63: libcurl's words)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(c.code, "libcurl's words"), c.words) << c.code;
    EXPECT_EQ(Meaning(c.code).empty(), c.words.starts_with("the HTTP transfer failed")) << c.code;
  }
  // Without a text of the transfer's own, the code's text is the detail.
  EXPECT_EQ(Describe(CURLE_SEND_FAIL_REWIND), std::string("the HTTP transfer failed (libcurl error 65: ") +
                                                  curl_easy_strerror(CURLE_SEND_FAIL_REWIND) + ")");

  const std::pair<int, std::string> urlCases[] = {
      {CURLUE_BAD_PORT_NUMBER, "its port is not a number from 0 to 65535"},
      {CURLUE_NO_HOST, "it names no host"},
      {CURLUE_BAD_HOSTNAME, "its host name is not valid"},
      {CURLUE_MALFORMED_INPUT, "it does not have the form https://host[:port]/path"},
      {CURLUE_BAD_USER, "its user name or password is not valid"},
      {CURLUE_OUT_OF_MEMORY, ""},
  };
  for (const auto& [code, words] : urlCases) EXPECT_EQ(UrlMeaning(code), words) << code;
}

}  // namespace
}  // namespace sdk::curl_loader
