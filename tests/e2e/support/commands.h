// Fixture of the command tests: the real plug-in (directly or through corvane) against an
// emulator started with a small seed of the test's own, in a throw-away home folder. Every
// test runs twice, over REST and over XML-RPC, with the same expected output.
//
//   StartEmulator(SeedWith({Guest(1, "web1")}));
//   const auto result = Nimbrel({"vs-list"});
//   EXPECT_EQ(ApiCalls(), Sent({"GET Nimbrel_Account/getVirtualGuests.json mask=..."}));
//   INSTANTIATE_TEST_SUITE_P(Over, VsList, e2e::BothTransports(), e2e::TransportName);
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/support/emulator.h"
#include "e2e/support/run.h"
#include "e2e/support/terminal.h"

namespace e2e {

using nlohmann::json;

// The seeded API user; the emulator checks the key on every request.
json DemoUser();

// An account with the demo user and the given members (virtualGuests, publicImages, ...).
json SeedWith(json members);

// The emulator's built-in account (tools/emulator/seed.json): its users, order options, images
// and servers.
json BuiltInSeed();

// A provisioned server with the members a listing shows; the test adds or removes the rest.
// The emulator derives the addresses from the network components and maxCpu from startCpus.
json Guest(std::int64_t id, const std::string& hostname);

void SetAddresses(json& guest, const std::string& publicIp, const std::string& privateIp);
void SetTags(json& guest, const std::vector<std::string>& tags);

// The bytes of a file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

enum class Transport { Rest, XmlRpc };

// How a failing case names its transport ("GetParam() = REST").
void PrintTo(Transport transport, std::ostream* out);

inline auto BothTransports() { return ::testing::Values(Transport::Rest, Transport::XmlRpc); }
std::string TransportName(const ::testing::TestParamInfo<Transport>& info);

// The one place where the two transports legitimately differ on the wire. The tests write each
// call in REST form: method, the path below the endpoint, then " mask=" and " filter=" when sent.
// Over XML-RPC the same call is written "Service.method", then " id=" (the InitParameters
// header), " mask=" (the Nimbrel_ObjectMask header, always enclosed in "mask[...]") and
// " filter=" (the ObjectFilter header, written back as JSON text: same members, same order,
// repeated members kept). A REST path without a method names getObject (GET), editObject (PUT),
// deleteObject (DELETE) or createObject (POST). Parameters are compared as the REST body
// carries them, {"parameters": [...]}, and a call without parameters has no body.
// A failed request (connection, time-out, a cut answer) names the URL it went to, which differs
// as the call does (CommandsTest::HttpFailure).
std::string XmlRpcForm(const std::string& restCall);

class CommandsTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override;

  void TearDown() override;

  // Starts the emulator on the given seed and points the plug-in at its REST or XML-RPC address.
  void StartEmulator(const json& seed, std::vector<std::string> args = {});

  Output Nimbrel(const std::vector<std::string>& args, std::string_view input = {});

  // Through the host, which finds the plug-in in the build's system plug-in folder
  // (build/lib/corvane/plugins, beside build/bin/corvane).
  Output Corvane(std::vector<std::string> args);

  void WriteHostConfig(const json& config);

  // The API requests the emulator received, one line each, in the form of the transport (see
  // XmlRpcForm).
  std::vector<std::string> ApiCalls();

  // The text of a failed HTTP request as the command shows it: the cause, then the URL of the
  // call written in REST form as a path below the endpoint ("Nimbrel_Account/getVirtualGuests.json"),
  // which over XML-RPC is the endpoint and the service.
  std::string HttpFailure(const std::string& cause, const std::string& restPath) const;

  // Calls written in REST form, as this test's transport sends them.
  std::vector<std::string> Sent(const std::vector<std::string>& restCalls) const;
  std::string Sent(const std::string& restCall) const { return Sent(std::vector<std::string>{restCall}).front(); }

  // The parameters of each request as the REST body carries them: {"parameters": [...]}, or
  // null for a call without parameters. Over XML-RPC, as the emulator read them.
  std::vector<json> Bodies();
  json Body(std::size_t request);
  json LastBody();

  std::filesystem::path home_;
  Environment env_;
  std::unique_ptr<Emulator> emulator_;
};

// Fixture of the tests of config: the emulator's built-in account (users demo, keyless and ops)
// stands in for the public host, and nothing points the plug-in at an endpoint or a user.
class ConfigTest : public CommandsTest {
 protected:
  void SetUp() override;

  // The plug-in's own file, where config stores the user, the key and the endpoint.
  std::filesystem::path ConfigFile() const;

  // config on a pseudo-terminal, each question answered with its keys.
  TerminalRun Configure(const std::vector<Answer>& answers, std::optional<rlim_t> fileSizeLimit = std::nullopt);
};

}  // namespace e2e
