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
  EXPECT_STREQ(curl_easy_strerror(CURLE_URL_MALFORMAT), "URL using bad/illegal format or missing URL");
}

TEST(CurlLoader, ForwardsTheHelpers) {
  char* escaped = curl_easy_escape(nullptr, "a b&c", 0);
  ASSERT_NE(escaped, nullptr);
  EXPECT_STREQ(escaped, "a%20b%26c");
  curl_free(escaped);

  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(curl_url_set(url.get(), CURLUPART_URL, "https://example.test/p", 0), CURLUE_OK);
  EXPECT_NE(curl_url_set(url.get(), CURLUPART_URL, "http://[::1", 0), CURLUE_OK);
  EXPECT_STREQ(curl_url_strerror(CURLUE_OK), "No error");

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
                     curl_url() == nullptr && curl_url_set(nullptr, CURLUPART_URL, "x", 0) == CURLUE_BAD_HANDLE;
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
      "^(libcurl\\.so\\.4 could not be loaded \\(.*libcurl\\.so\\.4: file too short\\)\\. It comes with the Debian "
      "package libcurl4: sudo apt install libcurl4\n){3}$");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sdk::curl_loader
