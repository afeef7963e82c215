// Files compiled into the executable as gzip data: the translation files.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "sdk/errors/errors.h"

namespace plugin::resources {

// One compiled-in file: its path ("plugin/i18n/resources/en_US.all.json") and gzip bytes.
struct AssetEntry {
  std::string_view path;
  std::span<const unsigned char> gzip;
};

// The table generated at build time from the files in the source tree.
std::span<const AssetEntry> AssetTable();

// The path of a locale's translation file.
std::string TranslationAssetPath(std::string_view locale);

// The decompressed bytes of a compiled-in file; backslashes in the name count as "/".
// Errors: "Asset %s not found", "Read %q: %v".
sdk::errors::Result<std::string> Asset(std::string_view name);

// Asset on a given table (tests use their own).
sdk::errors::Result<std::string> AssetFrom(std::span<const AssetEntry> table, std::string_view name);

}  // namespace plugin::resources
