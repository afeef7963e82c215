// A self-signed certificate for serving HTTPS on loopback.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "common.h"

namespace emulator {

struct Certificate {
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
};

// A P-256 key and a certificate for 127.0.0.1, ::1 and localhost, valid for 30 days.
std::expected<Certificate, std::string> MakeSelfSignedCertificate();

// Writes the certificate (public part only) as PEM, so that clients can trust it.
std::expected<void, std::string> WriteCertificatePem(const Certificate& certificate, const std::string& path);

}  // namespace emulator
