// The XML-RPC answer decoder: the text as the body of an answer, decoded into
// one record and into a listing; and the listing decoded while it arrives, in
// pieces, against the whole decoding: whatever path each element takes, the
// same servers, and a text that does not parse fails at the same place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "api/datatypes/records.h"
#include "api/datatypes/xmlrpc/listing.h"
#include "api/session/http.h"
#include "api/session/result_ref.h"
#include "api/session/xmlrpc_transport.h"

namespace {

namespace dt = api::datatypes;

// The listing fed in pieces of `piece` bytes; false when it was not taken as a listing.
bool streamed(const std::string& text, std::size_t piece,
              const sdk::errors::Result<std::vector<dt::Virtual_Guest>>& whole) {
  std::vector<dt::Virtual_Guest> taken;
  const dt::Each<dt::Virtual_Guest> each{[&](dt::Virtual_Guest& guest) {
    taken.push_back(guest);
    return sdk::errors::Status{};
  }};
  dt::MemoryBudget budget(0);
  dt::xmlrpc::ListingDecoder listing(each, budget, 0, dt::xmlrpc::Encoding::Declared);
  for (std::size_t pos = 0; pos < text.size(); pos += piece) {
    if (!listing.Feed(std::string_view(text).substr(pos, piece))) return true;
  }
  if (listing.Collected()) return false;
  pugi::xml_document doc;
  const auto parsed = listing.Finish(doc);
  if (!parsed) return true;
  if (!*parsed) {
    // A text that does not parse fails as the whole parse does, at its offset.
    if (whole || whole.error().Text() != dt::xmlrpc::NotWellFormed(*parsed).Text()) std::abort();
    return true;
  }
  const pugi::xml_node answer = doc.child("methodResponse");
  if (answer.child("fault")) return true;
  const pugi::xml_node value = answer.child("params").child("param").child("value");
  if (!value || !listing.DecodeRest(value)) return true;
  // Every element read: the servers of the whole decoding.
  if (!whole || !(*whole == taken)) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using api::session::ResultRef;
  const std::string text(reinterpret_cast<const char*>(data), size);
  api::session::HttpResponse response;
  response.StatusCode = 200;
  response.ContentType = "text/xml";
  response.Body = text;
  dt::Virtual_Guest guest;
  (void)api::session::DecodeAnswer(response, ResultRef::Of(guest));
  response.Body = text;
  std::vector<dt::Virtual_Guest> guests;
  const auto status = api::session::DecodeAnswer(response, ResultRef::Of(guests));
  response.Body = text;
  bool flag = false;
  (void)api::session::DecodeAnswer(response, ResultRef::Of(flag));
  sdk::errors::Result<std::vector<dt::Virtual_Guest>> whole = guests;
  if (!status) whole = sdk::errors::Fail(status.error());
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, size + 1}) {
    if (!streamed(text, piece, whole)) break;
  }
  return 0;
}
