#include "plugin/resources/asset.h"

#include <zlib.h>

#include <algorithm>

#include "sdk/format/format.h"

namespace plugin::resources {
namespace {

constexpr std::string_view kTranslationDir = "plugin/i18n/resources";

// The gzip trailer ends with the uncompressed size (modulo 2^32). Inflating
// into a buffer of that size in one call needs neither zlib's sliding window
// nor regrowth of the output; the size is only a hint, so a wrong one costs
// a bigger buffer, never a wrong result.
std::size_t sizeHint(std::span<const unsigned char> data) {
  constexpr std::size_t kMinimumGzip = 18;       // header and trailer
  constexpr std::size_t kLargestHint = 1 << 24;  // assets are small; a corrupt trailer must not allocate gigabytes
  if (data.size() < kMinimumGzip) return 0;
  const auto* trailer = data.data() + data.size() - 4;
  const std::size_t size = std::size_t{trailer[0]} | std::size_t{trailer[1]} << 8 | std::size_t{trailer[2]} << 16 |
                           std::size_t{trailer[3]} << 24;
  return std::min(size, kLargestHint);
}

sdk::errors::Result<std::string> gunzip(std::span<const unsigned char> data) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return sdk::errors::Fail("cannot start decompression");
  stream.next_in = const_cast<unsigned char*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  // One byte beyond the hint, so a right hint ends the stream with room to spare.
  std::string out(sizeHint(data) + 1, '\0');
  std::size_t produced = 0;
  int result = Z_OK;
  while (true) {
    stream.next_out = reinterpret_cast<unsigned char*>(out.data() + produced);
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    result = inflate(&stream, Z_FINISH);
    produced = out.size() - stream.avail_out;
    // Out of room (Z_OK or Z_BUF_ERROR with a full buffer): grow and go on.
    if ((result != Z_OK && result != Z_BUF_ERROR) || stream.avail_out != 0) break;
    out.resize(out.size() * 2);
  }
  const char* message = stream.msg;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    if (result == Z_BUF_ERROR) return sdk::errors::Fail("unexpected EOF");
    return sdk::errors::Fail(message != nullptr ? message : "invalid gzip data");
  }
  out.resize(produced);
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
  if (!bytes) {
    return sdk::errors::Fail(
        sdk::errors::Error::Wrap(sdk::format::Sprintf("Read %q: %v", name, bytes.error().Text()), bytes.error()));
  }
  return bytes;
}

sdk::errors::Result<std::string> Asset(std::string_view name) { return AssetFrom(AssetTable(), name); }

}  // namespace plugin::resources
