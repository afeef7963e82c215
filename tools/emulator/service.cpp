/*
 * Wires the emulator's HTTP routes and keeps what its requests share: the fault settings, the
 * random source and a bounded request log, all guarded by one mutex in Service. Mount registers
 * the control routes, the two API transports and a catch-all, and wraps their handlers so that
 * each answer passes through Send. A transport takes a copy of the faults, draws one, lets Run
 * pass the call to the account and records a log entry. The control routes read or change the same
 * state, so new faults apply to requests that read the settings afterwards.
 */
#include "service.h"

#include <fmt/format.h>
#include <malloc.h>

#include <chrono>
#include <thread>
#include <utility>

namespace emulator {
namespace {

// From this size of answer on, the memory that building it took is handed back to the
// system once it is answered: the many threads of the server each keep their own heap, and
// a large listing would otherwise leave its pieces in one of them for good.
constexpr std::size_t kLargeAnswer = 1 << 20;

// Called once the handler has filled res.body and the JSON it was written from is gone; trimming
// earlier would find that memory still in use. Answers below 1,048,576 bytes skip the cost of the
// trim.
void ReturnMemoryAfter(const httplib::Response& res) {
  if (res.body.size() >= kLargeAnswer) malloc_trim(0);
}

void Answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(Dump(body), "application/json");
}

// A control action: the status and body of its answer from the request body.
struct ControlAction {
  const char* path;
  std::pair<int, json> (*run)(Service&, const std::string& body);
};

// The lambdas capture nothing, which lets them convert to plain function pointers. The table has
// static storage, so route handlers may keep references to its entries.
constexpr ControlAction kControlPosts[] = {
    {"/_emulator/reset-log",
     [](Service& service, const std::string&) {
       service.ClearRequests();
       return std::pair<int, json>{200, true};
     }},
    {"/_emulator/faults",
     [](Service& service, const std::string& body) {
       // Text that does not parse becomes null, which FaultsFromJson refuses. The current settings
       // change only after the whole object has been accepted.
       auto faults = FaultsFromJson(ParseBoundedJson(body).value_or(json()));
       if (!faults) return std::pair<int, json>{400, {{"error", faults.error()}, {"code", "Nimbrel_Exception_Public"}}};
       service.SetFaults(*faults);
       return std::pair<int, json>{200, FaultsToJson(*faults)};
     }},
    {"/_emulator/reset",
     [](Service& service, const std::string&) {
       service.Reset();
       return std::pair<int, json>{200, true};
     }},
};

// A route's handler that then sends its answer, compressed when the client accepts it.
httplib::Server::Handler Sending(Compression compression, httplib::Server::Handler handler) {
  // The handler must run first, because Send works on the response it filled in. Handlers that the
  // server calls outside this wrapper have to call Send themselves.
  return [compression, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    handler(req, res);
    Send(req, res, compression);
  };
}

// The handlers hold the service by reference, so it must outlive the server.
void MountControl(httplib::Server& server, Service& service, Compression compression) {
  server.Get("/_emulator/requests", Sending(compression, [&](const httplib::Request&, httplib::Response& res) {
               Answer(res, 200, service.Requests());
             }));
  server.Get("/_emulator/faults", Sending(compression, [&](const httplib::Request&, httplib::Response& res) {
               Answer(res, 200, FaultsToJson(service.CurrentFaults()));
             }));
  server.Get("/_emulator/state", Sending(compression, [&](const httplib::Request&, httplib::Response& res) {
               Answer(res, 200, service.account().Snapshot());
               ReturnMemoryAfter(res);
             }));
  for (const ControlAction& action : kControlPosts) {
    server.Post(action.path,
                Sending(compression, [&service, &action](const httplib::Request& req, httplib::Response& res) {
                  const auto [status, body] = action.run(service, req.body);
                  Answer(res, status, body);
                }));
  }
  // A POST with neither a length nor chunks (curl -X POST URL) has no body,
  // but the HTTP library would wait for one until the client hangs up: such
  // control requests are answered before it reads.
  server.set_pre_routing_handler([&service, compression](const httplib::Request& req, httplib::Response& res) {
    // Unhandled passes the request on to the normal routes, which is right whenever a length or
    // chunks tell the library where the body ends.
    if (req.method != "POST" || req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    for (const ControlAction& action : kControlPosts) {
      if (req.path != action.path) continue;
      const auto [status, body] = action.run(service, "");
      Answer(res, status, body);
      // The action runs here instead of in its route, so the Sending wrapper is bypassed and the
      // answer has to be sent explicitly. Handled then keeps the route from running it a second
      // time.
      Send(req, res, compression);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

}  // namespace

// Uses the same names that FaultsFromJson accepts, so the settings read from the control route can
// be posted back as they are.
json FaultsToJson(const Faults& f) {
  return {{"latencyMs", f.latencyMs},         {"errorRate", f.errorRate},       {"htmlRate", f.htmlRate},
          {"malformedRate", f.malformedRate}, {"truncateRate", f.truncateRate}, {"dropRate", f.dropRate},
          {"bareSingle", f.bareSingle}};
}

// Starts from default Faults rather than the current ones, so a member left out returns to its
// default: posting only errorRate also resets latencyMs. An unknown name or a value out of range
// rejects the whole object.
std::expected<Faults, std::string> FaultsFromJson(const json& value) {
  if (!value.is_object()) return std::unexpected(std::string("faults must be a JSON object"));
  Faults f;
  for (const auto& [name, v] : value.items()) {
    if (name == "latencyMs") {
      // The type test comes first because reading a non-number would throw. The upper bound, ten
      // minutes, also makes the later conversion to int lossless.
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 600000) {
        return std::unexpected(std::string("latencyMs must be an integer from 0 to 600000"));
      }
      f.latencyMs = v.get<int>();
    } else if (name == "bareSingle") {
      if (!v.is_boolean()) return std::unexpected(std::string("bareSingle must be true or false"));
      f.bareSingle = v.get<bool>();
    } else {
      double* rate = name == "errorRate"       ? &f.errorRate
                     : name == "htmlRate"      ? &f.htmlRate
                     : name == "malformedRate" ? &f.malformedRate
                     : name == "truncateRate"  ? &f.truncateRate
                     : name == "dropRate"      ? &f.dropRate
                                               : nullptr;
      if (rate == nullptr) return std::unexpected(fmt::format("unknown fault '{}'", name));
      if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 1) {
        return std::unexpected(fmt::format("{} must be a number from 0 to 1", name));
      }
      *rate = v.get<double>();
    }
  }
  return f;
}

Service::Service(Account& account, Faults faults) : account_(account), initialFaults_(faults), faults_(faults) {}

// The account is reset before the lock is taken, so the mutex is not held during that work.
// sequence_ is not reset: the next entry continues the numbering although the log is empty.
void Service::Reset() {
  account_.Reset();
  std::lock_guard lock(mutex_);
  faults_ = initialFaults_;
  log_.clear();
}

Faults Service::CurrentFaults() {
  std::lock_guard lock(mutex_);
  return faults_;
}

void Service::SetFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

// Sleeps for the latency, then picks at most one fault. The rates are tried in turn, so a later
// one applies only to what the earlier ones let through: with dropRate 0.5 and errorRate 0.5, half
// the requests drop and a quarter get the error.
Fault Service::Draw(const Faults& f) {
  // Sleeping before taking the lock lets other requests go on meanwhile. The lock is needed
  // afterwards because random_ is shared.
  if (f.latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.latencyMs));
  std::lock_guard lock(mutex_);
  // Draws from 0 up to but not including 1, which is why the strict comparison below fires for a
  // rate of 1 each time.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // A rate of 1 always fires and 0 never does.
  auto fires = [&](double rate) { return rate > 0 && unit(random_) < rate; };
  if (fires(f.dropRate)) return Fault::Drop;
  if (fires(f.errorRate)) return Fault::Error;
  if (fires(f.htmlRate)) return Fault::Html;
  if (fires(f.malformedRate)) return Fault::Malformed;
  if (fires(f.truncateRate)) return Fault::Truncated;
  return Fault::None;
}

void Service::Record(json entry) {
  std::lock_guard lock(mutex_);
  // Numbered under the lock, so the order of the log matches seq. One entry is added per call, so
  // removing one is enough to get back to the limit, and the oldest goes first.
  entry["seq"] = ++sequence_;
  log_.push_back(std::move(entry));
  if (log_.size() > kLogLimit) log_.pop_front();
}

json Service::Requests() {
  std::lock_guard lock(mutex_);
  json out = json::array();
  for (const auto& e : log_) out.push_back(e);
  return out;
}

void Service::ClearRequests() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// Writes compact JSON. The replace handler substitutes bytes that are not valid UTF-8, where the
// default would throw and lose the answer.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

json LogEntry(const httplib::Request& req, std::string_view protocol) {
  json query = json::object();
  // A query parameter given more than once keeps only the last value visited.
  for (const auto& [k, v] : req.params) query[k] = v;
  json headers = json::object();
  for (const char* name : {"Content-Type", "Content-Length", "Accept", "Accept-Encoding", "User-Agent", "Cookie"}) {
    if (req.has_header(name)) headers[name] = req.get_header_value(name);
  }
  // The client's port tells the connections apart: requests over one connection share it.
  return {{"protocol", protocol},
          {"method", req.method},
          {"path", req.path},
          {"query", query},
          {"headers", headers},
          {"body", req.body},
          {"clientPort", req.remote_port}};
}

// Turns an exception into an ordinary 500 result, so the transport can still write its log entry
// and format the error in its own way.
Result Run(Service& service, const Call& call) {
  try {
    return service.account().Handle(call);
  } catch (const std::exception& e) {
    return std::unexpected(ApiError{500, "Nimbrel_Exception_Internal", fmt::format("Internal error: {}", e.what())});
  }
}

void SetBody(httplib::Response& res, std::string body, const std::string& type) {
  res.body = std::move(body);
  res.set_header("Content-Type", type);
}

// Announces 64 bytes, but the provider returns false at once, which makes the library abort the
// transfer. The client sees a 200 whose body does not arrive.
void Drop(httplib::Response& res) {
  res.status = 200;
  res.set_header("Connection", "close");
  res.set_content_provider(64, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
}

const char* kHtmlErrorPage() {
  return "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>\n"
         "<body><h1>Internal Server Error</h1><p>The server encountered an internal error.</p></body></html>\n";
}

// Routes are tried in the order they are registered, so the catch-all patterns must come last or
// they would take requests meant for the API.
void Mount(httplib::Server& server, Service& service, Compression compression) {
  server.set_exception_handler([compression](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    Answer(res, 500, {{"error", "Internal error"}, {"code", "Nimbrel_Exception_Internal"}});
    Send(req, res, compression);
  });
  MountControl(server, service, compression);
  // The optional ".1" is a non-capturing group, so the rest of the path is group 1 for both
  // versions, as ParseRestCall expects.
  const std::string rest = R"(/rest/v3(?:\.1)?/(.*))";
  auto restHandler = Sending(compression, [&](const httplib::Request& req, httplib::Response& res) {
    ServeRest(service, req, res);
    ReturnMemoryAfter(res);
  });
  server.Get(rest, restHandler);
  server.Post(rest, restHandler);
  server.Put(rest, restHandler);
  server.Delete(rest, restHandler);
  server.Post(R"(/xmlrpc/v3(?:\.1)?/(.*))",
              Sending(compression, [&](const httplib::Request& req, httplib::Response& res) {
                ServeXmlRpc(service, req, res);
                ReturnMemoryAfter(res);
              }));
  auto unknown = Sending(compression, [&](const httplib::Request& req, httplib::Response& res) {
    json entry = LogEntry(req, "unknown");
    entry["status"] = 404;
    // Unmatched requests are logged too, so a client calling a wrong address can be found in the
    // request log.
    service.Record(std::move(entry));
    Answer(res, 404,
           {{"error", fmt::format("No API at {} {}", req.method, req.path)}, {"code", "Nimbrel_Exception_NotFound"}});
  });
  server.Get(".*", unknown);
  server.Post(".*", unknown);
  server.Put(".*", unknown);
  server.Delete(".*", unknown);
}

// The names written to the log under "fault". ServeRest leaves that member out when no fault was
// drawn, so "none" does not appear in its entries.
const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::Error:
      return "error";
    case Fault::Html:
      return "html";
    case Fault::Malformed:
      return "malformed";
    case Fault::Truncated:
      return "truncate";
    case Fault::Drop:
      return "drop";
    case Fault::None:
      break;
  }
  return "none";
}

}  // namespace emulator
