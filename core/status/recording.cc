/*
 * Keeps the first failure in the outcome and counts every failure that has a node on that node.
 */
#include "core/status/recording.h"

namespace krynt::verify {

void RecordInvalidity(Outcome *outcome, KRYN_CertChain *node, uint32_t reason, const RecordOptions &options) {
  if (outcome->result == 0) outcome->result = options.code;
  // Tested apart from the result: a failure with a null node sets the code, yet the next one with
  // a node still fills these fields.
  if (outcome->invalidCert == nullptr) {
    outcome->invalidCert = node;
    outcome->invalidityReason = reason;
    if (const RevocationDetails *d = options.outcome_details) {
      outcome->crlReason = d->crlReason;
      outcome->revocationTime = d->revocationTime;
      outcome->invalidityTime = d->invalidityTime;
    }
  }
  if (node == nullptr) return;
  // Grows even when no free record is left.
  ++node->numErrors;
  for (KRYN_ERROR *e = node->errors; e != nullptr; e = e->next) {
    if (e->reason != 0) continue;
    e->reason = reason;
    if (const RevocationDetails *d = options.record_details) {
      e->crlReason = d->crlReason;
      e->revocationTime = d->revocationTime;
      e->invalidityTime = d->invalidityTime;
    }
    break;
  }
}

}  // namespace krynt::verify
