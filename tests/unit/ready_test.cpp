// isReady: one query, and one more at the deadline when the server is not ready yet; on a
// clock of the test's own, so that no test waits.
#include "plugin/commands/virtual/ready.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "unit/api_test_server.h"

namespace {

using api::testing::TestServer;
using plugin::commands::virtual_::Clock;
using plugin::commands::virtual_::Deadline;
using plugin::commands::virtual_::isReady;
using namespace std::chrono_literals;

// The server's state at each query, in order; the last one repeats.
TestServer::Handler Answers(std::vector<std::string> bodies) {
  return [bodies, next = std::size_t{0}](const httplib::Request&, httplib::Response& res) mutable {
    res.set_content(bodies[std::min(next++, bodies.size() - 1)], "application/json");
  };
}

const std::string kReady = R"({"id":5,"provisionDate":"2024-01-01T09:00:00Z"})";
const std::string kProvisioning = R"({"id":5,"activeTransaction":{"id":8}})";
const std::string kReloading =
    R"({"id":5,"provisionDate":"2024-01-01T09:00:00Z","activeTransaction":{"id":9},"lastOperatingSystemReload":{"id":9}})";
const std::string kOtherTransaction =
    R"({"id":5,"provisionDate":"2024-01-01T09:00:00Z","activeTransaction":{"id":8},"lastOperatingSystemReload":{"id":9}})";

// A clock that stands still until isReady sleeps, then is at the time it slept until.
struct FakeClock {
  Deadline now{};
  std::vector<Deadline> sleeps;
  Clock clock{[this] { return now; },
              [this](Deadline until) {
                sleeps.push_back(until);
                now = until;
              }};
};

TEST(IsReady, QueriesOnceMoreAtTheDeadlineOnly) {
  const struct {
    std::vector<std::string> answers;
    std::chrono::seconds wait;
    bool ready;
    std::size_t queries;
  } cases[] = {
      {{kReady}, 30s, true, 1},     {{kOtherTransaction}, 0s, true, 1},      {{kProvisioning}, 0s, false, 1},
      {{kReloading}, 0s, false, 1}, {{kProvisioning, kReady}, 30s, true, 2}, {{kReloading, kReloading}, 30s, false, 2},
  };
  for (const auto& c : cases) {
    TestServer server(Answers(c.answers));
    api::session::Session session;
    session.Endpoint = server.Url("/rest/v3.1");
    FakeClock fake;
    const Deadline deadline = fake.now + c.wait;
    const auto ready = isReady(session, 5, deadline, fake.clock);
    ASSERT_TRUE(ready) << ready.error().Text();
    EXPECT_EQ(*ready, c.ready) << c.answers.front();
    EXPECT_EQ(server.Requests().size(), c.queries) << c.answers.front();
    EXPECT_EQ(fake.sleeps, c.queries == 2 ? std::vector<Deadline>{deadline} : std::vector<Deadline>{});
    EXPECT_EQ(server.Last().target,
              "/rest/v3.1/Nimbrel_Virtual_Guest/5.json?objectMask=mask%5Bid%2C+lastOperatingSystemReload.id%2C+"
              "activeTransaction.id%2C+provisionDate%5D");
  }
}

TEST(IsReady, AnApiErrorEndsTheWait) {
  TestServer server(
      api::testing::Answer(404, R"({"error":"Unable to find object","code":"Nimbrel_Exception_NotFound"})"));
  api::session::Session session;
  session.Endpoint = server.Url("/rest/v3.1");
  FakeClock fake;
  const auto ready = isReady(session, 5, fake.now + 30s, fake.clock);
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().Text(), "Nimbrel_Exception_NotFound: Unable to find object (HTTP 404)");
  EXPECT_TRUE(fake.sleeps.empty());
}

}  // namespace
