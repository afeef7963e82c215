// The .nimbrel reader: any text, read as the API configuration file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "api/config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  api::config::File file;
  if (file.Load(in)) {
    file.Get("nimbrel", "username");
    file.Get("nimbrel", "api_key");
    file.Get("nimbrel", "endpoint_url");
  }
  return 0;
}
