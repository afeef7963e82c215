#include "plugin/resources/asset.h"

#include <zlib.h>

#include <algorithm>

#include "sdk/format/format.h"

namespace plugin::resources {
namespace {

constexpr std::string_view kTranslationDir = "plugin/i18n/resources";

sdk::errors::Result<std::string> gunzip(std::span<const unsigned char> data) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return sdk::errors::Fail("cannot start decompression");
  stream.next_in = const_cast<unsigned char*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  unsigned char buffer[16384];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream.avail_out);
    if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) result = Z_BUF_ERROR;
  }
  const char* message = stream.msg;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    if (result == Z_BUF_ERROR) return sdk::errors::Fail("unexpected EOF");
    return sdk::errors::Fail(message != nullptr ? message : "invalid gzip data");
  }
  return out;
}

}  // namespace

std::string TranslationAssetPath(std::string_view locale) {
  return std::string(kTranslationDir) + "/" + std::string(locale) + ".all.json";
}

sdk::errors::Result<std::string> AssetFrom(std::span<const AssetEntry> table, std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  auto entry = std::find_if(table.begin(), table.end(), [&](const AssetEntry& e) { return e.path == path; });
  if (entry == table.end()) return sdk::errors::Fail(sdk::format::Sprintf("Asset %s not found", name));
  auto bytes = gunzip(entry->gzip);
  if (!bytes) return sdk::errors::Fail(sdk::format::Sprintf("Read %q: %v", name, bytes.error().Text()));
  return bytes;
}

sdk::errors::Result<std::string> Asset(std::string_view name) { return AssetFrom(AssetTable(), name); }

}  // namespace plugin::resources
