// The XML-RPC transport: POST /xmlrpc/v3.1/<Service> with a methodCall whose first
// parameter carries the headers (credentials, id, mask, filter, result limit).
#include <fmt/format.h>

#include <charconv>
#include <pugixml.hpp>
#include <sstream>

#include "filter.h"
#include "service.h"
#include "xmlrpc_value.h"

namespace emulator {
namespace {

// How a struct is read: method parameters are records (base-type members are merged,
// absent members dropped); filters keep repeated members; anything else is read as it is.
enum class Reading { Params, Filter, Plain };

// Declared ahead because ReadStruct and ReadValue call each other.
std::expected<json, std::string> ReadValue(const pugi::xml_node& value, Reading how, std::size_t depth = 0);

// Builds an object from the members, stopping at the first one that can't be read. ReadValue
// passes its own depth, and each member is read one level deeper.
std::expected<json, std::string> ReadStruct(const pugi::xml_node& node, Reading how, std::size_t depth) {
  json out = json::object();
  for (const auto& member : node.children("member")) {
    const std::string name = member.child_value("name");
    auto v = ReadValue(member.child("value"), how, depth + 1);
    if (!v) return v;
    // Tested first so that filters skip the record rules below and keep their empty members.
    if (how == Reading::Filter) {
      AddFilterMember(out, name, std::move(*v));
    } else if (how == Reading::Params && (v->is_null() || (v->is_array() && v->empty()) || name == "Entity")) {
      continue;  // an absent member: a record's empty value, empty list, or its empty base type
    } else if (how == Reading::Params && !name.empty() && std::isupper(static_cast<unsigned char>(name[0])) &&
               v->is_object()) {
      // For example, {"Base": {"id": 5}, "hostname": "a"} becomes {"id": 5, "hostname": "a"}.
      // Where names collide, the later member in the document wins. A capitalised member that
      // isn't an object keeps its own name.
      for (auto& [k, inner] : v->items()) out[k] = inner;  // the members a record inherits from its base type
    } else {
      out[name] = std::move(*v);
    }
  }
  // A record holding just a "Time" string collapses to that string, so {"Time": "x"} reads as "x".
  if (how == Reading::Params && out.size() == 1 && out.contains("Time") && out["Time"].is_string()) return out["Time"];
  return out;
}

std::expected<json, std::string> ReadValue(const pugi::xml_node& value, Reading how, std::size_t depth) {
  // Bounds the recursion, so a deeply nested request gets an error instead of exhausting the
  // stack. A value at exactly kMaxNesting is still read.
  if (depth > kMaxNesting) return std::unexpected(std::string("the value nests too deeply"));
  if (!value) return std::unexpected(std::string("a member or parameter has no value"));
  pugi::xml_node typed;
  // Takes the first child element as the type, passing over any text or comments before it.
  for (const auto& child : value.children()) {
    if (child.type() == pugi::node_element) {
      typed = child;
      break;
    }
  }
  // XML-RPC treats a value without a type element as a string. With Params an empty one becomes
  // null, which ReadStruct then drops, while an explicit empty string element stays "".
  if (!typed) {
    const std::string text = value.text().get();
    if (text.empty() && how == Reading::Params) return json();  // an absent value
    return json(text);
  }
  const std::string type = typed.name();
  const std::string text = typed.text().get();
  // Dates and base64 stay as the text that was sent; nothing is decoded.
  if (type == "string" || type == "dateTime.iso8601" || type == "base64") return json(text);
  if (type == "int" || type == "i4" || type == "i8") {
    std::int64_t out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be a number: "12a" stops after two of three characters and is refused,
    // as are empty text and values beyond 64 bits.
    if (ec != std::errc() || end != text.data() + text.size())
      return std::unexpected(fmt::format("invalid integer '{}'", text));
    return json(out);
  }
  if (type == "double") {
    double out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size())
      return std::unexpected(fmt::format("invalid double '{}'", text));
    return json(out);
  }
  if (type == "boolean") {
    if (text == "1" || text == "true") return json(true);
    if (text == "0" || text == "false") return json(false);
    return std::unexpected(fmt::format("invalid boolean '{}'", text));
  }
  if (type == "nil") return json();
  if (type == "array") {
    json out = json::array();
    for (const auto& v : typed.child("data").children("value")) {
      auto element = ReadValue(v, how, depth + 1);
      if (!element) return element;
      out.push_back(std::move(*element));
    }
    return out;
  }
  if (type == "struct") return ReadStruct(typed, how, depth);
  return std::unexpected(fmt::format("unknown value type '{}'", type));
}

// Raw format adds no indentation or line breaks. Call it after parsing has replaced the secrets,
// since the result goes to the log.
std::string Serialize(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

constexpr std::string_view kResponse = R"(<?xml version="1.0" encoding="UTF-8"?><methodResponse>)";

// Wraps a result in the response envelope. A WrittenList is placed there as it is, so its text
// must already be a complete value element; other results are encoded here.
std::string Answer(std::variant<json, WrittenList> result) {
  constexpr std::string_view kParams = "<params><param>";
  std::string out;
  if (auto* list = std::get_if<WrittenList>(&result)) {
    out = std::move(list->text);
    // The list moves within its own buffer rather than to a new one.
    out.insert(0, std::string(kResponse) + std::string(kParams));
  } else {
    out += kResponse;
    out += kParams;
    AppendXmlRpcValue(out, std::get<json>(result), "");
  }
  out += "</param></params></methodResponse>";
  return out;
}

std::string FaultAnswer(const ApiError& e) {
  std::string out(kResponse);
  out += "<fault>";
  AppendXmlRpcValue(out, json{{"faultCode", e.code}, {"faultString", e.message}}, "");
  out += "</fault></methodResponse>";
  return out;
}

// Lenient, unlike ReadValue: the string "12a" gives 12, while text without leading digits, a
// number out of range or another type gives 0.
std::int64_t AsInt(const json& v) {
  if (v.is_number()) return v.get<std::int64_t>();
  if (v.is_string()) {
    std::int64_t out = 0;
    const auto& s = v.get_ref<const std::string&>();
    std::from_chars(s.data(), s.data() + s.size(), out);
    return out;
  }
  return 0;
}

// Reads the call and hides credentials in the request document, which then goes to the log.
std::expected<Call, ApiError> ParseXmlRpcCall(const httplib::Request& req, pugi::xml_document& doc, json& logged) {
  Call call;
  call.format = AnswerFormat::XmlRpc;
  call.service = req.matches.size() > 1 ? req.matches[1].str() : std::string();
  // Parses a copy of the body, so the edits made to doc below leave the request itself unchanged.
  if (!doc.load_buffer(req.body.data(), req.body.size()))
    return std::unexpected(BadRequest("The request is not well-formed XML."));
  const auto methodCall = doc.child("methodCall");
  call.method = methodCall.child_value("methodName");
  // Looking up a child of a missing node gives another empty node, so a wrong root element or
  // missing methodName ends here without earlier checks.
  if (!methodCall || call.method.empty())
    return std::unexpected(BadRequest("The request is not an XML-RPC methodCall."));
  std::vector<pugi::xml_node> params;
  for (const auto& p : methodCall.child("params").children("param")) params.push_back(p.child("value"));

  json headers = json::object();
  std::size_t first = 0;
  if (!params.empty()) {
    const auto st = params[0].child("struct");
    const auto member = st.child("member");
    // The first parameter counts as headers only if it is a struct whose sole member is "headers".
    // Otherwise first stays 0 and it is read as an ordinary argument.
    if (st && member && std::string_view(member.child_value("name")) == "headers" && !member.next_sibling("member")) {
      first = 1;
      const auto headerStruct = member.child("value").child("struct");
      for (const auto& h : headerStruct.children("member")) {
        const std::string name = h.child_value("name");
        // A filter may repeat a member name, which plain reading would overwrite, so it gets its
        // own mode.
        const Reading how = name.ends_with("ObjectFilter") ? Reading::Filter : Reading::Plain;
        auto v = ReadValue(h.child("value"), how);
        if (!v) return std::unexpected(BadRequest(fmt::format("Invalid header '{}': {}", name, v.error())));
        headers[name] = *v;
        if (name == "authenticate") {
          // Runs after the value was copied into headers, so the call keeps the real credentials.
          // Nodes are handles, so changing this loop copy changes doc.
          for (pugi::xml_node secret : h.child("value").child("struct").children("member")) {
            const std::string_view key = secret.child_value("name");
            if (key == "apiKey" || key == "authToken") {
              secret.remove_child("value");
              secret.append_child("value").append_child("string").text().set("(not logged)");
            }
          }
        }
      }
    }
  }
  for (std::size_t i = first; i < params.size(); ++i) {
    auto v = ReadValue(params[i], Reading::Params);
    // Numbers arguments from 1 without the headers: with first = 1, the value at i = 1 is reported
    // as parameter 1.
    if (!v) return std::unexpected(BadRequest(fmt::format("Invalid parameter {}: {}", i - first + 1, v.error())));
    call.params.push_back(*v);
  }
  // The password is the second argument, params[2] when headers are present. This must follow the
  // loop above, which reads the real value; afterwards the handle in params refers to a removed
  // node and must not be used.
  if (call.method == "getPortalLoginToken" && params.size() > first + 1) {
    auto password = params[first + 1].parent();
    password.remove_child("value");
    password.append_child("value").append_child("string").text().set("(not logged)");
  }

  const json auth = headers.value("authenticate", json::object());
  if (auth.is_object()) {
    call.credentials.username = auth.value("username", "");
    call.credentials.apiKey = auth.value("apiKey", "");
    call.credentials.authToken = auth.value("authToken", "");
    if (auth.contains("userId")) call.credentials.userId = AsInt(auth["userId"]);
  }
  // Header names start with the service, such as Nimbrel_AccountInitParameters. Without an "id" in
  // it, the option stays unset.
  if (const auto init = headers.find(call.service + "InitParameters"); init != headers.end() && init->contains("id")) {
    call.options.id = AsInt((*init)["id"]);
  }
  // The service's own mask is looked up last, so it replaces the general one when both are sent.
  for (const std::string& name : {std::string("Nimbrel_ObjectMask"), call.service + "ObjectMask"}) {
    if (const auto mask = headers.find(name); mask != headers.end() && mask->is_object()) {
      call.options.mask = mask->value("mask", "");
    }
  }
  if (const auto filter = headers.find(call.service + "ObjectFilter"); filter != headers.end()) {
    call.options.filter = *filter;
  }
  if (const auto limit = headers.find("resultLimit"); limit != headers.end() && limit->is_object()) {
    // A missing limit or offset counts as 0.
    call.options.limit = AsInt(limit->value("limit", json(0)));
    call.options.offset = AsInt(limit->value("offset", json(0)));
  }
  // Masks a copy: the log still shows the user name and user id, but neither key nor token.
  json shown = headers;
  if (shown.contains("authenticate") && shown["authenticate"].is_object()) {
    for (const char* secret : {"apiKey", "authToken"}) {
      if (shown["authenticate"].contains(secret)) shown["authenticate"][secret] = "(not logged)";
    }
  }
  logged["headers"] = shown;
  logged["params"] = call.params;
  // Changes only the logged parameters; call.params keeps the password that the login needs.
  if (call.method == "getPortalLoginToken" && logged["params"].size() > 1) logged["params"][1] = "(not logged)";
  return call;
}

}  // namespace

// Draws a fault, reads the call, and records one log entry on either path before the response is
// filled in. Drop, Error and Html answer without running the call, whereas Malformed and Truncated
// run it first, so its changes to the account remain although the client gets a damaged answer.
void ServeXmlRpc(Service& service, const httplib::Request& req, httplib::Response& res) {
  const Faults faults = service.CurrentFaults();
  const Fault fault = service.Draw(faults);
  json entry = LogEntry(req, "xmlrpc");
  pugi::xml_document doc;
  json decoded = json::object();
  auto call = ParseXmlRpcCall(req, doc, decoded);
  if (call) {
    entry["service"] = call->service;
    entry["apiMethod"] = call->method;
    entry["id"] = call->options.id ? json(*call->options.id) : json();
    entry["user"] = call->credentials.username;
    entry["xmlrpc"] = decoded;
    // Logs the document as changed by parsing, not the raw body. If reading failed, secrets may
    // not have been replaced yet, so the branch below logs a fixed text.
    entry["body"] = Serialize(doc);
  } else {
    entry["body"] = "(not logged: the request could not be read)";
  }
  if (fault == Fault::Drop) {
    entry["fault"] = "drop";
    service.Record(std::move(entry));
    Drop(res);
    return;
  }
  int status = 200;
  std::string body;
  std::string type = "text/xml";
  if (fault == Fault::Error) {
    status = 500;
    body = FaultAnswer({500, "Nimbrel_Exception_Public", "An internal error occurred; try again later."});
  } else if (fault == Fault::Html) {
    status = 500;
    body = kHtmlErrorPage();
    type = "text/html";
  } else {
    // A request that could not be read takes the same path as a failed call and is answered as a
    // fault with its own status.
    Result result = call ? Run(service, *call) : Result(std::unexpected(call.error()));
    if (result) {
      body = Answer(std::move(*result));
    } else {
      status = result.error().status;
      body = FaultAnswer(result.error());
    }
    if (fault == Fault::Malformed)
      body = "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member>";
    // Halves by bytes, so 101 become 50. The status stays as the call set it.
    if (fault == Fault::Truncated) body.resize(body.size() / 2);
  }
  if (fault != Fault::None) entry["fault"] = FaultName(fault);
  entry["status"] = status;
  service.Record(std::move(entry));
  res.status = status;
  SetBody(res, std::move(body), type);
}

}  // namespace emulator
