// The API record decoder: the text as one record and as a listing.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "api/datatypes/json/decode.h"
#include "api/datatypes/records.h"

// Results are discarded because a refused text is an ordinary outcome here; what counts is that no
// decoding crashes. Each Unmarshal copies the text into a padded buffer of its own, so the four
// runs share no state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace dt = api::datatypes;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  dt::Virtual_Guest guest;
  (void)dt::json::Unmarshal(text, guest);
  dt::Container_Product_Order order;
  (void)dt::json::Unmarshal(text, order);
  std::vector<dt::Virtual_Guest> guests;
  (void)dt::json::Unmarshal(text, guests);
  std::vector<dt::Dns_Domain_ResourceRecord> records;
  (void)dt::json::Unmarshal(text, records);
  return 0;
}
