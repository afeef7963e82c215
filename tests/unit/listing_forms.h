// Listings written by Python's own json and xmlrpc modules (listing_forms.py), so that the
// decoders are tried on forms no code of ours wrote.
#pragma once

#include <cstdio>
#include <string>

#include "paths.h"

namespace api::testing {

// A listing of `count` servers in `form`, as listing_forms.py names them; empty when Python fails.
inline std::string PythonListing(const std::string& form, int count) {
  const std::string command = std::string("python3 ") + paths::kSourceDir + "/tests/unit/listing_forms.py " + form +
                              " " + std::to_string(count);
  std::string text;
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) != 0;) text.append(buffer, n);
  if (::pclose(out) != 0) text.clear();
  return text;
}

}  // namespace api::testing
