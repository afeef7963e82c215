// The windowed listing decoder against whole decoding: for small windows, a
// valid text must succeed or fail alike and give the same records. Whole
// decoding skips the members a record does not keep without checking their
// grammar, so it takes some broken texts that a window may refuse (a window
// then ends inside the broken value); a window must never take a text that
// whole decoding refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "api/datatypes/json/decode.h"
#include "api/datatypes/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace dt = api::datatypes;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t begin = dt::json::detail::ListingStart(text);
  if (begin == 0 || size > dt::json::detail::kListingWindow) return 0;
  std::vector<dt::Virtual_Guest> whole;
  const bool wholeDecodes = static_cast<bool>(dt::json::Unmarshal(text, whole));
  const bool valid = nlohmann::json::accept(text);
  static dt::json::od::parser parser;
  std::string padded(text);
  dt::json::PadForDecoding(padded);
  for (const std::size_t window : {std::size_t{1}, std::size_t{16}, std::size_t{300}}) {
    std::vector<dt::Virtual_Guest> windowed;
    dt::MemoryBudget budget(size);
    const bool windowedDecodes =
        static_cast<bool>(dt::json::detail::decodeListing(parser, padded, begin, windowed, budget, window));
    if (windowedDecodes && !wholeDecodes) std::abort();
    if (valid && windowedDecodes != wholeDecodes) std::abort();
    if (windowedDecodes && !(windowed == whole)) std::abort();
  }
  return 0;
}
