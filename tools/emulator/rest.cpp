// The REST transport: /rest/v3[.1]/<Service>[/<id>][/<method>].json with JSON bodies and basic auth.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "filter.h"
#include "service.h"

namespace emulator {
namespace {

// Taking unsigned char keeps isdigit defined for bytes above 127. The empty string counts as no
// number.
bool AllDigits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](unsigned char c) { return std::isdigit(c); });
}

// Succeeds only when the whole text is one number that fits 64 bits: "12x", "" and a value out of
// range give nullopt. A leading '-' is accepted, so callers that need a non-negative number check
// for it themselves.
std::optional<std::int64_t> ToInt(std::string_view s) {
  std::int64_t out = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return out;
}

// Method named by the verb when the path names none.
std::string ImpliedMethod(const std::string& verb, bool hasId) {
  if (verb == "DELETE") return "deleteObject";
  if (verb == "PUT") return hasId ? "editObject" : "editObjects";
  if (verb == "POST") return "createObject";
  return "getObject";
}

// Builds the call in the order path, body, query, credentials, and returns at the first part that
// is malformed. Bad credentials are no error here: they just leave the fields of the call as they
// were.
std::expected<Call, ApiError> ParseRestCall(const httplib::Request& req) {
  Call call;
  // Group 1 of the route's pattern, which is the path after the version: "X/7/getObject.json" for
  // "/rest/v3.1/X/7/getObject.json".
  std::string rest = req.matches.size() > 1 ? req.matches[1].str() : std::string();
  if (!rest.ends_with(".json")) {
    return std::unexpected(NotFound(fmt::format("Unsupported address '{}': API paths end in .json.", req.path)));
  }
  rest.resize(rest.size() - 5);
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splits at each slash and keeps empty pieces, so that "X//getObject" and a trailing slash are
  // seen and refused below.
  while (true) {
    const auto slash = rest.find('/', start);
    parts.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() > 3 || std::ranges::any_of(parts, [](const std::string& p) { return p.empty(); })) {
    return std::unexpected(NotFound(fmt::format("Unsupported address '{}'.", req.path)));
  }
  call.service = parts[0];
  // A second part made of digits is an id, otherwise it is the method. Three parts are therefore
  // valid only with the id in the middle.
  if (parts.size() >= 2 && AllDigits(parts[1])) {
    // Digits alone can still overflow 64 bits, which is why the conversion is checked again.
    call.options.id = ToInt(parts[1]);
    if (!call.options.id) return std::unexpected(NotFound(fmt::format("Invalid object id '{}'.", parts[1])));
    if (parts.size() == 3) call.method = parts[2];
  } else if (parts.size() == 2) {
    call.method = parts[1];
  } else if (parts.size() == 3) {
    return std::unexpected(NotFound(fmt::format("Unsupported address '{}'.", req.path)));
  }
  // Needs the id to be settled first, since PUT implies a different method with an id than without
  // one.
  if (call.method.empty()) call.method = ImpliedMethod(req.method, call.options.id.has_value());

  if (!req.body.empty()) {
    const auto parsed = ParseBoundedJson(req.body);
    // Text that fails to parse becomes null here, so it gets the same answer as a body that is
    // valid JSON but not an object.
    const json body = parsed.value_or(json());
    if (!body.is_object()) {
      return std::unexpected(BadRequest("The request body must be a JSON object with a 'parameters' list."));
    }
    if (body.contains("parameters")) {
      if (!body["parameters"].is_array()) return std::unexpected(BadRequest("'parameters' must be a list."));
      call.params = body["parameters"];
    }
  }
  if (req.has_param("objectMask")) call.options.mask = req.get_param_value("objectMask");
  if (req.has_param("objectFilter")) {
    auto filter = ParseFilter(req.get_param_value("objectFilter"));
    if (!filter) return std::unexpected(BadRequest(fmt::format("Invalid object filter: {}", filter.error())));
    call.options.filter = *filter;
  }
  if (req.has_param("resultLimit")) {
    const std::string text = req.get_param_value("resultLimit");
    const auto comma = text.find(',');
    // A lone number is the limit: "10" means offset 0 and limit 10, while "5,10" skips five. Only
    // the first comma splits, so "5,10,2" fails because "10,2" is not a number.
    const auto offset = comma == std::string::npos ? std::optional<std::int64_t>(0) : ToInt(text.substr(0, comma));
    const auto limit = ToInt(comma == std::string::npos ? text : text.substr(comma + 1));
    if (!offset || !limit || *offset < 0 || *limit < 0) {
      return std::unexpected(BadRequest("resultLimit must be 'offset,limit' with two non-negative integers."));
    }
    call.options.offset = *offset;
    call.options.limit = *limit;
  }
  const std::string auth = req.get_header_value("Authorization");
  if (auth.starts_with("Basic ")) {
    const auto decoded = DecodeBase64(auth.substr(6));
    if (decoded) {
      // Splits at the first colon, so a key may contain colons itself: "a:b:c" gives user "a" and
      // key "b:c". Without a colon the whole text is the user name.
      const auto colon = decoded->find(':');
      call.credentials.username = decoded->substr(0, colon);
      if (colon != std::string::npos) call.credentials.apiKey = decoded->substr(colon + 1);
    }
  }
  return call;
}

json ErrorBody(const ApiError& e) { return {{"error", e.message}, {"code", e.code}}; }

// The text of an answer; with `bareSingle`, a list of one element is answered as the element.
std::string Body(std::variant<json, WrittenList> answer, bool bareSingle) {
  if (auto* list = std::get_if<WrittenList>(&answer)) {
    // The list is already written as text, so its one element is what remains without the first
    // and last character, the brackets.
    if (bareSingle && list->size == 1) return list->text.substr(1, list->text.size() - 2);
    return std::move(list->text);
  }
  const json& value = std::get<json>(answer);
  return Dump(bareSingle && value.is_array() && value.size() == 1 ? value[0] : value);
}

}  // namespace

void ServeRest(Service& service, const httplib::Request& req, httplib::Response& res) {
  // An XML-RPC call sent to a REST address (as the configuration command does after a portal
  // login, when the chosen endpoint is a REST one) is answered as XML-RPC.
  if (req.method == "POST" && req.get_header_value("Content-Type").starts_with("text/xml") &&
      !req.path.ends_with(".json")) {
    ServeXmlRpc(service, req, res);
    return;
  }
  // One copy of the settings serves the whole request, so the drawn fault and bareSingle agree
  // even if the settings change meanwhile.
  const Faults faults = service.CurrentFaults();
  const Fault fault = service.Draw(faults);
  json entry = LogEntry(req, "rest");
  auto call = ParseRestCall(req);
  if (call) {
    entry["service"] = call->service;
    entry["apiMethod"] = call->method;
    entry["id"] = call->options.id ? json(*call->options.id) : json();
    entry["user"] = call->credentials.username;
  }
  // LogEntry copies only chosen headers and leaves this one out; the placeholder records that it
  // was sent without storing its value.
  if (req.has_header("Authorization")) entry["headers"]["Authorization"] = "(basic credentials, not logged)";

  int status = 200;
  std::string body;
  std::string type = "application/json";
  // Drop, Error and Html are decided before Run, so the call has no effect on the account. The
  // entry must be recorded here because this branch returns early.
  if (fault == Fault::Drop) {
    entry["fault"] = "drop";
    service.Record(std::move(entry));
    Drop(res);
    return;
  }
  if (fault == Fault::Error) {
    status = 500;
    body = Dump(ErrorBody({500, "Nimbrel_Exception_Public", "An internal error occurred; try again later."}));
  } else if (fault == Fault::Html) {
    status = 500;
    body = kHtmlErrorPage();
    type = "text/html";
  } else if (!call) {
    status = call.error().status;
    body = Dump(ErrorBody(call.error()));
  } else {
    Result result = Run(service, *call);
    if (!result) {
      status = result.error().status;
      body = Dump(ErrorBody(result.error()));
    } else {
      body = Body(std::move(*result), faults.bareSingle || req.has_param("bareSingle"));
    }
    // These two faults spoil only the answer: the call has already run and its changes stay, and
    // the status is kept. Truncation leaves the first half, 50 of 100 bytes.
    if (fault == Fault::Malformed) body = R"({"id": 1, "hostname": "web01", )";
    if (fault == Fault::Truncated) body.resize(body.size() / 2);
  }
  if (fault != Fault::None) entry["fault"] = FaultName(fault);
  entry["status"] = status;
  service.Record(std::move(entry));
  res.status = status;
  SetBody(res, std::move(body), type);
}

}  // namespace emulator
