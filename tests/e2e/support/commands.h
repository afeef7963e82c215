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
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <pugixml.hpp>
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

enum class Transport { Rest, XmlRpc };

// How a failing case names its transport ("GetParam() = REST").
inline void PrintTo(Transport transport, std::ostream* out) {
  *out << (transport == Transport::Rest ? "REST" : "XMLRPC");
}

inline auto BothTransports() { return ::testing::Values(Transport::Rest, Transport::XmlRpc); }
inline std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::Rest ? "Rest" : "XmlRpc";
}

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
inline std::string XmlRpcForm(const std::string& restCall) {
  const auto blank = restCall.find(' ');
  const std::string verb = restCall.substr(0, blank);
  std::string rest = blank == std::string::npos ? "" : restCall.substr(blank + 1);
  const auto end = rest.find(' ');
  std::string path = rest.substr(0, end);
  std::string options = end == std::string::npos ? "" : rest.substr(end);
  if (path.ends_with(".json")) path.resize(path.size() - 5);
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const auto slash = path.find('/', from);
    parts.push_back(path.substr(from, slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  std::string id;
  std::string method;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const bool digits =
        !parts[i].empty() && std::ranges::all_of(parts[i], [](unsigned char c) { return std::isdigit(c); });
    (digits ? id : method) = parts[i];
  }
  if (method.empty()) {
    method = verb == "GET"      ? "getObject"
             : verb == "PUT"    ? "editObject"
             : verb == "DELETE" ? "deleteObject"
                                : "createObject";
  }
  std::string line = parts[0] + "." + method;
  if (!id.empty()) line += " id=" + id;
  if (options.starts_with(" mask=")) {
    const auto filter = options.find(" filter=");
    std::string mask = options.substr(6, filter == std::string::npos ? std::string::npos : filter - 6);
    if (!mask.starts_with("mask[")) mask = "mask[" + mask + "]";
    line += " mask=" + mask;
    options = filter == std::string::npos ? "" : options.substr(filter);
  }
  return line + options;
}

// An XML-RPC value written as JSON text, members in the order sent and repeated members kept.
inline std::string JsonText(const pugi::xml_node& value) {
  pugi::xml_node typed = value.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
  if (!typed) return value.text().empty() ? "null" : json(value.text().get()).dump();
  const std::string type = typed.name();
  if (type == "struct") {
    std::string out = "{";
    for (const auto& member : typed.children("member")) {
      if (out.size() > 1) out += ",";
      out += json(member.child_value("name")).dump() + ":" + JsonText(member.child("value"));
    }
    return out + "}";
  }
  if (type == "array") {
    std::string out = "[";
    for (const auto& element : typed.child("data").children("value")) {
      if (out.size() > 1) out += ",";
      out += JsonText(element);
    }
    return out + "]";
  }
  if (type == "boolean") return std::string_view(typed.text().get()) == "1" ? "true" : "false";
  if (type == "int" || type == "i4" || type == "i8" || type == "double") return typed.text().get();
  if (type == "nil") return "null";
  return json(typed.text().get()).dump();
}

// One logged XML-RPC request in the form above, read from the body as it was sent.
inline std::string XmlRpcCall(const json& entry) {
  std::string path = entry.value("path", "");
  if (path.starts_with("/xmlrpc/v3.1/")) path = path.substr(13);
  pugi::xml_document doc;
  const std::string body = entry.value("body", "");
  if (!doc.load_buffer(body.data(), body.size())) return "(unreadable XML-RPC request) " + path;
  const auto call = doc.child("methodCall");
  std::string line = path + "." + call.child_value("methodName");
  std::string id, mask, filter;
  const auto first = call.child("params").child("param").child("value").child("struct").child("member");
  if (std::string_view(first.child_value("name")) != "headers") return line + " (no headers parameter)";
  for (const auto& header : first.child("value").child("struct").children("member")) {
    const std::string name = header.child_value("name");
    const auto value = header.child("value");
    if (name == path + "InitParameters") id = JsonText(value.child("struct").child("member").child("value"));
    if (name == "Nimbrel_ObjectMask") mask = value.child("struct").child("member").child("value").child_value("string");
    if (name == path + "ObjectFilter") filter = JsonText(value);
  }
  if (!id.empty()) line += " id=" + id;
  if (!mask.empty()) line += " mask=" + mask;
  if (!filter.empty()) line += " filter=" + filter;
  return line;
}

class CommandsTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ranges::replace(name, '/', '-');
    home_ = std::filesystem::temp_directory_path() / ("nb-commands-" + std::to_string(getpid()) + "-" + name);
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

  // Starts the emulator on the given seed and points the plug-in at its REST or XML-RPC address.
  void StartEmulator(const json& seed, std::vector<std::string> args = {}) {
    const auto seedFile = home_ / "seed.json";
    std::ofstream(seedFile) << seed.dump(2);
    args.insert(args.begin(), {"--seed", seedFile.string()});
    emulator_ = std::make_unique<Emulator>(args);
    ASSERT_TRUE(emulator_->Start()) << emulator_->Error();
    env_["NB_USERNAME"] = Emulator::kUser;
    env_["NB_API_KEY"] = Emulator::kApiKey;
    env_["NB_ENDPOINT_URL"] = GetParam() == Transport::Rest ? emulator_->RestEndpoint() : emulator_->XmlRpcEndpoint();
  }

  Output Nimbrel(const std::vector<std::string>& args, std::string_view input = {}) {
    return e2e::Run(NB_NIMBREL_BIN, args, env_, input);
  }

  // Through the host, which finds the plug-in in the build's system plug-in folder
  // (build/lib/corvane/plugins, beside build/bin/corvane).
  Output Corvane(std::vector<std::string> args) {
    args.insert(args.begin(), "nb");
    return e2e::Run(NB_CORVANE_BIN, args, env_);
  }

  void WriteHostConfig(const json& config) {
    std::filesystem::create_directories(home_ / ".corvane");
    std::ofstream(home_ / ".corvane" / "config.json") << config.dump(2);
  }

  // The API requests the emulator received, one line each, in the form of the transport (see
  // XmlRpcForm).
  std::vector<std::string> ApiCalls() {
    std::vector<std::string> calls;
    const json log = emulator_->Requests();
    if (!log.is_array()) return {"(no request log)"};
    for (const auto& entry : log) {
      if (entry.value("protocol", "") == "xmlrpc") {
        calls.push_back(XmlRpcCall(entry));
        continue;
      }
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

  // The text of a failed HTTP request as the command shows it: the cause, then the URL of the
  // call written in REST form as a path below the endpoint ("Nimbrel_Account/getVirtualGuests.json"),
  // which over XML-RPC is the endpoint and the service.
  std::string HttpFailure(const std::string& cause, const std::string& restPath) const {
    const bool rest = GetParam() == Transport::Rest;
    const std::string url = rest ? emulator_->RestEndpoint() + "/" + restPath
                                 : emulator_->XmlRpcEndpoint() + "/" + restPath.substr(0, restPath.find('/'));
    return "Error during HTTP request: " + cause + " (URL: '" + url + "')\n";
  }

  // Calls written in REST form, as this test's transport sends them.
  std::vector<std::string> Sent(const std::vector<std::string>& restCalls) const {
    if (GetParam() == Transport::Rest) return restCalls;
    std::vector<std::string> calls;
    for (const auto& call : restCalls) calls.push_back(XmlRpcForm(call));
    return calls;
  }
  std::string Sent(const std::string& restCall) const { return Sent(std::vector<std::string>{restCall}).front(); }

  // The parameters of each request as the REST body carries them: {"parameters": [...]}, or
  // null for a call without parameters. Over XML-RPC, as the emulator read them.
  std::vector<json> Bodies() {
    std::vector<json> bodies;
    for (const auto& entry : emulator_->Requests()) {
      if (entry.value("protocol", "") == "xmlrpc") {
        const json params = entry.contains("xmlrpc") ? entry["xmlrpc"].value("params", json::array()) : json();
        bodies.push_back(params.empty() ? json() : json{{"parameters", params}});
        continue;
      }
      const std::string body = entry.value("body", "");
      bodies.push_back(body.empty() ? json() : json::parse(body, nullptr, false));
    }
    return bodies;
  }
  json Body(std::size_t request) {
    const auto bodies = Bodies();
    return request < bodies.size() ? bodies[request] : json();
  }
  json LastBody() {
    const auto bodies = Bodies();
    return bodies.empty() ? json() : bodies.back();
  }

  std::filesystem::path home_;
  Environment env_;
  std::unique_ptr<Emulator> emulator_;
};

}  // namespace e2e
