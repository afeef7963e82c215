// The type-safe formatter: the input as the format, with arguments of every kind.
#include "sdk/format/format.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view format(reinterpret_cast<const char*>(data), size);
  (void)sdk::format::Sprintf(format);
  (void)sdk::format::Sprintf(format, 42, -7, "text", 3.5, true);
  (void)sdk::format::Sprintf(format, std::numeric_limits<double>::max(), std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::uint64_t>::max(), std::string("日本\xff"), 1e-320, -0.0);
  return 0;
}
