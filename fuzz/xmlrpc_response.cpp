// The XML-RPC answer decoder: the text as the body of an answer, decoded into
// one record and into a listing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/datatypes/records.h"
#include "api/session/http.h"
#include "api/session/result_ref.h"
#include "api/session/xmlrpc_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace dt = api::datatypes;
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
  (void)api::session::DecodeAnswer(response, ResultRef::Of(guests));
  response.Body = text;
  bool flag = false;
  (void)api::session::DecodeAnswer(response, ResultRef::Of(flag));
  return 0;
}
