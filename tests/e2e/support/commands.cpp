/*
 * Runs the two command-line programs against a local emulator in a throwaway home folder and turns
 * the emulator's request log into lines a test can compare. SetUp builds the folder and env_,
 * StartEmulator adds credentials and the endpoint of the transport under test, and Nimbrel and
 * Corvane hand env_ to the process, so a test steers a run by editing env_ before it. Expected
 * calls are written once, in REST form: Sent rewrites them through XmlRpcForm for XML-RPC, and
 * ApiCalls renders the log in the matching form.
 */
#include "e2e/support/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "paths.h"

namespace e2e {

// The name and key are the constants StartEmulator exports, and accountId equals the account id in
// SeedWith and Guest, so these change together.
json DemoUser() {
  return {{"id", 7001},
          {"username", Emulator::kUser},
          {"accountId", 278444},
          {"apiAuthenticationKeys", json::array({{{"id", 470010}, {"authenticationKey", Emulator::kApiKey}}})}};
}

// A member named account or users replaces the default whole; nothing is merged.
json SeedWith(json members) {
  json seed = {{"account", {{"id", 278444}}}, {"users", json::array({DemoUser()})}};
  for (auto& [name, value] : members.items()) seed[name] = value;
  return seed;
}

// A missing file reads as empty text, on which json::parse throws instead of yielding an empty
// seed.
json BuiltInSeed() {
  return json::parse(ReadText(std::filesystem::path(paths::kSourceDir) / "tools/emulator/seed.json"));
}

// The dates mix offsets: createDate, 08:00 at -06:00, is 14:00 UTC, while modifyDate is already in
// UTC. The guest has no address until SetAddresses adds one.
json Guest(std::int64_t id, const std::string& hostname) {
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

void SetAddresses(json& guest, const std::string& publicIp, const std::string& privateIp) {
  // An empty publicIp adds no public component, which makes a private-only guest; the private one
  // is written in either case.
  if (!publicIp.empty())
    guest["primaryNetworkComponent"] = {{"id", 1}, {"maxSpeed", 1000}, {"primaryIpAddress", publicIp}};
  guest["primaryBackendNetworkComponent"] = {{"id", 2}, {"maxSpeed", 1000}, {"primaryIpAddress", privateIp}};
}

void SetTags(json& guest, const std::vector<std::string>& tags) {
  // Earlier tags are dropped, and an empty list leaves an empty array, not an absent member.
  guest["tagReferences"] = json::array();
  for (const auto& tag : tags) guest["tagReferences"].push_back({{"tag", {{"name", tag}}}});
}

// A file that cannot be opened gives an empty string, so callers cannot tell it from an empty
// file.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// googletest finds this by argument-dependent lookup and prints the parameter with it in failure
// messages.
void PrintTo(Transport transport, std::ostream* out) { *out << (transport == Transport::Rest ? "REST" : "XMLRPC"); }

// Becomes the suffix of the test's name, where googletest accepts only letters, digits and
// underscores.
std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::Rest ? "Rest" : "XmlRpc";
}

// Example: "GET virtualGuests/123/tags.json mask=id" becomes "virtualGuests.tags id=123
// mask=mask[id]".
std::string XmlRpcForm(const std::string& restCall) {
  const auto blank = restCall.find(' ');
  const std::string verb = restCall.substr(0, blank);
  std::string rest = blank == std::string::npos ? "" : restCall.substr(blank + 1);
  const auto end = rest.find(' ');
  std::string path = rest.substr(0, end);
  // The leading blank stays: the test for " mask=" below relies on it, and the rest can be
  // appended as it is.
  std::string options = end == std::string::npos ? "" : rest.substr(end);
  // Done before the split, or "123.json" would not count as all digits and would be taken for a
  // method.
  if (path.ends_with(".json")) path.resize(path.size() - 5);
  std::vector<std::string> parts;
  // Even an empty path yields one part, so parts[0] below always exists.
  for (std::size_t from = 0;;) {
    const auto slash = path.find('/', from);
    parts.push_back(path.substr(from, slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  std::string id;
  std::string method;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // all_of is true for an empty range, hence the check for an empty part first.
    const bool digits =
        !parts[i].empty() && std::ranges::all_of(parts[i], [](unsigned char c) { return std::isdigit(c); });
    (digits ? id : method) = parts[i];
  }
  // A path without a method takes it from the verb: "GET virtualGuests/123.json" is getObject, and
  // POST falls through to createObject.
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
    // A bare mask is wrapped and one already in mask[...] is kept, so both spellings compare
    // equal.
    if (!mask.starts_with("mask[")) mask = "mask[" + mask + "]";
    line += " mask=" + mask;
    options = filter == std::string::npos ? "" : options.substr(filter);
  }
  return line + options;
}

namespace {

// An XML-RPC value written as JSON text, members in the order sent and repeated members kept.
std::string JsonText(const pugi::xml_node& value) {
  pugi::xml_node typed = value.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
  // XML-RPC reads a value without a type element as a string; one without text either is written
  // as null here.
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
  // Numbers are copied as sent, unquoted, so their spelling is not normalised.
  if (type == "int" || type == "i4" || type == "i8" || type == "double") return typed.text().get();
  if (type == "nil") return "null";
  return json(typed.text().get()).dump();
}

// One logged XML-RPC request in the form of XmlRpcForm, read from the body as it was sent.
std::string XmlRpcCall(const json& entry) {
  std::string path = entry.value("path", "");
  if (path.starts_with("/xmlrpc/v3.1/")) path = path.substr(13);
  pugi::xml_document doc;
  const std::string body = entry.value("body", "");
  // A marker line in place of an exception lets the comparison fail with the cause in view.
  if (!doc.load_buffer(body.data(), body.size())) return "(unreadable XML-RPC request) " + path;
  const auto call = doc.child("methodCall");
  std::string line = path + "." + call.child_value("methodName");
  std::string id, mask, filter;
  // pugixml returns empty nodes for missing children, so the chain needs no checks; a body of
  // another shape ends at the test for "headers".
  const auto first = call.child("params").child("param").child("value").child("struct").child("member");
  if (std::string_view(first.child_value("name")) != "headers") return line + " (no headers parameter)";
  for (const auto& header : first.child("value").child("struct").children("member")) {
    const std::string name = header.child_value("name");
    const auto value = header.child("value");
    // The header's name carries the service: for virtualGuests it is
    // "virtualGuestsInitParameters".
    if (name == path + "InitParameters") id = JsonText(value.child("struct").child("member").child("value"));
    if (name == "Nimbrel_ObjectMask") mask = value.child("struct").child("member").child("value").child_value("string");
    if (name == path + "ObjectFilter") filter = JsonText(value);
  }
  // The order is fixed as id, mask, filter, whatever order the headers came in, to match
  // XmlRpcForm.
  if (!id.empty()) line += " id=" + id;
  if (!mask.empty()) line += " mask=" + mask;
  if (!filter.empty()) line += " filter=" + filter;
  return line;
}

}  // namespace

void CommandsTest::SetUp() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // A parameterized test's name holds a slash, which would otherwise nest a folder.
  std::ranges::replace(name, '/', '-');
  home_ = std::filesystem::temp_directory_path() / ("nb-commands-" + std::to_string(getpid()) + "-" + name);
  // Clears what an interrupted run with the same process id and test name may have left.
  std::filesystem::remove_all(home_);
  std::filesystem::create_directories(home_ / "cf");
  env_ = {{"HOME", home_.string()},
          {"CORVANE_HOME", home_.string()},
          {"CF_HOME", (home_ / "cf").string()},
          {"CORVANE_COLOR", "false"},
          {"PATH", "/usr/bin:/bin"}};
}

void CommandsTest::TearDown() {
  // The emulator goes first, before the folder with its seed file is removed.
  emulator_.reset();
  std::filesystem::remove_all(home_);
}

void CommandsTest::StartEmulator(const json& seed, std::vector<std::string> args) {
  const auto seedFile = home_ / "seed.json";
  // The temporary stream closes at the end of this statement, so the seed is complete on disk
  // before the emulator starts.
  std::ofstream(seedFile) << seed.dump(2);
  args.insert(args.begin(), {"--seed", seedFile.string()});
  emulator_ = std::make_unique<Emulator>(args);
  // ASSERT_TRUE returns from this function only; after a failed start the variables below are not
  // set.
  ASSERT_TRUE(emulator_->Start()) << emulator_->Error();
  env_["NB_USERNAME"] = Emulator::kUser;
  env_["NB_API_KEY"] = Emulator::kApiKey;
  env_["NB_ENDPOINT_URL"] = GetParam() == Transport::Rest ? emulator_->RestEndpoint() : emulator_->XmlRpcEndpoint();
}

Output CommandsTest::Nimbrel(const std::vector<std::string>& args, std::string_view input) {
  return e2e::Run(paths::kNimbrel, args, env_, input);
}

Output CommandsTest::Corvane(std::vector<std::string> args) {
  // The host program reaches the same commands behind the word "nb".
  args.insert(args.begin(), "nb");
  return e2e::Run(paths::kCorvane, args, env_);
}

void CommandsTest::WriteHostConfig(const json& config) {
  std::filesystem::create_directories(home_ / ".corvane");
  std::ofstream(home_ / ".corvane" / "config.json") << config.dump(2);
}

std::vector<std::string> CommandsTest::ApiCalls() {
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
    // REST carries mask and filter in the query, whereas XmlRpcCall digs them out of the body.
    const json query = entry.value("query", json::object());
    if (query.contains("objectMask")) line += " mask=" + query["objectMask"].get<std::string>();
    if (query.contains("objectFilter")) line += " filter=" + query["objectFilter"].get<std::string>();
    calls.push_back(line);
  }
  return calls;
}

std::string CommandsTest::HttpFailure(const std::string& cause, const std::string& restPath) const {
  const bool rest = GetParam() == Transport::Rest;
  const std::string url = rest ? emulator_->RestEndpoint() + "/" + restPath
                               : emulator_->XmlRpcEndpoint() + "/" + restPath.substr(0, restPath.find('/'));
  return "Error during HTTP request: " + cause + " (URL: '" + url + "')\n";
}

std::vector<std::string> CommandsTest::Sent(const std::vector<std::string>& restCalls) const {
  if (GetParam() == Transport::Rest) return restCalls;
  std::vector<std::string> calls;
  for (const auto& call : restCalls) calls.push_back(XmlRpcForm(call));
  return calls;
}

// Gives one entry per logged request, null for one without a body, so an index here matches the
// same index in ApiCalls.
std::vector<json> CommandsTest::Bodies() {
  std::vector<json> bodies;
  for (const auto& entry : emulator_->Requests()) {
    if (entry.value("protocol", "") == "xmlrpc") {
      const json params = entry.contains("xmlrpc") ? entry["xmlrpc"].value("params", json::array()) : json();
      // Wrapped under "parameters" so that a test can read the arguments of either transport in
      // one way.
      bodies.push_back(params.empty() ? json() : json{{"parameters", params}});
      continue;
    }
    const std::string body = entry.value("body", "");
    // With exceptions off, malformed text becomes a discarded value and the later entries are
    // still read.
    bodies.push_back(body.empty() ? json() : json::parse(body, nullptr, false));
  }
  return bodies;
}

// Null means either that there was no such request or that it had no body.
json CommandsTest::Body(std::size_t request) {
  const auto bodies = Bodies();
  return request < bodies.size() ? bodies[request] : json();
}

json CommandsTest::LastBody() {
  const auto bodies = Bodies();
  return bodies.empty() ? json() : bodies.back();
}

// Unlike StartEmulator, this passes no seed file and sets no user, key or endpoint, leaving those
// to what config stores or the test adds.
void ConfigTest::SetUp() {
  CommandsTest::SetUp();
  emulator_ = std::make_unique<Emulator>();
  ASSERT_TRUE(emulator_->Start()) << emulator_->Error();
  env_["NB_PUBLIC_BASE_URL"] = emulator_->BaseUrl();
}

std::filesystem::path ConfigTest::ConfigFile() const {
  // The folder is not created here; a test that writes this file itself must first create its
  // parent.
  return home_ / ".corvane" / "plugins" / "nimbrel" / "config.json";
}

TerminalRun ConfigTest::Configure(const std::vector<Answer>& answers, std::optional<rlim_t> fileSizeLimit) {
  return RunOnTerminal(paths::kNimbrel, {"config"}, env_, answers, fileSizeLimit);
}

}  // namespace e2e
