/*
 * Picks which CRL of a cached entry may answer for a certificate, judges whether it is still
 * fresh, and reads the details of a revoked entry. ChooseCRL yields the complete CRL; ChooseDelta
 * then looks for a delta belonging to it and uses IsFresh to pass over stale ones.
 * ReadEntryDetails turns the raw DER of one listed entry into times and a reason. Nothing here
 * locks or allocates nodes: the pointers returned belong to the entry, so the caller must keep its
 * share of it while using them.
 */
#include "core/crlcache/crl_choice.h"

#include "core/crlcache/crl_scope.h"
#include "core/decode/crl_walk.h"
#include "core/decode/cx509.h"
#include "core/decode/der.h"
#include "core/decode/validity.h"
#include "core/frame/trace.h"
#include "core/status/trace_time.h"

namespace krynt::crlcache {

// Types are compared for equality, not by bit, so any additional bit rules a CRL out: ClassifyCRL
// gives a delta without a distribution point both the delta and the plain bit, and it matches
// nothing here. Null when no CRL fits.
const CRL_NODE *ChooseCRL(const CACHE_CRL *entry, bool isCA, const char *indent) {
  const CRL_NODE *plain = nullptr;
  for (const CRL_NODE *n = entry->crls; n != nullptr; n = n->next) {
    if (!isCA) {
      if (n->type == KRYNx509CRL_crlType) {
        KTRACE("%snode type KRYNx509CRL_crlType\n", indent);
        return n;
      }
      if (n->type == KRYNx509CRL_OnlyUserCertsType) {
        KTRACE("%snode type KRYNx509CRL_OnlyUserCertsType\n", indent);
        return n;
      }
      continue;
    }
    if (n->type == KRYNx509CRL_OnlyCACertsType) {
      KTRACE("%snode type KRYNx509CRL_OnlyCACertsType\n", indent);
      return n;
    }
    // For a CA the scan goes on past a plain CRL, because a CA-only one later in the list takes
    // precedence.
    if (n->type == KRYNx509CRL_crlType && plain == nullptr) plain = n;
  }
  if (plain != nullptr) KTRACE("%snode type KRYNx509CRL_crlType\n", indent);
  return plain;
}

// A null result with `*out_applies` true means that a delta for this CRL is held but none is
// fresh, which the caller can tell from having no delta at all.
const CRL_NODE *ChooseDelta(const CACHE_CRL *entry, const CX509 &complete,
                            const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at, bool *out_applies) {
  *out_applies = false;
  const CRL_NODE *best = nullptr;
  const unsigned char *best_number = nullptr;
  uint32_t best_len = 0;
  for (const CRL_NODE *n = entry->crls; n != nullptr; n = n->next) {
    if ((n->type & KRYNx509CRL_deltaCRLType) == 0 || (n->type & KRYNx509CRL_OtherScopeType) != 0 ||
        n->decodedCRL == nullptr)
      continue;
    const CX509 &delta = *static_cast<const CX509 *>(n->decodedCRL);
    if (!DeltaAppliesTo(delta, complete)) continue;
    if (delta.GetThisUpdateTime64() > krynt::verify::TimeOrNow(at)) continue;  // not issued yet at that time
    *out_applies = true;
    KTRACE("   a delta CRL of the chosen CRL is held\n");
    if (!IsFresh(delta, options, FreshnessTrace::kOther, at)) continue;
    const unsigned char *number = nullptr;
    uint32_t number_len = 0;
    (void)CRLNumberOf(delta, false, &number, &number_len);
    // The higher CRL number wins; on equal numbers the delta found earlier stays.
    if (best != nullptr && number != nullptr && best_number != nullptr &&
        CompareCRLNumbers(number, number_len, best_number, best_len) <= 0)
      continue;
    best = n;
    best_number = number;
    best_len = number_len;
  }
  return best;
}

// `style` alters only the trace texts, never the result. Only nextUpdate is tested, so ChooseDelta
// checks thisUpdate itself.
bool IsFresh(const CX509 &crl, const KRYNT_ENHANCED_VERIFY_OPTIONS *options, FreshnessTrace style, int64_t at) {
  const bool valid_check = style == FreshnessTrace::kValidCRLCheck;
  const char *blanks = valid_check ? " " : "   ";
  const int64_t now = krynt::verify::TimeOrNow(at);
  // The calendar texts cost more than the test itself: made for a tracer only.
  if (krynt::TraceEnabled()) {
    const krynt::verify::TraceTime now_text = krynt::verify::MakeTraceTime(now);
    const krynt::verify::TraceTime next_text = krynt::verify::MakeTraceTime(crl.GetNextUpdateTime64());
    if (!now_text.ok) {
      if (valid_check) {
        KTRACE("Error could not get Current time!!!\n");
      } else {
        KTRACE("Error could not get Current time%s\n", "!!!");
      }
    } else {
      KTRACE("%sCurrent time:%X  %s\n", blanks, now_text.hex, now_text.text);
    }
    KTRACE("%snextUpdateTime:%X  %s\n", blanks, next_text.hex, next_text.text);
  }
  const int64_t next = crl.HasNextUpdate() ? crl.GetNextUpdateTime64() : INT64_MIN;
  if (crl.HasNextUpdate() && now <= next) return true;
  KTRACE("ERROR: CRL has expired.\n");
  if (options == nullptr || options->crlGracePeriod == nullptr || !crl.HasNextUpdate()) return false;
  const int32_t grace = *options->crlGracePeriod;
  KTRACE("%sCRL Grace period is set: %d seconds.\n", blanks, grace);
  // Both limits are inclusive: with nextUpdate 1000 and a grace of 300, 1300 still passes and 1301
  // does not.
  if (now <= next + grace) {
    KTRACE("%sCRL is within the Grace period.\n", blanks);
    return true;
  }
  KTRACE("ERROR: CRL is not within the Grace period.\n");
  return false;
}

RevocationEntryDetails ReadEntryDetails(const CRLEntryView &view) {
  RevocationEntryDetails d;
  krynt::decode::DecodedTime revoked;
  (void)krynt::decode::ReadTime(view.revocationDate, view.revocationDateLength, &revoked);
  d.revocationTime = revoked.seconds;
  if (view.extensions == nullptr || view.extensionsLength == 0) return d;
  krynt::decode::ExtensionParts parts;
  // The value must be a DER ENUMERATED of exactly one content byte: 0A 01 04 gives reason 4, and
  // any other shape leaves the reason unset.
  if (krynt::decode::FindExtension(view.extensions, view.extensionsLength, CX509::kExtReasonCode, &parts) &&
      parts.extnValue.length == 3 && parts.extnValue.data[0] == 0x0A && parts.extnValue.data[1] == 0x01) {
    d.hasReason = true;
    d.reason = parts.extnValue.data[2];
  }
  if (krynt::decode::FindExtension(view.extensions, view.extensionsLength, CX509::kExtInvalidityDate, &parts)) {
    krynt::decode::DecodedTime t;
    if (krynt::decode::ReadTime(parts.extnValue.data, parts.extnValue.length, &t) && t.seconds64 != 0) {
      d.hasInvalidityDate = true;
      d.invalidityTime = t.seconds;
      d.invalidityTime64 = t.seconds64;
    }
  }
  return d;
}

}  // namespace krynt::crlcache
