// Choosing the CRL of a cache entry for a subject, judging its freshness,
// and reading a revoked entry's details.
#pragma once

#include <cstdint>

#include "krynt_crlcache.h"
#include "krynt_verify.h"

class CX509;
struct CRLEntryView;

namespace krynt::crlcache {

// For an end entity the first CRL whose type is exactly plain or exactly
// user-only; for a CA the first exactly CA-only CRL, else the first exactly
// plain one. Delta, indirect and some-reasons CRLs are never chosen. Null
// when none can be. Traces the type chosen after `indent`.
const CRL_NODE *ChooseCRL(const CACHE_CRL *entry, bool isCA, const char *indent);

// The newest fresh delta CRL of `entry` that applies to its complete CRL
// `complete` (crl_scope.h's DeltaAppliesTo; a delta of another point's
// scope never), or null. `*out_applies`: some delta of the entry applies,
// fresh or not (the complete CRL alone then does not say the whole status).
// Every CRL of an entry was verified under the entry's issuer when admitted.
const CRL_NODE *ChooseDelta(const CACHE_CRL *entry, const CX509 &complete,
                            const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at, bool *out_applies);

// How a routine traces the freshness test.
enum class FreshnessTrace { kValidCRLCheck, kOther };

// True when the validation time `at` (0: now) is not after the CRL's next
// update, or not after it plus the options' grace period. Compared in 64-bit
// seconds; a CRL without nextUpdate is never fresh.
bool IsFresh(const CX509 &crl, const KRYNT_ENHANCED_VERIFY_OPTIONS *options, FreshnessTrace style, int64_t at = 0);

struct RevocationEntryDetails {
  int32_t revocationTime = 0;   // 32-bit seconds (0x7FFFFFFF past 2038-01-19)
  bool hasReason = false;
  uint32_t reason = 0;          // CRL reason code
  bool hasInvalidityDate = false;
  int32_t invalidityTime = 0;
  int64_t invalidityTime64 = 0;
};

// The revocation date, reason code (exactly 0A 01 r) and invalidity date of
// an entry, read from the entry's own bytes only, so that readers of one CRL
// in several threads share no state.
RevocationEntryDetails ReadEntryDetails(const CRLEntryView &view);

}  // namespace krynt::crlcache
