// The OCSP status record that the OCSP client attaches to a chain node's
// working data when it asks a responder about that node's certificate.
//
// The request builder fills the CertID hashes and the nonce; the response
// handling matches answers by them and writes the status fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

struct ocspStatusStruct {
  // 0 good, 32 revoked, 34 unknown (the KRYN_REASON_OCSP_ values). The client
  // stores 33 when it sends the request, so any other value means that no
  // usable answer came.
  uint32_t status = 33;
  // KRYN_E_CERT_INVALID when the certificate is revoked, else 0.
  int32_t resultCode = 0;
  // Revocation time, seconds since 1970 UTC (0x7FFFFFFF past 2038-01-19, as
  // in the error records).
  int32_t revocationTime = 0;
  // The CRL reason code of the revocation.
  uint32_t revocationReason = 0;
  // Revocation time as UTC calendar fields.
  struct tm revocationDate = {};

  // SHA-1 of the certificate's issuer Name and of the issuer's public key,
  // as sent in the request's CertID.
  static constexpr std::size_t kHashLength = 20;
  uint32_t issuerNameHashLen = 0;
  unsigned char issuerNameHash[kHashLength] = {};
  uint32_t issuerKeyHashLen = 0;
  unsigned char issuerKeyHash[kHashLength] = {};

  // The nonce of the request that asked about this certificate; a response
  // that echoes a nonce must echo this one.
  static constexpr std::size_t kMaxNonce = 32;
  uint32_t nonceLen = 0;
  unsigned char nonce[kMaxNonce] = {};
};
