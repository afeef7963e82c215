#include "compression.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>

namespace emulator {
namespace {

// The codings the emulator answers in.
enum class Encoding { Identity, Gzip, Brotli };

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameLetters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The weight of one element of Accept-Encoding ("gzip;q=0.5"): 1 without a q parameter,
// 0 when the weight cannot be read.
double Weight(std::string_view parameters) {
  while (!parameters.empty()) {
    const auto semicolon = parameters.find(';');
    const std::string_view parameter = Trim(parameters.substr(0, semicolon));
    parameters = semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
    if (parameter.size() < 2 || !SameLetters(parameter.substr(0, 2), "q=")) continue;
    const std::string_view text = Trim(parameter.substr(2));
    double weight = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), weight);
    if (error != std::errc() || end != text.data() + text.size() || weight < 0 || weight > 1) return 0;
    return weight;
  }
  return 1;
}

std::optional<std::string> Gzip(std::string_view body) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  std::string out(deflateBound(&stream, body.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  // zlib counts what it is given in 32 bits: a larger body is handed over a step at a time.
  constexpr std::size_t kStep = std::size_t{1} << 30;
  int status = Z_OK;
  while (status == Z_OK) {
    stream.avail_in = static_cast<uInt>(std::min(kStep, body.size() - stream.total_in));
    stream.avail_out = static_cast<uInt>(std::min(kStep, out.size() - stream.total_out));
    const bool last = stream.total_in + stream.avail_in == body.size();
    status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
  }
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<std::string> Brotli(std::string_view body) {
  std::size_t size = BrotliEncoderMaxCompressedSize(body.size());
  if (size == 0) return std::nullopt;
  std::string out(size, '\0');
  // Quality 1 of 11: the library's default, 11, takes seconds for a large listing.
  if (!BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                             reinterpret_cast<const std::uint8_t*>(body.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// The coding to answer in, from a request's Accept-Encoding: brotli or gzip, whichever the
// client weighs higher (brotli on a tie: at the settings used it is both faster and smaller),
// identity when it accepts neither. A coding with q=0 is refused, and "*" stands for those the
// client does not name.
Encoding ChooseEncoding(std::string_view acceptEncoding) {
  std::optional<double> gzip, brotli;
  double others = 0;
  while (!acceptEncoding.empty()) {
    const auto comma = acceptEncoding.find(',');
    const std::string_view element = acceptEncoding.substr(0, comma);
    acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    const auto semicolon = element.find(';');
    const std::string_view coding = Trim(element.substr(0, semicolon));
    const double weight = semicolon == std::string_view::npos ? 1 : Weight(element.substr(semicolon + 1));
    if (SameLetters(coding, "gzip") || SameLetters(coding, "x-gzip")) gzip = weight;
    if (SameLetters(coding, "br")) brotli = weight;
    if (coding == "*") others = weight;
  }
  const double gzipWeight = gzip.value_or(others);
  const double brotliWeight = brotli.value_or(others);
  if (brotliWeight > 0 && brotliWeight >= gzipWeight) return Encoding::Brotli;
  if (gzipWeight > 0) return Encoding::Gzip;
  return Encoding::Identity;
}

// The body in the coding, at a fast setting: a listing of 10,000 servers takes a few
// hundredths of a second.
std::optional<std::string> Encode(Encoding encoding, std::string_view body) {
  return encoding == Encoding::Gzip ? Gzip(body) : Brotli(body);
}

const char* EncodingName(Encoding encoding) { return encoding == Encoding::Gzip ? "gzip" : "br"; }

}  // namespace

void Send(const httplib::Request& req, httplib::Response& res, Compression compression) {
  // No body, or one that a content provider writes (a connection dropped on purpose).
  if (res.body.empty()) return;
  if (compression == Compression::Offered) {
    res.set_header("Vary", "Accept-Encoding");
    const Encoding encoding = ChooseEncoding(req.get_header_value("Accept-Encoding"));
    if (encoding != Encoding::Identity) {
      if (auto compressed = Encode(encoding, res.body)) {
        res.body = std::move(*compressed);
        res.set_header("Content-Encoding", EncodingName(encoding));
      }
    }
  }
  // A body given by a provider with its length is sent as it is, never compressed again.
  const std::string type = res.get_header_value("Content-Type");
  res.headers.erase("Content-Type");
  auto body = std::make_shared<const std::string>(std::move(res.body));
  res.body.clear();
  res.set_content_provider(body->size(), type, [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    return sink.write(body->data() + offset, length);
  });
}

}  // namespace emulator
