// Fixture of the command tests: the real plug-in (directly or through corvane) against an
// emulator started with a small seed of the test's own, in a throw-away home folder.
//
//   StartEmulator(SeedWith({Guest(1, "web1")}));
//   const auto result = Nimbrel({"vs-list"});
//   EXPECT_EQ(ApiCalls(), (std::vector<std::string>{"GET Nimbrel_Account/getVirtualGuests mask=..."}));
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/support/emulator.h"
#include "e2e/support/run.h"

namespace e2e {

using nlohmann::json;

// The seeded API user; the emulator checks the key on every request.
inline json DemoUser() {
  return {{"id", 7001},
          {"username", Emulator::kUser},
          {"accountId", 278444},
          {"apiAuthenticationKeys", json::array({{{"id", 470010}, {"authenticationKey", Emulator::kApiKey}}})}};
}

// An account with the demo user and the given members (virtualGuests, publicImages, ...).
inline json SeedWith(json members) {
  json seed = {{"account", {{"id", 278444}}}, {"users", json::array({DemoUser()})}};
  for (auto& [name, value] : members.items()) seed[name] = value;
  return seed;
}

// A provisioned server with the members a listing shows; the test adds or removes the rest.
// The emulator derives the addresses from the network components and maxCpu from startCpus.
inline json Guest(std::int64_t id, const std::string& hostname) {
  return {{"id", id},
          {"globalIdentifier", "guid-" + std::to_string(id)},
          {"hostname", hostname},
          {"domain", "example.com"},
          {"accountId", 278444},
          {"status", {{"keyName", "ACTIVE"}, {"name", "Active"}}},
          {"powerState", {{"keyName", "RUNNING"}, {"name", "Running"}}},
          {"createDate", "2024-01-01T08:00:00-06:00"},
          {"modifyDate", "2024-01-02T09:30:00Z"},
          {"provisionDate", "2024-01-01T09:00:00-06:00"},
          {"datacenter", {{"id", 1}, {"name", "dal10"}}},
          {"startCpus", 2},
          {"maxMemory", 4096},
          {"hourlyBillingFlag", true}};
}

inline void SetAddresses(json& guest, const std::string& publicIp, const std::string& privateIp) {
  if (!publicIp.empty())
    guest["primaryNetworkComponent"] = {{"id", 1}, {"maxSpeed", 1000}, {"primaryIpAddress", publicIp}};
  guest["primaryBackendNetworkComponent"] = {{"id", 2}, {"maxSpeed", 1000}, {"primaryIpAddress", privateIp}};
}

inline void SetTags(json& guest, const std::vector<std::string>& tags) {
  guest["tagReferences"] = json::array();
  for (const auto& tag : tags) guest["tagReferences"].push_back({{"tag", {{"name", tag}}}});
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("nb-commands-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ / "cf");
    env_ = {{"HOME", home_.string()},
            {"CORVANE_HOME", home_.string()},
            {"CF_HOME", (home_ / "cf").string()},
            {"CORVANE_COLOR", "false"},
            {"PATH", "/usr/bin:/bin"}};
  }

  void TearDown() override {
    emulator_.reset();
    std::filesystem::remove_all(home_);
  }

  // Starts the emulator on the given seed and points the plug-in at its REST address.
  void StartEmulator(const json& seed, std::vector<std::string> args = {}) {
    const auto seedFile = home_ / "seed.json";
    std::ofstream(seedFile) << seed.dump(2);
    args.insert(args.begin(), {"--seed", seedFile.string()});
    emulator_ = std::make_unique<Emulator>(args);
    ASSERT_TRUE(emulator_->Start()) << emulator_->Error();
    env_["NB_USERNAME"] = Emulator::kUser;
    env_["NB_API_KEY"] = Emulator::kApiKey;
    env_["NB_ENDPOINT_URL"] = emulator_->RestEndpoint();
  }

  Output Nimbrel(const std::vector<std::string>& args, std::string_view input = {}) {
    return e2e::Run(NB_NIMBREL_BIN, args, env_, input);
  }

  // Through the host, which finds the plug-in next to itself or in CORVANE_PLUGIN_PATH.
  Output Corvane(std::vector<std::string> args) {
    auto env = env_;
    env["CORVANE_PLUGIN_PATH"] = std::filesystem::path(NB_NIMBREL_BIN).parent_path().string();
    args.insert(args.begin(), "nb");
    return e2e::Run(NB_CORVANE_BIN, args, env);
  }

  void WriteHostConfig(const json& config) {
    std::filesystem::create_directories(home_ / ".corvane");
    std::ofstream(home_ / ".corvane" / "config.json") << config.dump(2);
  }

  // The API requests the emulator received, one line each: method, the path below the
  // endpoint, then the object mask and the object filter when sent.
  std::vector<std::string> ApiCalls() {
    std::vector<std::string> calls;
    const json log = emulator_->Requests();
    if (!log.is_array()) return {"(no request log)"};
    for (const auto& entry : log) {
      std::string path = entry.value("path", "");
      if (const auto at = path.find("/rest/v3.1/"); at == 0) path = path.substr(11);
      std::string line = entry.value("method", "") + " " + path;
      const json query = entry.value("query", json::object());
      if (query.contains("objectMask")) line += " mask=" + query["objectMask"].get<std::string>();
      if (query.contains("objectFilter")) line += " filter=" + query["objectFilter"].get<std::string>();
      calls.push_back(line);
    }
    return calls;
  }

  std::filesystem::path home_;
  Environment env_;
  std::unique_ptr<Emulator> emulator_;
};

}  // namespace e2e
