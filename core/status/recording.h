// How every failed check of a verification is recorded.
#pragma once

#include <cstdint>

#include "krynt_errors.h"
#include "krynt_verify.h"

namespace krynt::verify {

// What a verification reports about itself: the first failing code and the
// first invalid certificate with its reason.
struct Outcome {
  int32_t result = 0;
  KRYN_CertChain *invalidCert = nullptr;
  uint32_t invalidityReason = 0;
  uint32_t crlReason = 0;
  int32_t revocationTime = 0;
  int32_t invalidityTime = 0;
};

// Revocation details some checks record with their reason.
struct RevocationDetails {
  uint32_t crlReason = 0;
  int32_t revocationTime = 0;
  int32_t invalidityTime = 0;
};

struct RecordOptions {
  int32_t code = KRYN_E_CERT_INVALID;
  // Fill the outcome's revocation fields when this failure becomes the first.
  const RevocationDetails *outcome_details = nullptr;
  // Fill the error record's revocation fields.
  const RevocationDetails *record_details = nullptr;
};

// Records reason `reason` on `node`:
//  1. the outcome's result becomes the code unless an earlier failure set it;
//  2. the first failure also names the invalid certificate and its reason;
//  3. the node's numErrors grows by one;
//  4. the node's first free error record (reason 0) receives the reason.
void RecordInvalidity(Outcome *outcome, KRYN_CertChain *node, uint32_t reason, const RecordOptions &options = {});

}  // namespace krynt::verify
