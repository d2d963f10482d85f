// A cache's life and its two look-ups.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/crlcache/crl_cache.h"
#include "core/crlcache/crl_choice.h"
#include "core/crlcache/rw_guard.h"
#include "core/crlcache/serial_index.h"
#include "core/decode/crl_types.h"
#include "core/decode/cx509.h"
#include "core/fetch/revocation_limits.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "core/status/trace_time.h"
#include "krynt_errors.h"

using krynt::crlcache::RWGuard;

using krynt::crlcache::EntryKey;
using krynt::crlcache::EntryRef;

namespace {
// The certificate counts as good again as far as the delta goes, so DecideOn reports no revocation
// for it.
constexpr uint32_t kRemoveFromCRL = 8;  // the CRL reason code of a delta entry that lifts a hold
}  // namespace

// Entries go into dropped under listLock and are let go only after the guard's block has closed,
// so their release does not run inside the lock. Each lock is destroyed after the last guard on it
// has ended, because a guard must not release a lock that is gone.
VERIFY_CRL_CACHE::~VERIFY_CRL_CACHE() {
  std::vector<EntryRef> dropped;
  {
    RWGuard lock(listLock, true);
    index_.Clear(&dropped);
  }
  dropped.clear();
  if (listLock != nullptr) KIR_RWLockDestroy(&listLock);
  {
    RWGuard lock(pendingLock, true);
    while (pending != nullptr) {
      krynt::crlcache::PendingEntry *next = pending->next;
      delete pending;
      pending = next;
    }
  }
  if (pendingLock != nullptr) KIR_RWLockDestroy(&pendingLock);
}

// Both locks are attempted even when the first one fails, and a failed one is set to null. The
// destructor tests for that null, so it destroys just the locks that exist.
int32_t VERIFY_CRL_CACHE::initialize() {
  pending = nullptr;
  if (KIR_RWLockCreate(&listLock) != 0) listLock = nullptr;
  if (KIR_RWLockCreate(&pendingLock) != 0) pendingLock = nullptr;
  return listLock != nullptr && pendingLock != nullptr ? 0 : KRYN_E_NO_MEMORY;
}

// Null stands for three cases alike: a name that does not fit, a lock that could not be taken and
// no entry under the key. The lock covers the search alone; callers go on using the returned
// reference after it is released.
EntryRef VERIFY_CRL_CACHE::FindEntry(const unicode *name, const unsigned char *issuerCert, uint32_t issuerCertLen) {
  if (!krynt::crlcache::NameFits(name)) return nullptr;
  const EntryKey key(name, issuerCert, issuerCertLen);  // hashed before the lock
  RWGuard lock(listLock, false);
  return lock.held() ? index_.Find(key) : nullptr;
}

// An empty list means either no match or a lock that was not held, and the caller cannot tell
// which.
std::vector<EntryRef> VERIFY_CRL_CACHE::FindByIssuer(const unsigned char *issuerCert, uint32_t issuerCertLen) {
  const std::size_t most = krynt::fetch::CurrentRevocationLimits().maxIssuerEntries;  // read before the lock
  RWGuard lock(listLock, false);
  return lock.held() ? index_.FindByIssuer(issuerCert, issuerCertLen, most) : std::vector<EntryRef>{};
}

// Clears out_entry first and fills it only on success, so a caller never sees an entry next to an
// error code. A name that does not fit gives KRYN_E_BAD_PARAMETER; a missing entry, no chosen CRL
// and a stale CRL all give KRYN_E_CERT_INVALID, the starting value of rc.
int32_t VERIFY_CRL_CACHE::FindFresh(const unicode *name, bool isCA, const unsigned char *issuerCert,
                                    uint32_t issuerCertLen, const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at,
                                    EntryRef *out_entry) {
  out_entry->reset();
  if (!krynt::crlcache::NameFits(name)) {
    KTRACE("ERROR: checkForValidCRL: distribution point name missing or longer than %d characters\n",
           KRYN_CRL_NAME_MAX);
    return KRYN_E_BAD_PARAMETER;
  }
  KTRACE_U("--- Entering checkForValidCRL -- %s\n", name);
  int32_t rc = KRYN_E_CERT_INVALID;
  EntryRef entry = FindEntry(name, issuerCert, issuerCertLen);
  // chosen belongs to the entry, so entry has to stay alive until the freshness test is done; only
  // then is it moved to the caller.
  const CRL_NODE *chosen = entry != nullptr ? krynt::crlcache::ChooseCRL(&entry->entry(), isCA, " ") : nullptr;
  if (chosen != nullptr && krynt::crlcache::IsFresh(*static_cast<const CX509 *>(chosen->decodedCRL), options,
                                                    krynt::crlcache::FreshnessTrace::kValidCRLCheck, at)) {
    KTRACE(" CRL is still valid.\n");
    *out_entry = std::move(entry);
    rc = 0;
  }
  KTRACE("--- Exiting checkForValidCRL with ccode = %d\n", rc);
  return rc;
}

// Same answer as FindFresh for callers that need the code alone; the entry found is dropped on
// return.
int32_t VERIFY_CRL_CACHE::checkForValidCRL(const unicode *name, bool isCA, const unsigned char *issuerCert,
                                           uint32_t issuerCertLen, const KRYNT_ENHANCED_VERIFY_OPTIONS *options,
                                           int64_t at) {
  EntryRef entry;
  return FindFresh(name, isCA, issuerCert, issuerCertLen, options, at, &entry);
}

int32_t VERIFY_CRL_CACHE::checkCertificate(krynt::verify::Outcome *outcome, KRYN_CertChain *node,
                                           const unicode *name, bool isCA, const unsigned char *issuerCert,
                                           uint32_t issuerCertLen, const unsigned char *serial, uint32_t serialLen,
                                           const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at) {
  krynt::verify::Outcome own_outcome;
  // A caller without an outcome gets a local one, so the recording calls below have an object to
  // write to.
  if (outcome == nullptr) outcome = &own_outcome;
  if (!krynt::crlcache::NameFits(name)) {
    KTRACE("ERROR: checkCertificate: distribution point name missing or longer than %d characters\n",
           KRYN_CRL_NAME_MAX);
    krynt::verify::RecordInvalidity(outcome, node, KRYN_REASON_CRL_NOT_FOUND);
    return KRYN_E_BAD_PARAMETER;
  }
  // With WhenStale::kRecord an expired CRL is recorded in the outcome, and kStaleCRL cannot come
  // back from this path.
  return Decide(name, FindEntry(name, issuerCert, issuerCertLen), outcome, node, isCA, serial, serialLen, options, at,
                WhenStale::kRecord, nullptr);
}

int32_t VERIFY_CRL_CACHE::Decide(const unicode *name, const EntryRef &entry, krynt::verify::Outcome *outcome,
                                 KRYN_CertChain *node, bool isCA, const unsigned char *serial, uint32_t serialLen,
                                 const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at, WhenStale stale,
                                 const EntryRef &deltas) {
  KTRACE_U("--- Entering checkCertificate -- %s\n", name);
  const int32_t rc = DecideOn(entry, outcome, node, isCA, serial, serialLen, options, at, stale, deltas);
  KTRACE("--- Exiting checkCertificate with ccode = %d\n", rc);
  return rc;
}

// Picks a CRL from the entry, tests its freshness, looks for a delta and then searches for the
// serial, delta first. An expired CRL under kRecord sets rc but does not stop the search, so one
// certificate can be recorded both as KRYN_REASON_CRL_EXPIRED and as KRYN_REASON_REVOKED.
int32_t VERIFY_CRL_CACHE::DecideOn(const EntryRef &entry, krynt::verify::Outcome *outcome, KRYN_CertChain *node,
                                   bool isCA, const unsigned char *serial, uint32_t serialLen,
                                   const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at, WhenStale stale,
                                   const EntryRef &deltas) {
  using krynt::verify::RecordInvalidity;
  using krynt::verify::RecordOptions;
  const CRL_NODE *chosen = entry != nullptr ? krynt::crlcache::ChooseCRL(&entry->entry(), isCA, "   ") : nullptr;
  if (chosen == nullptr) {
    KTRACE("ERROR: CRL not found.\n");
    RecordInvalidity(outcome, node, KRYN_REASON_CRL_NOT_FOUND);
    return KRYN_E_CERT_INVALID;
  }
  int32_t rc = 0;
  CX509 &crl = *static_cast<CX509 *>(chosen->decodedCRL);
  if (!krynt::crlcache::IsFresh(crl, options, krynt::crlcache::FreshnessTrace::kOther, at)) {
    // Returned before anything is recorded, so the caller can fetch and decide again with an
    // outcome free of this expiry.
    if (stale == WhenStale::kRefetch) {
      KTRACE("  the CRL expired since it was found -- to be fetched again\n");
      return kStaleCRL;
    }
    RecordInvalidity(outcome, node, KRYN_REASON_CRL_EXPIRED);
    rc = KRYN_E_CERT_INVALID;
  }
  // A delta of the chosen CRL held beside it: its entries come first, and
  // removeFromCRL takes the certificate off the complete CRL. A delta that
  // applies but is no longer fresh leaves the status short of it.
  bool delta_applies = false;
  const CRL_NODE *delta = krynt::crlcache::ChooseDelta(&entry->entry(), crl, options, at, &delta_applies);
  // The separate deltas entry is searched only when the entry itself gives no usable delta. If the
  // entry holds an expired delta and deltas a fresh one, delta is set and the expiry branch below
  // is passed over.
  if (delta == nullptr && deltas != nullptr) {
    bool applies = false;
    delta = krynt::crlcache::ChooseDelta(&deltas->entry(), crl, options, at, &applies);
    delta_applies = delta_applies || applies;
  }
  // Testing rc keeps an already expired CRL from being recorded as expired a second time.
  if (delta_applies && delta == nullptr && rc == 0) {
    if (stale == WhenStale::kRefetch) {
      KTRACE("  the delta CRL expired since it was found -- to be fetched again\n");
      return kStaleCRL;
    }
    KTRACE("ERROR: the delta CRL of the CRL has expired.\n");
    RecordInvalidity(outcome, node, KRYN_REASON_CRL_EXPIRED);
    rc = KRYN_E_CERT_INVALID;
  }
  CRLEntryView view;
  bool listed = false;
  if (delta != nullptr) {
    CX509 &delta_crl = *static_cast<CX509 *>(delta->decodedCRL);
    if (krynt::crlcache::FindSerial(delta_crl, delta, serial, serialLen, &view) != 0) {
      const krynt::crlcache::RevocationEntryDetails d = krynt::crlcache::ReadEntryDetails(view);
      if (d.hasReason && d.reason == kRemoveFromCRL) {
        KTRACE(" The delta CRL takes the certificate off the CRL.\n");
        // This returns rc and not 0, since lifting the hold does not undo an expiry recorded
        // above.
        return rc;
      }
      KTRACE("ERROR: The certificate is on the delta CRL.\n");
      listed = true;
    }
  }
  // When the delta listed the serial, the || skips the search of the complete CRL, so view still
  // holds the delta's entry and the details below come from it.
  if (listed || krynt::crlcache::FindSerial(crl, chosen, serial, serialLen, &view) != 0) {
    KTRACE("ERROR: The certificate is on the CRL.\n");
    rc = KRYN_E_CERT_INVALID;
    const krynt::crlcache::RevocationEntryDetails d = krynt::crlcache::ReadEntryDetails(view);
    krynt::verify::RevocationDetails details;
    details.revocationTime = d.revocationTime;
    if (d.hasReason) {
      KTRACE(" cRLResason %d.\n", static_cast<int>(d.reason));
      details.crlReason = d.reason;
    }
    if (d.hasInvalidityDate) {
      details.invalidityTime = d.invalidityTime;
      const krynt::verify::TraceTime t = krynt::verify::MakeTraceTime(d.invalidityTime64);
      KTRACE(" cRLInvalidityDateTime:%X  %s\n", t.hex, t.text);
    }
    RecordInvalidity(outcome, node, KRYN_REASON_REVOKED, RecordOptions{KRYN_E_CERT_INVALID, &details, &details});
  }
  return rc;
}

void VERIFY_CRL_CACHE::CountEntries(uint32_t *out_entries, uint32_t *out_crls) {
  std::size_t n = 0, c = 0;
  {
    RWGuard lock(listLock, false);
    n = index_.entries();
    c = index_.crls();
  }
  if (out_entries != nullptr) *out_entries = static_cast<uint32_t>(n);
  if (out_crls != nullptr) *out_crls = static_cast<uint32_t>(c);
}

std::size_t VERIFY_CRL_CACHE::HeldBytes() {
  // The return value is read before the guard's destructor runs, so still under the lock.
  RWGuard lock(listLock, false);
  return index_.bytes();
}
