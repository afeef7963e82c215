/*
 * Creates a key and certificate pair in memory and, as a separate step, saves the certificate as
 * PEM text. The certificate names itself as issuer and is signed with its own key, so a client has
 * to be given the PEM file to accept it. Failures come back as messages in std::expected, and the
 * Certificate's smart pointers free the OpenSSL objects on every return.
 */
#include "tls.h"

#include <fmt/format.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace emulator {
namespace {

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject. The "hash" key identifier is computed from the
  // subject's public key, so X509_set_pubkey must have run before.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed here whether or not adding worked.
  X509_EXTENSION_free(ext);
  return ok;
}

}  // namespace

std::expected<Certificate, std::string> MakeSelfSignedCertificate() {
  Certificate out;
  out.key.reset(EVP_EC_gen("P-256"));
  out.cert.reset(X509_new());
  if (!out.key || !out.cert) return std::unexpected(std::string("cannot create a key and certificate"));
  X509* cert = out.cert.get();
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  const std::string serial = RandomHex(16);
  BIGNUM* number = nullptr;
  BN_hex2bn(&number, serial.c_str());
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
  BN_free(number);
  // Starts one hour in the past, so a client whose clock runs slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
  X509_set_pubkey(cert, out.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("nb-emulator"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Copies the subject name, so both name entries must already be in it.
  X509_set_issuer_name(cert, name);
  const bool ok = AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost") &&
                  AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
                  AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
                  AddExtension(cert, NID_ext_key_usage, "serverAuth") &&
                  AddExtension(cert, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers every field set above.
  if (!ok || X509_sign(cert, out.key.get(), EVP_sha256()) == 0) {
    return std::unexpected(std::string("cannot sign the certificate"));
  }
  return out;
}

std::expected<void, std::string> WriteCertificatePem(const Certificate& certificate, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return std::unexpected(fmt::format("cannot write {}", path));
  const bool ok = PEM_write_X509(file, certificate.cert.get()) == 1;
  // Buffered data may reach the disk only at fclose, so its result counts too; the file is closed
  // even when the PEM write failed.
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) return std::unexpected(fmt::format("cannot write {}", path));
  return {};
}

}  // namespace emulator
