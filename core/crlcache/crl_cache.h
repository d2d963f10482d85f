// One CRL cache: decoded, verified and indexed CRLs keyed by distribution-
// point name and issuing certificate, and the list of names some thread is
// fetching right now, so that verifications needing the same CRL fetch it
// once.
//
// Locks: `listLock` guards the entry list and everything reachable from it
// (shared for the look-ups, exclusive for an insertion and for deletion);
// `pendingLock` guards the pending list. The order is the cache table's mutex,
// then listLock, then pendingLock. No lock is held while a CRL is decoded,
// verified or indexed, and none during network I/O.
//
// Names are unicode texts of at most KRYN_CRL_NAME_MAX units, compared
// without regard to case. A longer name is refused with KRYN_E_BAD_PARAMETER
// everywhere: it is never cut, so two different names can never become one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/crlcache/failed_fetches.h"
#include "core/kir/kir.h"
#include "core/status/recording.h"
#include "krynt_base.h"
#include "krynt_crlcache.h"
#include "krynt_verify.h"

class CX509;

namespace krynt::crlcache {

// Identifies a pending registration; 0 means "this caller added none".
using PendingTicket = uint64_t;

struct PendingEntry {
  unicode name[KRYN_CRL_NAME_MAX + 1];
  PendingTicket ticket;
  PendingEntry *next;
};

// True when `name` is terminated within KRYN_CRL_NAME_MAX units.
bool NameFits(const unicode *name);

// Copies `name` into a cache entry's name field; KRYN_E_BAD_PARAMETER (and
// nothing copied) when it is longer than KRYN_CRL_NAME_MAX units.
int32_t SetEntryName(crl_List *entry, const unicode *name);

// Frees a fetched or cached entry with all its CRLs (DER buffers, decoded
// CRLs, serial indexes) and its issuer copy. Null is ignored.
void FreeCacheEntry(crl_List *entry);
// The same for a list of CRL nodes.
void FreeCRLNodes(CRL_NODE *first);

// The caller's pending-error list of addCRL: records are made with `new`,
// appended at the end. False when the record cannot be made.
bool AppendPendingError(KRYN_ERROR **errors, uint32_t reason);
void FreePendingErrors(KRYN_ERROR **errors);

}  // namespace krynt::crlcache

class VERIFY_CRL_CACHE {
 public:
  VERIFY_CRL_CACHE() = default;
  // Frees every entry under listLock, then the pending list under
  // pendingLock, and destroys both locks.
  ~VERIFY_CRL_CACHE();
  VERIFY_CRL_CACHE(const VERIFY_CRL_CACHE &) = delete;
  VERIFY_CRL_CACHE &operator=(const VERIFY_CRL_CACHE &) = delete;

  // Empty lists and two new locks: 0 or KRYN_E_NO_MEMORY.
  int32_t initialize();

  // 0 when an entry for (`name`, the issuer certificate) holds a CRL that
  // can be chosen for the subject (`isCA`) and is fresh at the validation
  // time `at` (0: now), grace included; KRYN_E_CERT_INVALID otherwise.
  int32_t checkForValidCRL(const unicode *name, bool isCA, const unsigned char *issuerCert, uint32_t issuerCertLen,
                           const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at = 0);

  // Decides the certificate of `node` (its serial number `serial`) against
  // the CRL of the entry for (`name`, the issuer certificate): the same
  // entry checkForValidCRL found, so one CA's CRL never decides another's
  // certificates. Records on `node` through `outcome`: reason 12 when no
  // CRL can be chosen, 15 when it is stale (the serial is still looked up),
  // 11 with the revocation details when the serial is listed. 0 when not
  // revoked on a fresh CRL, KRYN_E_CERT_INVALID otherwise. Freshness is
  // judged at the validation time `at` (0: now).
  int32_t checkCertificate(krynt::verify::Outcome *outcome, KRYN_CertChain *node, const unicode *name, bool isCA,
                           const unsigned char *issuerCert, uint32_t issuerCertLen, const unsigned char *serial,
                           uint32_t serialLen, const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at = 0);

  // `*notPending` = 0 when `name` is pending; else 1 and, when `add`, the
  // name is registered and `*out_ticket` (may be null) receives the ticket
  // that alone may remove it again (0 when nothing was added).
  int32_t checkPendingList(const unicode *name, bool add, uint32_t *notPending,
                           krynt::crlcache::PendingTicket *out_ticket);
  // Removes the pending entry of `name` registered with `ticket`, and wakes
  // the threads waiting for it. A ticket of 0, or another caller's, removes
  // nothing: a thread that only waited never ends someone else's fetch.
  void deleteFromPendingList(const unicode *name, krynt::crlcache::PendingTicket ticket);
  // Waits until `name` is no longer pending or `timeout_ms` have passed.
  // True when it is no longer pending (it may be in the cache now), false on
  // time-out (the fetching thread is stuck; the caller may fetch itself).
  bool waitForPendingFetch(const unicode *name, uint32_t timeout_ms);

  // Takes ownership of a fetched entry (`entry->name` set, its CRLs as the
  // public header describes) and admits it: each CRL is decoded, classified
  // by its type bits, verified against the issuer certificate and the
  // subject, and indexed; then the entry is inserted, or replaces the CRLs
  // of the entry with the same name and issuer. A CRL of a type that is
  // never chosen (delta, indirect, some reasons) that fails verification is
  // dropped, never stored. Failures append a record to `*errors`: reason 10
  // for a CRL that does not decode, the verification's reason for a plain,
  // user-only or CA-only CRL that does not verify (both KRYN_E_CERT_INVALID).
  // KRYN_E_NOT_PRESENT when no CRL is left, KRYN_E_NO_MEMORY,
  // KRYN_E_BAD_PARAMETER for a missing entry or an over-long name. The entry
  // is freed on every failure.
  // Freshness is judged at the validation time `at` (0: now).
  // With `compareScope` (the verifier's own fetches, whose entry name is the
  // distribution point fetched), a CRL whose issuing distribution point
  // names other points than the entry's name is kept but never chosen
  // (KRYNx509CRL_OtherScopeType); entries an application names itself are
  // not compared.
  int32_t addCRL(KRYN_ERROR **errors, CACHE_CRL *entry, const unsigned char *issuerCert, uint32_t issuerCertLen,
                 CX509 *subjectX509, const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at = 0,
                 bool compareScope = false);

  // Checks one decoded CRL: its issuer is the subject's issuer, it is fresh
  // (grace included) at the validation time `at` (0: now), and its
  // signature verifies under the issuer certificate's key. 0, or a code
  // with `*reason` 0, 1, 14, 15 or 16. A caller that has compared the names
  // itself (the path call compares them as RFC 5280 7.1 asks) passes
  // `issuer_name_checked` and the cache's own comparison is skipped.
  static int32_t verifyCRL(const unsigned char *issuerCert, uint32_t issuerCertLen, CX509 *subjectX509,
                           CX509 *crlX509, uint32_t *reason, const KRYNT_ENHANCED_VERIFY_OPTIONS *options,
                           int64_t at = 0, bool issuer_name_checked = false);

  // For tests and tools: the number of entries and of CRLs held.
  void CountEntries(uint32_t *out_entries, uint32_t *out_crls);

  // Failed fetches of distribution points, remembered for a short time so
  // the threads that waited for one take its failure (own lock).
  krynt::crlcache::FailedFetches failedFetches;

 private:
  bool IsPending(const unicode *name);

  CACHE_CRL *entries = nullptr;
  KIR_RWLock listLock = nullptr;
  KIR_RWLock pendingLock = nullptr;
  krynt::crlcache::PendingEntry *pending = nullptr;
  // Waiting for a pending fetch: a waiter looks at the list while holding
  // pendingWaitMutex, and a removal signals under it, so no wake-up is lost.
  std::mutex pendingWaitMutex;
  std::condition_variable pendingDone;
  krynt::crlcache::PendingTicket lastTicket = 0;  // under pendingLock (write)
};
