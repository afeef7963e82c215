// The HTTP face of the emulator: API routes, the request log, fault switches and control endpoints.
#pragma once

#include <httplib.h>

#include <deque>
#include <mutex>
#include <random>

#include "account.h"
#include "compression.h"

namespace emulator {

// Faults applied to API requests (never to the control endpoints).
struct Faults {
  int latencyMs = 0;         // added before every answer
  double errorRate = 0;      // share of requests answered with an API error and status 500
  double htmlRate = 0;       // share answered with an HTML error page and status 500
  double malformedRate = 0;  // share whose successful answer is replaced by a broken body
  double truncateRate = 0;   // share whose answer is cut in half
  double dropRate = 0;       // share whose connection closes after the headers, before the body
  bool bareSingle = false;   // REST: a list of one element is answered as the bare element
};

json FaultsToJson(const Faults& faults);
std::expected<Faults, std::string> FaultsFromJson(const json& value);

// What the fault switches decided for one request.
enum class Fault { None, Error, Html, Malformed, Truncated, Drop };

// The name of an applied fault in the request log.
const char* FaultName(Fault fault);

class Service {
 public:
  Service(Account& account, Faults faults);

  Account& account() { return account_; }
  Faults CurrentFaults();
  void SetFaults(const Faults& faults);
  Fault Draw(const Faults& faults);

  // Records one API request in the log that tests read.
  void Record(json entry);
  json Requests();
  void ClearRequests();
  // Back to the account and faults the emulator started with, and an empty log.
  void Reset();

 private:
  static constexpr std::size_t kLogLimit = 20000;  // the oldest entries go first
  Account& account_;
  std::mutex mutex_;
  const Faults initialFaults_;
  Faults faults_;
  std::mt19937_64 random_{std::random_device{}()};
  std::deque<json> log_;
  std::int64_t sequence_ = 0;
};

// Installs every route on the server; each sends its answer compressed when the client
// accepts it, unless compression is off.
void Mount(httplib::Server& server, Service& service, Compression compression);

// The transports, each answering one request.
void ServeRest(Service& service, const httplib::Request& req, httplib::Response& res);
void ServeXmlRpc(Service& service, const httplib::Request& req, httplib::Response& res);

// Shared by the transports.
std::string Dump(const json& value);
json LogEntry(const httplib::Request& req, std::string_view protocol);
// Runs one call, turning an unexpected failure into an API error.
Result Run(Service& service, const Call& call);
void Drop(httplib::Response& res);
// Hands the answer to the response without a copy (a long listing runs to hundreds of MB).
void SetBody(httplib::Response& res, std::string body, const std::string& type);
const char* kHtmlErrorPage();

}  // namespace emulator
