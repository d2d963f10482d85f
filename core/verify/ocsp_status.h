// The OCSP status record that the OCSP client attaches to a chain node's
// working data when it asks a responder about that node's certificate.
//
// Only the four fields the chain verification reads are defined so far; the
// OCSP client extends the record with what it needs to match the response
// to its request (certificate identifier, nonce and the like).
#pragma once

#include <cstdint>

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
};
