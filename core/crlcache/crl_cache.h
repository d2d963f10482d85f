// One CRL cache: decoded, verified and indexed CRLs keyed by distribution-
// point name and issuing certificate, and the list of names some thread is
// fetching right now, so that verifications needing the same CRL fetch it
// once.
//
// The entries are held by an EntryIndex (entry_index.h): found by a keyed
// hash, bounded by the revocation limits' CRL count and bytes, least
// recently used evicted first. A look-up hands out a share of the entry, so
// what a verification reads stays alive while it reads, whatever is evicted
// or replaced meanwhile.
//
// Locks: `listLock` guards the index (shared for the look-ups, which only
// find an entry and take a share of it; exclusive for an insertion and for
// deletion); `pendingLock` guards the pending list. The order is the cache
// table's mutex, then listLock, then pendingLock. No lock is held while a
// CRL is decoded, verified, indexed, chosen or searched, none while an entry
// is freed, and none during network I/O.
//
// Names are unicode texts of at most KRYN_CRL_NAME_MAX units, compared
// without regard to case. A longer name is refused with KRYN_E_BAD_PARAMETER
// everywhere: it is never cut, so two different names can never become one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/crlcache/entry_index.h"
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
  // `out_stored` (may be null) receives a share of the entry as stored, so
  // the caller decides against exactly what it admitted even when later
  // admissions evict it at once. `validators` (may be null) are those of
  // the HTTP answer the entry came in, with its `url`, kept for refreshing.
  int32_t addCRL(KRYN_ERROR **errors, CACHE_CRL *entry, const unsigned char *issuerCert, uint32_t issuerCertLen,
                 CX509 *subjectX509, const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at = 0,
                 bool compareScope = false, krynt::crlcache::EntryRef *out_stored = nullptr,
                 const char *url = nullptr, const krynt::crlcache::HttpValidators *validators = nullptr);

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
  // The bytes the held entries are counted for (entry_index.h).
  std::size_t HeldBytes();

  // The entry of (`name`, issuer), or null; a share the caller may keep.
  krynt::crlcache::EntryRef FindEntry(const unicode *name, const unsigned char *issuerCert, uint32_t issuerCertLen);

  // Up to the revocation limits' maxIssuerEntries entries of the issuer,
  // whatever their names.
  std::vector<krynt::crlcache::EntryRef> FindByIssuer(const unsigned char *issuerCert, uint32_t issuerCertLen);

  // checkForValidCRL that also hands out, when it returns 0, a share of
  // the entry found in `*out_entry`, for the caller's decision (null
  // otherwise).
  int32_t FindFresh(const unicode *name, bool isCA, const unsigned char *issuerCert, uint32_t issuerCertLen,
                    const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at, krynt::crlcache::EntryRef *out_entry);

  // What Decide does with a CRL that is no longer fresh.
  enum class WhenStale {
    kRecord,   // record reason 15 and still look the serial up (checkCertificate)
    kRefetch,  // record nothing and return kStaleCRL: the caller fetches anew
  };
  static constexpr int32_t kStaleCRL = 1;

  // checkCertificate on an entry found before for `name` (null: reason 12).
  // A delta of its CRL is looked for in the entry, then in `deltas` (an
  // entry fetched from the certificate's freshestCRL point; may be null).
  static int32_t Decide(const unicode *name, const krynt::crlcache::EntryRef &entry,
                        krynt::verify::Outcome *outcome, KRYN_CertChain *node, bool isCA,
                        const unsigned char *serial, uint32_t serialLen,
                        const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at, WhenStale stale,
                        const krynt::crlcache::EntryRef &deltas = nullptr);

  // Failed fetches of distribution points, remembered for a short time so
  // the threads that waited for one take its failure (own lock).
  krynt::crlcache::FailedFetches failedFetches;

 private:
  bool IsPending(const unicode *name);
  static int32_t DecideOn(const krynt::crlcache::EntryRef &entry, krynt::verify::Outcome *outcome,
                          KRYN_CertChain *node, bool isCA, const unsigned char *serial, uint32_t serialLen,
                          const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at, WhenStale stale,
                          const krynt::crlcache::EntryRef &deltas);

  krynt::crlcache::EntryIndex index_;  // under listLock
  KIR_RWLock listLock = nullptr;
  KIR_RWLock pendingLock = nullptr;
  krynt::crlcache::PendingEntry *pending = nullptr;
  // Waiting for a pending fetch: a waiter looks at the list while holding
  // pendingWaitMutex, and a removal signals under it, so no wake-up is lost.
  std::mutex pendingWaitMutex;
  std::condition_variable pendingDone;
  krynt::crlcache::PendingTicket lastTicket = 0;  // under pendingLock (write)
};
