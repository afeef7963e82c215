// Decoding a listing of 10,000 virtual servers (about 10 MB of JSON, the
// members a listing and a detail view ask for, plus members the API sends that
// the records do not keep) into records, over REST (JSON) and XML-RPC.
//
// BM_WalkRestListing is the floor of any decoder that checks every member: the
// same windows read by the same parser, every value visited once and its token
// looked at, nothing converted or kept.
//
// Before the timed runs it prints the peak memory of one REST decode, as a
// multiple of the body size (the body itself included).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fstream>
#include <iostream>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "api/datatypes/json/decode.h"
#include "api/datatypes/json/listing.h"
#include "api/datatypes/memory_budget.h"
#include "api/datatypes/records.h"
#include "api/datatypes/xmlrpc/decode.h"
#include "api/datatypes/xmlrpc/encode.h"

namespace dt = api::datatypes;

namespace {

// Below 65,536 records the four hex digits taken from i & 0xffff differ for each server, and below
// 100,000 the two network component id ranges (9000000 + i and 9100000 + i) do not meet.
constexpr int kGuests = 10000;

// Each value is computed from i alone, so every run measures the same bytes. The arguments are
// matched to the placeholders by position, so a member added to the text needs its argument at the
// same place in the list. For i = 300 the creation day is 300 % 28 + 1 = 21, maxCpu is 1 + 300 %
// 16 = 13 and the backend address is 10.44.1.101. Doubled braces come out as single ones.
std::string guestJson(int i) {
  return fmt::format(
      R"({{"accountId":1234567,"createDate":"2025-11-{:02}T10:{:02}:33-06:00","dedicatedAccountHostOnlyFlag":false,)"
      R"("domain":"lab.example.com","fullyQualifiedDomainName":"host{}.lab.example.com",)"
      R"("globalIdentifier":"6f1c{:04x}-2b7e-4c1a-9d3e-0a5b7c9d{:04x}","hostname":"host{}","id":{},)"
      R"("lastPowerStateId":null,"maxCpu":{},"maxCpuUnits":"CORE","maxMemory":{},)"
      R"("modifyDate":"2026-01-02T03:04:05-06:00","notes":"web tier \"blue\" node {}",)"
      R"("provisionDate":"2025-11-{:02}T10:40:00-06:00","startCpus":{},"statusId":1001,)"
      R"("hourlyBillingFlag":true,"localDiskFlag":true,)"
      R"("privateNetworkOnlyFlag":false,"primaryBackendIpAddress":"10.{}.{}.{}","primaryIpAddress":"169.{}.{}.{}",)"
      R"("datacenter":{{"id":{},"name":"dc{:02}","statusId":2}},)"
      R"("powerState":{{"name":"Running"}},"status":{{"name":"Active"}},)"
      R"("activeTransaction":null,)"
      R"("operatingSystemReferenceCode":"UBUNTU_22_64",)"
      R"("networkComponents":[{{"id":{},"maxSpeed":1000,"port":0,"primaryIpAddress":"10.{}.{}.{}"}},)"
      R"({{"id":{},"maxSpeed":1000,"port":1,"primaryIpAddress":"169.{}.{}.{}"}}],)"
      R"("billingItem":{{"id":{},"recurringFee":"{}.25","nextInvoiceTotalRecurringAmount":{}.5,)"
      R"("orderItem":{{"order":{{"userRecord":{{"username":"ops-team"}}}}}}}},)"
      R"("tagReferences":[{{"id":{},"tag":{{"id":11,"name":"web"}}}},{{"id":{},"tag":{{"id":12,"name":"prod"}}}}]}})",
      i % 28 + 1, i % 60, i, i & 0xffff, i & 0xffff, i, 50000000 + i, 1 + i % 16, 1024 * (1 + i % 64), i, i % 28 + 1,
      1 + i % 16, i % 256, (i / 256) % 256, i % 200 + 1, i % 256, (i / 256) % 256, i % 200 + 1, 100000 + i % 20, i % 20,
      9000000 + i, i % 256, (i / 256) % 256, i % 200 + 1, 9100000 + i, i % 256, (i / 256) % 256, i % 200 + 1,
      600000000 + i, 10 + i % 90, 20 + i % 90, 900000000 + i, 910000000 + i);
}

std::string listingJson() {
  std::string body;
  // An estimate above the size of one record, so that appending does not keep reallocating and
  // copying the body.
  body.reserve(static_cast<std::size_t>(kGuests) * 1400);
  body += '[';
  for (int i = 0; i < kGuests; ++i) {
    if (i != 0) body += ',';
    body += guestJson(i);
  }
  body += ']';
  // Gives back what the estimate reserved too much, which would otherwise blur the memory figures.
  // It comes before the padding because shrinking afterwards could take spare room away again, and
  // simdjson may read a little past the end of its input.
  body.shrink_to_fit();
  dt::json::PadForDecoding(body);
  return body;
}

// The caller owns the parser, so its buffers can be reused from one decode to the next. A failed
// decode ends the process, since a timing of partial work would mean nothing.
std::vector<dt::Virtual_Guest> decodeJson(simdjson::ondemand::parser& parser, std::string& body) {
  std::vector<dt::Virtual_Guest> guests;
  if (auto status = dt::json::Decode(parser, body, guests); !status) {
    std::cerr << status.error().Text() << "\n";
    std::exit(1);
  }
  return guests;
}

// Visits every value under v; returns a sum of what it saw, so that nothing is optimised away.
std::size_t walk(simdjson::ondemand::value v) {
  namespace od = simdjson::ondemand;
  std::size_t seen = 0;
  od::json_type type;
  // Asking for the type only looks at the value's first character; the value is still unread for
  // the branch below.
  if (v.type().get(type) != simdjson::SUCCESS) std::exit(1);
  switch (type) {
    case od::json_type::object: {
      od::object object;
      if (v.get_object().get(object) != simdjson::SUCCESS) std::exit(1);
      for (auto fieldResult : object) {
        if (fieldResult.error() != simdjson::SUCCESS) std::exit(1);
        od::field& field = fieldResult.value_unsafe();
        // The raw key starts after its opening quote and is not unescaped. An empty key is fine
        // too: its first byte is then the closing quote.
        seen += static_cast<unsigned char>(field.key().raw()[0]);
        // On-demand parsing moves forward only, so the nested value is walked to its end before
        // the loop asks for the next field.
        seen += walk(field.value());
      }
      break;
    }
    case od::json_type::array: {
      od::array array;
      if (v.get_array().get(array) != simdjson::SUCCESS) std::exit(1);
      for (auto element : array) {
        od::value item;
        if (std::move(element).get(item) != simdjson::SUCCESS) std::exit(1);
        seen += walk(item);
      }
      break;
    }
    case od::json_type::boolean:
    case od::json_type::null:
    case od::json_type::number:
    case od::json_type::string:
      // The token is the text as it stands in the body: strings are not unescaped and numbers are
      // not converted.
      seen += v.raw_json_token().size();
      break;
  }
  return seen;
}

void BM_WalkRestListing(benchmark::State& state) {
  namespace detail = dt::json::detail;
  std::string body = listingJson();
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    std::size_t seen = 0;
    // After the first pass pos is one past the last cut, so body[pos - 1] is the byte the cut fell
    // on: a closing bracket there means the listing is finished, anything else that more elements
    // follow.
    for (std::size_t pos = detail::ListingStart(body); pos < body.size() && body[pos - 1] != ']';) {
      detail::CutWalk cutWalk{.at = pos};
      const std::size_t cut = detail::ListingCut(body, cutWalk, pos + detail::kListingWindow);
      {
        // The inner block ends the window and its document before the next cut is sought. A
        // simdjson parser serves one document at a time, so the next window may only be opened
        // once this one is done with.
        detail::Window window(body, pos, cut);
        simdjson::ondemand::document doc;
        if (window.Open(parser, doc) != simdjson::SUCCESS) std::exit(1);
        simdjson::ondemand::array elements;
        if (doc.get_array().get(elements) != simdjson::SUCCESS) std::exit(1);
        for (auto element : elements) {
          simdjson::ondemand::value item;
          if (std::move(element).get(item) != simdjson::SUCCESS) std::exit(1);
          seen += walk(item);
        }
      }
      pos = cut + 1;
    }
    benchmark::DoNotOptimize(seen);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_WalkRestListing)->Unit(benchmark::kMillisecond);

// As vs-list takes a listing: in pieces as they arrive, one record reused for every element.
void BM_StreamRestListing(benchmark::State& state) {
  std::string body = listingJson();
  // A body of 10 MB makes about 20 pieces; substr shortens the last one.
  constexpr std::size_t kPiece = std::size_t{512} << 10;
  simdjson::ondemand::parser parser;
  std::size_t taken = 0;
  // Counts the records and returns an empty status, which means success and lets the decoder go
  // on.
  const dt::Each<dt::Virtual_Guest> each{[&](dt::Virtual_Guest&) -> sdk::errors::Status {
    ++taken;
    return {};
  }};
  for (auto _ : state) {
    // Budget and decoder are new for each iteration, so no state of one listing reaches the next;
    // only the parser is kept.
    dt::MemoryBudget budget(body.size());
    dt::json::ListingDecoder listing(parser, each, budget, body.size());
    sdk::errors::Status status;
    // Stops at the first piece that fails. Finish is then skipped, so the status reported is that
    // first error.
    for (std::size_t at = 0; status && at < body.size(); at += kPiece) {
      status = listing.Feed(std::string_view(body).substr(at, kPiece));
    }
    if (status) status = listing.Finish();
    if (!status) {
      std::cerr << status.error().Text() << "\n";
      std::exit(1);
    }
  }
  benchmark::DoNotOptimize(taken);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_StreamRestListing)->Unit(benchmark::kMillisecond);

// Made by decoding the REST listing and encoding the records again, so both decoders produce the
// same servers. The two bodies differ in size, so compare the times rather than the bytes per
// second.
std::string listingXmlRpc() {
  simdjson::ondemand::parser parser;
  std::string json = listingJson();
  auto guests = decodeJson(parser, json);
  std::string body = "<?xml version=\"1.0\"?><methodResponse><params><param>";
  dt::xmlrpc::Encode(body, guests);
  body += "</param></params></methodResponse>";
  return body;
}

// The field must include its colon, as in "VmRSS:". stol skips the blanks before the number and
// stops at the unit after it. Returns 0 when the file cannot be read or has no such line.
long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

// The order of the readings matters: each figure printed is the difference between two of them, so
// a step moved across a reading is charged to the wrong part.
void reportPeakMemory() {
  long before = statusKiB("VmRSS:");
  std::string body = listingJson();
  long withBody = statusKiB("VmRSS:");
  // Writing 5 makes Linux reset VmHWM to the present resident size. The temporary stream closes at
  // the end of the statement, so the reset is done before decoding starts.
  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak count after building the body
  std::vector<dt::Virtual_Guest> guests;
  {
    // The parser ends with this block, before withRecords is read, so its buffers count as working
    // memory and not as records.
    simdjson::ondemand::parser parser;
    guests = decodeJson(parser, body);
  }
  long peak = statusKiB("VmHWM:");
  long withRecords = statusKiB("VmRSS:");
  // The kernel counts in units of 1024 bytes, the report in millions of bytes: 1000 KiB is 1.024
  // MB.
  auto mb = [](long kib) { return static_cast<double>(kib) * 1024 / 1e6; };
  double bodyKiB = static_cast<double>(body.size()) / 1024.0;
  std::cout << fmt::format(
      "REST listing: {} records, body {:.1f} MB, sizeof(Virtual_Guest) {} B\n"
      "  peak {:.1f} MB = {:.2f}x the body (body and records included): body {:.1f} MB, records {:.1f} MB, "
      "decoder working memory {:.1f} MB = {:.2f}x the body\n",
      guests.size(), static_cast<double>(body.size()) / 1e6, sizeof(dt::Virtual_Guest), mb(peak - before),
      static_cast<double>(peak - before) / bodyKiB, mb(withBody - before), mb(withRecords - withBody),
      mb(peak - withRecords), static_cast<double>(peak - withRecords) / bodyKiB);
}

void BM_DecodeRestListing(benchmark::State& state) {
  std::string body = listingJson();
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    // The records are built and destroyed within the iteration, so the time includes freeing them.
    auto guests = decodeJson(parser, body);
    benchmark::DoNotOptimize(guests.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_DecodeRestListing)->Unit(benchmark::kMillisecond);

void BM_DecodeXmlRpcListing(benchmark::State& state) {
  std::string body = listingXmlRpc();
  for (auto _ : state) {
    pugi::xml_document doc;
    // The document tree is built anew each time, so its cost is part of the result. load_buffer
    // parses a copy, which leaves the body intact for the next iteration.
    doc.load_buffer(body.data(), body.size());
    std::vector<dt::Virtual_Guest> guests;
    auto value = doc.child("methodResponse").child("params").child("param").child("value");
    dt::MemoryBudget budget(body.size());
    if (auto status = dt::xmlrpc::DecodeValue(value, guests, budget); !status) {
      std::cerr << status.error().Text() << "\n";
      std::exit(1);
    }
    benchmark::DoNotOptimize(guests.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_DecodeXmlRpcListing)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Runs before any benchmark has allocated, so the first reading is a low baseline and memory
  // left over from timed runs cannot distort the differences.
  reportPeakMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
