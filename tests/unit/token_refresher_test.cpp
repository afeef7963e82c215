/*
 * Runs UaaTokenRefresher against a small HTTP server on loopback and checks both sides of the
 * exchange. The server gives one fixed status and body, keeps the last request it got, and hands
 * that back so the test can inspect the form and headers. The failure cases turn statuses and
 * bodies into the exact error texts a user would read.
 */
#include "sdk/token_refresher/token_refresher.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

namespace sdk::token_refresher {
namespace {

// A token endpoint on loopback answering every refresh the same way.
class UaaServer {
 public:
  // The port is bound before the thread starts, so Url() is right as soon as the constructor
  // returns.
  UaaServer(int status, std::string body) {
    server_.Post("/oauth/token", [this, status, body](const httplib::Request& request, httplib::Response& response) {
      {
        // The handler runs on a server thread while Last() is called from the test's thread. The
        // request is stored before the response is filled in, so once Refresh has returned, Last()
        // gives the request it sent.
        std::lock_guard lock(mutex_);
        last_ = request;
      }
      response.status = status;
      response.set_content(body, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~UaaServer() {
    // stop() makes the listening call return; the join must follow, since destroying a thread that
    // is still joinable ends the process.
    server_.stop();
    thread_.join();
  }
  httplib::Request Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  httplib::Request last_;
};

TEST(TokenRefresher, SuccessReturnsTypedAccessTokenAndSendsTheForm) {
  UaaServer server(200, R"({"access_token": "T", "token_type": "bearer", "refresh_token": "R2"})");
  const auto tokens = UaaTokenRefresher(server.Url(), rest::Client{}).Refresh("old refresh/token");
  ASSERT_TRUE(tokens) << tokens.error().Text();
  EXPECT_EQ(tokens->accessToken, "bearer T");
  EXPECT_EQ(tokens->refreshToken, "R2");
  const auto request = server.Last();
  // The token is form-encoded: its space becomes a plus sign and its slash %2F. The scope is sent
  // even though it is empty.
  EXPECT_EQ(request.body, "grant_type=refresh_token&refresh_token=old+refresh%2Ftoken&scope=");
  EXPECT_EQ(request.get_header_value("Authorization"), "Basic Y2Y6");
  EXPECT_EQ(request.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.get_header_value("Accept"), "application/json");
}

TEST(TokenRefresher, FailuresCarryTheirTexts) {
  struct Case {
    int status;
    const char* body;
    const char* text;
  };
  const Case cases[] = {
      {401, R"({"error": "invalid-token", "error_description": "expired"})", "Invalid auth token: expired"},
      {400, R"({"error": "invalid_grant", "error_description": "bad"})",
       "Error response from server. StatusCode: 400; description: bad"},
      {500, "oops", "Error response from server. Status code: 500; message: oops"},
      {503, R"({"message": "down"})", R"(Error response from server. Status code: 503; message: {"message": "down"})"},
      {200, "", "empty response body"},
  };
  for (const auto& c : cases) {
    UaaServer server(c.status, c.body);
    const auto tokens = UaaTokenRefresher(server.Url(), rest::Client{}).Refresh("r");
    ASSERT_FALSE(tokens) << c.body;
    EXPECT_EQ(tokens.error().Text(), c.text);
  }
  UaaServer invalid(401, R"({"error": "invalid-token", "error_description": "expired"})");
  const auto tokens = UaaTokenRefresher(invalid.Url(), rest::Client{}).Refresh("r");
  // The same answer as the first case, now checked for its type: callers can tell a rejected token
  // from other failures without reading the text.
  ASSERT_NE(tokens.error().As<InvalidTokenError>(), nullptr);
  EXPECT_EQ(tokens.error().As<InvalidTokenError>()->Description, "expired");
}

}  // namespace
}  // namespace sdk::token_refresher
