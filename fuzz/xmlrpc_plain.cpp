// The plain XML-RPC reader against the document decoding: whatever value the
// reader takes must parse, and decode into the same server, the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>

#include "api/datatypes/records.h"
#include "api/datatypes/xmlrpc/decode.h"
#include "api/datatypes/xmlrpc/plain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace dt = api::datatypes;
  const std::string text(reinterpret_cast<const char*>(data), size);
  dt::Virtual_Guest plain;
  dt::xmlrpc::plain::Reader reader{text.data(), text.data() + text.size()};
  if (!dt::xmlrpc::plain::Value(reader, plain)) return 0;
  std::string value(text.data(), reader.at);
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(value.data(), value.size(), pugi::parse_default, pugi::encoding_utf8)) std::abort();
  dt::Virtual_Guest whole;
  dt::MemoryBudget budget(size);
  if (!dt::xmlrpc::DecodeValue(doc.child("value"), whole, budget)) std::abort();
  if (!(whole == plain)) std::abort();
  return 0;
}
