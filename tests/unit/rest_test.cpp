#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "sdk/rest/client.h"

namespace sdk::rest {
namespace {

// A loopback server that records the last request and answers as told.
class Server {
 public:
  Server() {
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      last_ = request;
      response.status = status_;
      response.set_content(body_, "application/json");
    };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    server_.Put(".*", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  void Answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  httplib::Request Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  httplib::Request last_;
  int status_ = 200;
  std::string body_;
};

TEST(Request, BuildMergesTheQueryAndEncodesTheForm) {
  Request request("POST", "https://h/p?z=1&a=x%20y#frag");
  request.Query("m", "a&b").Field("scope", "").Field("grant_type", "refresh_token").Field("b", "1 2/3");
  request.Set("x-custom-header", "1").Add("accept", "text/plain");
  const auto built = request.Build();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->url, "https://h/p?a=x+y&m=a%26b&z=1#frag");
  EXPECT_EQ(built->body, "b=1+2%2F3&grant_type=refresh_token&scope=");
  const Headers expected = {
      {"X-Custom-Header", "1"}, {"Accept", "text/plain"}, {"Content-Type", "application/x-www-form-urlencoded"}};
  EXPECT_EQ(built->headers, expected);
}

TEST(Request, BodyIsTextOrJson) {
  EXPECT_EQ(Request("PUT", "u").Body(nlohmann::json{{"a", 1}}).Build()->body, R"({"a":1})");
  EXPECT_EQ(Request("PUT", "u").Body(std::string("raw")).Build()->body, "raw");
  const auto invalid = Request("PUT", "u").Body(nlohmann::json(std::string("\xff"))).Build();
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().Text().starts_with("Invalid JSON request: ")) << invalid.error().Text();
}

TEST(Client, DoSendsDefaultsAndDecodesTheReply) {
  Server server;
  server.Answer(200, R"({"k": "v"})");
  Client client{{{"X-Default", "d"}, {"Accept", "ignored"}}};
  std::string value;
  const auto response = client.Do(Request("GET", server.Url("/get")).Set("Accept", "application/xml"),
                                  [&](const nlohmann::json& reply) {
                                    value = reply.at("k");
                                    return errors::Status{};
                                  },
                                  {});
  ASSERT_TRUE(response) << response.error().Text();
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(value, "v");
  const auto last = server.Last();
  EXPECT_EQ(last.get_header_value("Accept"), "application/xml");
  EXPECT_EQ(last.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(last.get_header_value("X-Default"), "d");
}

TEST(Client, RepliesThatDoNotFit) {
  Server server;
  const Decoder accept = [](const nlohmann::json&) { return errors::Status{}; };

  server.Answer(200, "");
  auto empty = Client{}.Do(Request("POST", server.Url("/t")), accept, accept);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().Is(ErrEmptyResponseBody()));

  server.Answer(200, "{bad");
  EXPECT_FALSE(Client{}.Do(Request("POST", server.Url("/t")), accept, accept));

  server.Answer(500, "not json");
  auto failure = Client{}.Do(Request("POST", server.Url("/t")), accept, accept);
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().Text(), "Error response from server. Status code: 500; message: not json");
  ASSERT_NE(failure.error().As<ErrorResponse>(), nullptr);
  EXPECT_EQ(failure.error().As<ErrorResponse>()->StatusCode, 500);

  server.Answer(400, R"({"error": "x"})");
  auto decoded = Client{}.Do(Request("POST", server.Url("/t")), accept, accept);
  ASSERT_TRUE(decoded) << "the caller reads the error target";
  EXPECT_EQ(decoded->statusCode, 400);
  EXPECT_FALSE(Client{}.Do(Request("POST", server.Url("/t")), accept, {})) << "no error target";
}

TEST(Client, TransportFailuresAndForeignSchemes) {
  auto refused = Client{}.Do(Request("GET", "http://127.0.0.1:1/x"), {}, {});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Text().starts_with("Get \"http://127.0.0.1:1/x\": ")) << refused.error().Text();
  EXPECT_FALSE(Client{}.Do(Request("GET", "file:///etc/passwd"), {}, {}));
}

}  // namespace
}  // namespace sdk::rest
