/*
 * Builds the API's error values and supplies the clock, random identifiers, hashing and decoding
 * that the emulator's services share. The functions keep no state between calls. Random text
 * starts from OpenSSL's generator, and a global identifier is cut from that same hexadecimal text.
 * Failures are reported in two ways: undecodable input gives an empty optional, while a failing
 * random source ends the process.
 */
#include "common.h"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <ctime>

namespace emulator {

ApiError NotFound(std::string message) { return {404, "Nimbrel_Exception_NotFound", std::move(message)}; }
ApiError BadRequest(std::string message) { return {400, "Nimbrel_Exception_Public", std::move(message)}; }
ApiError MissingProperty(std::string message) {
  return {400, "Nimbrel_Exception_MissingCreationProperty", std::move(message)};
}
ApiError Unauthorized(std::string message) { return {401, "Nimbrel_Exception_InvalidCredentials", std::move(message)}; }
// Carries the same exception code as BadRequest; only the HTTP status tells the two apart.
ApiError Refused(std::string message) { return {500, "Nimbrel_Exception_Public", std::move(message)}; }

std::string NowText() {
  // The clock is moved back six hours and then formatted as if it were UTC, which gives the zone's
  // local time: 18:00 UTC becomes 12:00:00-06:00. The offset is fixed all year and must agree with
  // the suffix in the format.
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - 6 * 3600;
  std::tm parts{};
  gmtime_r(&now, &parts);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S-06:00", &parts);
  return text.data();
}

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string RandomHex(std::size_t count) {
  // Rounded up for odd counts: 5 digits need 3 bytes, which give 6 digits, and the resize below
  // drops the last.
  std::string bytes((count + 1) / 2, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 1) {
    std::abort();  // no entropy: nothing sensible can be served
  }
  std::string out;
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  out.resize(count);
  return out;
}

std::string RandomGuid() {
  const std::string h = RandomHex(32);
  return fmt::format("{}-{}-{}-{}-{}", h.substr(0, 8), h.substr(8, 4), h.substr(12, 4), h.substr(16, 4), h.substr(20));
}

bool SecretEquals(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must be equal
  // before it runs.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Sha256Hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

// Collects six bits per character and emits a byte whenever eight are there. "TQ==" loses its
// padding, T (19) and Q (16) give 12 bits, the upper eight are 77, "M", and the four left over are
// dropped.
std::optional<std::string> DecodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  unsigned int buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value(c);
    // One character outside the alphabet, including a space, a line break or an inner "=", rejects
    // the whole text.
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned int>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace emulator
