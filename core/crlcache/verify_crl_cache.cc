// A cache's life and its two look-ups.
#include <cstdlib>
#include <cstring>

#include "core/crlcache/crl_cache.h"
#include "core/crlcache/crl_choice.h"
#include "core/crlcache/rw_guard.h"
#include "core/crlcache/serial_index.h"
#include "core/decode/crl_types.h"
#include "core/decode/cx509.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "core/status/trace_time.h"
#include "krynt_errors.h"

using krynt::crlcache::RWGuard;

namespace {

bool SameIssuer(const CACHE_CRL *e, const unsigned char *cert, uint32_t len) {
  return e->issuerCertLen == len && e->issuerCert != nullptr && cert != nullptr &&
         std::memcmp(e->issuerCert, cert, len) == 0;
}

// The entry of (name, issuer), or null. Called under listLock.
const CACHE_CRL *FindEntry(const CACHE_CRL *list, const unicode *name, const unsigned char *cert, uint32_t len) {
  for (const CACHE_CRL *e = list; e != nullptr; e = e->next)
    if (SEC_uniicmp(e->name, name) == 0 && SameIssuer(e, cert, len)) return e;
  return nullptr;
}

}  // namespace

VERIFY_CRL_CACHE::~VERIFY_CRL_CACHE() {
  {
    RWGuard lock(listLock, true);
    while (entries != nullptr) {
      CACHE_CRL *next = entries->next;
      krynt::crlcache::FreeCacheEntry(entries);
      entries = next;
    }
  }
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

int32_t VERIFY_CRL_CACHE::initialize() {
  entries = nullptr;
  pending = nullptr;
  if (KIR_RWLockCreate(&listLock) != 0) listLock = nullptr;
  if (KIR_RWLockCreate(&pendingLock) != 0) pendingLock = nullptr;
  return listLock != nullptr && pendingLock != nullptr ? 0 : KRYN_E_NO_MEMORY;
}

int32_t VERIFY_CRL_CACHE::checkForValidCRL(const unicode *name, bool isCA, const unsigned char *issuerCert,
                                           uint32_t issuerCertLen, const KRYNT_ENHANCED_VERIFY_OPTIONS *options,
                                           int64_t at) {
  if (!krynt::crlcache::NameFits(name)) {
    KTRACE("ERROR: checkForValidCRL: distribution point name missing or longer than %d characters\n",
           KRYN_CRL_NAME_MAX);
    return KRYN_E_BAD_PARAMETER;
  }
  KTRACE_U("--- Entering checkForValidCRL -- %s\n", name);
  int32_t rc = KRYN_E_CERT_INVALID;
  {
    RWGuard lock(listLock, false);
    if (lock.held()) {
      for (const CACHE_CRL *e = entries; e != nullptr; e = e->next) {
        if (SEC_uniicmp(e->name, name) != 0 || !SameIssuer(e, issuerCert, issuerCertLen)) continue;
        const CRL_NODE *chosen = krynt::crlcache::ChooseCRL(e, isCA, " ");
        if (chosen == nullptr) continue;
        if (krynt::crlcache::IsFresh(*static_cast<const CX509 *>(chosen->decodedCRL), options,
                                     krynt::crlcache::FreshnessTrace::kValidCRLCheck, at)) {
          KTRACE(" CRL is still valid.\n");
          rc = 0;
          break;
        }
      }
    }
  }
  KTRACE("--- Exiting checkForValidCRL with ccode = %d\n", rc);
  return rc;
}

int32_t VERIFY_CRL_CACHE::checkCertificate(krynt::verify::Outcome *outcome, KRYN_CertChain *node,
                                           const unicode *name, bool isCA, const unsigned char *issuerCert,
                                           uint32_t issuerCertLen, const unsigned char *serial, uint32_t serialLen,
                                           const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at) {
  using krynt::verify::RecordInvalidity;
  using krynt::verify::RecordOptions;
  krynt::verify::Outcome own_outcome;
  if (outcome == nullptr) outcome = &own_outcome;
  int32_t rc = 0;
  if (!krynt::crlcache::NameFits(name)) {
    KTRACE("ERROR: checkCertificate: distribution point name missing or longer than %d characters\n",
           KRYN_CRL_NAME_MAX);
    RecordInvalidity(outcome, node, KRYN_REASON_CRL_NOT_FOUND);
    return KRYN_E_BAD_PARAMETER;
  }
  KTRACE_U("--- Entering checkCertificate -- %s\n", name);
  {
    RWGuard lock(listLock, false);
    const CACHE_CRL *entry = lock.held() ? FindEntry(entries, name, issuerCert, issuerCertLen) : nullptr;
    const CRL_NODE *chosen = entry != nullptr ? krynt::crlcache::ChooseCRL(entry, isCA, "   ") : nullptr;
    if (chosen == nullptr) {
      KTRACE("ERROR: CRL not found.\n");
      RecordInvalidity(outcome, node, KRYN_REASON_CRL_NOT_FOUND);
      rc = KRYN_E_CERT_INVALID;
    } else {
      CX509 &crl = *static_cast<CX509 *>(chosen->decodedCRL);
      if (!krynt::crlcache::IsFresh(crl, options, krynt::crlcache::FreshnessTrace::kOther, at)) {
        RecordInvalidity(outcome, node, KRYN_REASON_CRL_EXPIRED);
        rc = KRYN_E_CERT_INVALID;
      }
      CRLEntryView view;
      if (krynt::crlcache::FindSerial(crl, chosen, serial, serialLen, &view) != 0) {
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
        RecordInvalidity(outcome, node, KRYN_REASON_REVOKED,
                         RecordOptions{KRYN_E_CERT_INVALID, &details, &details});
      }
    }
  }
  KTRACE("--- Exiting checkCertificate with ccode = %d\n", rc);
  return rc;
}

void VERIFY_CRL_CACHE::CountEntries(uint32_t *out_entries, uint32_t *out_crls) {
  uint32_t n = 0, c = 0;
  RWGuard lock(listLock, false);
  for (const CACHE_CRL *e = entries; e != nullptr; e = e->next) {
    ++n;
    for (const CRL_NODE *x = e->crls; x != nullptr; x = x->next) ++c;
  }
  if (out_entries != nullptr) *out_entries = n;
  if (out_crls != nullptr) *out_crls = c;
}
