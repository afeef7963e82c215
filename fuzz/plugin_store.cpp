// The plug-in store's JSON paths: the first line of the input is a path, the
// rest the stored document, read as the store reads its file.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "sdk/configuration/json_fields.h"
#include "sdk/jsonpath/jsonpath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view path = input.substr(0, newline);
  const std::string_view text = input.substr(newline + 1);
  if (sdk::configuration::NestedTooDeep(text)) return 0;
  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return 0;
  (void)sdk::jsonpath::Get(document, path);
  if (sdk::jsonpath::Set(document, path, nlohmann::json("value"))) {
    (void)document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return 0;
}
