// Admitting a fetched entry: decode, classify, verify and index each CRL
// without any lock, then store the entry under listLock, evicting the least
// recently used ones past the cache's bounds.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/crlcache/admission.h"
#include "core/crlcache/entry_index.h"
#include "core/crlcache/crl_cache.h"
#include "core/crlcache/crl_scope.h"
#include "core/crlcache/huge_pages.h"
#include "core/crlcache/rw_guard.h"
#include "core/crlcache/serial_index.h"
#include "core/decode/cx509.h"
#include "core/fetch/revocation_limits.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace krynt::crlcache {

namespace {

const char *TypeName(uint32_t bit) {
  switch (bit) {
    case KRYNx509CRL_crlType: return "KRYNx509CRL_crlType";
    case KRYNx509CRL_deltaCRLType: return "KRYNx509CRL_deltaCRLType";
    case KRYNx509CRL_OnlyUserCertsType: return "KRYNx509CRL_OnlyUserCertsType";
    case KRYNx509CRL_OnlyCACertsType: return "KRYNx509CRL_OnlyCACertsType";
    case KRYNx509CRL_OnlySomeReasonsType: return "KRYNx509CRL_OnlySomeReasonsType";
    case KRYNx509CRL_IndirectCRLType: return "KRYNx509CRL_IndirectCRLType";
    case KRYNx509CRL_OnlyAttributeCertsType: return "KRYNx509CRL_OnlyAttributeCertsType";
    case KRYNx509CRL_OtherScopeType: return "KRYNx509CRL_OtherScopeType";
    default: return "unknown";
  }
}

// Adds to the bits already set and never clears any, so ClassifyCRL zeroes the type first.
void SetType(CRL_NODE *node, uint32_t bit) {
  node->type |= bit;
  KTRACE("  Setting CRL type to %s\n", TypeName(bit));
}

}  // namespace

int32_t ClassifyCRL(CX509 &crl, CRL_NODE *node) {
  node->type = 0;
  uint32_t delta_len = 0;
  const unsigned char *delta = nullptr;
  if (crl.DeltaCRLIndicatorInfo(&delta_len, &delta) == 0 && delta != nullptr) SetType(node, KRYNx509CRL_deltaCRLType);
  unsigned char user = 0, ca = 0, some = 0, indirect = 0;
  const int32_t rc = crl.IssuingDistPtInfo(nullptr, nullptr, nullptr, nullptr, nullptr, &user, &ca, &some, &indirect);
  if (rc == KRYN_E_NOT_PRESENT) {
    SetType(node, KRYNx509CRL_crlType);
    return 0;
  }
  // A distribution point that is there but cannot be read says nothing
  // certain about the CRL's scope: such a CRL is refused, not taken as a
  // full one.
  if (rc != 0) return rc;
  const bool attributes = crl.GetIssuingDistPtAttributeCertsOnly();
  if (user) SetType(node, KRYNx509CRL_OnlyUserCertsType);
  if (ca) SetType(node, KRYNx509CRL_OnlyCACertsType);
  if (some) SetType(node, KRYNx509CRL_OnlySomeReasonsType);
  if (attributes) SetType(node, KRYNx509CRL_OnlyAttributeCertsType);
  if (!user && !ca && !some && !attributes) SetType(node, KRYNx509CRL_crlType);
  if (indirect) SetType(node, KRYNx509CRL_IndirectCRLType);
  return 0;
}

bool ScopeIncludes(const CX509 &crl, const unicode *name) {
  const generalNameStruct *full = crl.GetIssuingDistPtFullName();
  if (full == nullptr) return true;  // no point named (or a relative name): nothing to compare here
  for (const generalNameStruct *n = full; n != nullptr; n = n->next)
    if (n->text != nullptr && name != nullptr && SEC_uniicmp(n->text, name) == 0) return true;
  return false;
}

// Compares the whole value instead of testing bits, so any combination is refused. A delta CRL
// that also carries crlType is therefore not choosable.
bool ChoosableType(uint32_t type) {
  return type == KRYNx509CRL_crlType || type == KRYNx509CRL_OnlyUserCertsType ||
         type == KRYNx509CRL_OnlyCACertsType;
}

int32_t DecodeCRLNode(CRL_NODE *node, CX509 **out_crl) {
  *out_crl = nullptr;
  auto *crl = new (std::nothrow) CX509;
  if (crl == nullptr) return KRYN_E_NO_MEMORY;
  node->decodedCRL = crl;
  const int32_t rc = crl->DecodeCRL(node->crl, node->crlLen);
  if (rc != 0) return rc;
  // Bytes behind the CRL are no part of what was signed: a fetched answer
  // carrying them is refused whole.
  if (crl->GetCRLTrailingBytes() != 0) {
    KTRACE("ERROR: %zu bytes after the CRL\n", crl->GetCRLTrailingBytes());
    return KRYN_E_DECODE;
  }
  // The decoded copy is what every look-up reads.
  AdviseHugePages(crl->GetUnsignedCRL(), crl->GetUnsignedCRLLen());
  *out_crl = crl;
  return 0;
}

// Only buffer is freed; crl is merely cleared, and crlLen keeps its value. Call it once nothing
// needs the fetched bytes any more, which in addCRL means after verification.
void ReleaseFetchedDER(CRL_NODE *node) {
  std::free(node->buffer);
  node->buffer = nullptr;
  node->crl = nullptr;
}

int32_t IndexCRLNode(CX509 &crl, CRL_NODE *node) {
  const auto start = std::chrono::steady_clock::now();
  IndexStats stats;
  // The longest chain is asked for only when tracing is on, since the trace line below is its only
  // use here.
  stats.wantLongestChain = krynt::TraceEnabled();
  const int32_t rc = BuildSerialIndex(crl, node, &stats);
  if (rc != 0) return rc;
  // The cast drops fractions: an index built in 1.9 s is traced as 1 second.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  KTRACE("Total CRL processing Time was %d seconds.\n", static_cast<int>(seconds));
  KTRACE("Collisions %d MaxCollisions %d.\n", static_cast<int>(stats.collisions),
         static_cast<int>(stats.maxCollisions));
  return 0;
}

}  // namespace krynt::crlcache

using namespace krynt::crlcache;

int32_t VERIFY_CRL_CACHE::addCRL(KRYN_ERROR **errors, CACHE_CRL *entry, const unsigned char *issuerCert,
                                 uint32_t issuerCertLen, CX509 *subjectX509,
                                 const KRYNT_ENHANCED_VERIFY_OPTIONS *options, int64_t at, bool compareScope,
                                 EntryRef *out_stored, const char *url, const HttpValidators *validators) {
  KTRACE("--- Entering addCRL\n");
  int32_t rc = [&]() -> int32_t {
    if (entry == nullptr || issuerCert == nullptr || issuerCertLen == 0 || subjectX509 == nullptr)
      return KRYN_E_BAD_PARAMETER;
    if (!NameFits(entry->name)) {
      KTRACE("ERROR: addCRL: distribution point name longer than %d characters\n", KRYN_CRL_NAME_MAX);
      return KRYN_E_BAD_PARAMETER;
    }
    for (CRL_NODE **link = &entry->crls; *link != nullptr;) {
      CRL_NODE *node = *link;
      node->decodedCRL = nullptr;
      node->table = nullptr;
      node->tableSize = 0;
      CX509 *crl = nullptr;
      int32_t r = DecodeCRLNode(node, &crl);
      if (r == KRYN_E_NO_MEMORY) return r;
      if (r == 0) r = ClassifyCRL(*crl, node);
      if (r == KRYN_E_NO_MEMORY) return r;
      // A CRL for another partition never answers from this entry.
      if (r == 0 && compareScope &&
          (!ScopeIncludes(*crl, entry->name) || !ScopeNamesFetchedPoint(*subjectX509, *crl, entry->name))) {
        KTRACE("  the CRL's issuing distribution point names other points than this entry\n");
        SetType(node, KRYNx509CRL_OtherScopeType);
      }
      if (r != 0) {
        KTRACE("ERROR: %d from DecodeCRL\n", r);
        if (!AppendPendingError(errors, KRYN_REASON_CRL_DECODE)) return KRYN_E_NO_MEMORY;
        return KRYN_E_CERT_INVALID;
      }
      uint32_t reason = 0;
      r = verifyCRL(issuerCert, issuerCertLen, subjectX509, crl, &reason, options, at);
      if (r != 0) {
        if (ChoosableType(node->type)) {
          // A CRL whose signature cannot be checked at all counts as one
          // that does not verify.
          if (!AppendPendingError(errors, reason != 0 ? reason : KRYN_REASON_CRL_SIGNATURE)) return KRYN_E_NO_MEMORY;
          return KRYN_E_CERT_INVALID;
        }
        // Never chosen, and not verified: not stored either.
        KTRACE("  CRL of type %d failed verification -- not stored\n", static_cast<int>(node->type));
        *link = node->next;
        node->next = nullptr;
        FreeCRLNodes(node);
        continue;
      }
      // The decoded CRL keeps its own copy of the signed parts.
      ReleaseFetchedDER(node);
      r = IndexCRLNode(*crl, node);
      if (r != 0) return r;
      link = &node->next;
    }
    if (entry->crls == nullptr) return KRYN_E_NOT_PRESENT;

    // Everything that can fail is done before the entry is stored.
    entry->issuerCert = static_cast<unsigned char *>(std::malloc(issuerCertLen));
    if (entry->issuerCert == nullptr) return KRYN_E_NO_MEMORY;
    std::memcpy(entry->issuerCert, issuerCert, issuerCertLen);
    entry->issuerCertLen = issuerCertLen;
    entry->next = nullptr;
    uint32_t crls = 0;
    for (const CRL_NODE *n = entry->crls; n != nullptr; n = n->next) ++crls;
    const EntryKey key(entry->name, issuerCert, issuerCertLen);
    std::shared_ptr<StoredEntry> stored;
    try {
      stored = std::make_shared<StoredEntry>(entry, EntryBytes(*entry), crls);
      entry = nullptr;  // the stored entry owns it now
      if (url != nullptr) stored->url = url;
      if (validators != nullptr) stored->validators = *validators;
      for (const CRL_NODE *n = stored->entry().crls; n != nullptr; n = n->next) {
        const auto *crl = static_cast<const CX509 *>(n->decodedCRL);
        if (crl != nullptr && crl->HasNextUpdate()) stored->nextUpdate = std::min(stored->nextUpdate, crl->GetNextUpdateTime64());
      }
    } catch (const std::bad_alloc &) {
      return KRYN_E_NO_MEMORY;
    }
    const KRYNT_REVOCATION_LIMITS limits = krynt::fetch::CurrentRevocationLimits();
    const EntryIndex::Bounds bounds{limits.maxCachedCRLs, static_cast<std::size_t>(limits.maxCacheBytes)};
    // The shares dropped (a replaced entry, evicted ones) are released after
    // the lock: a reader still holding one keeps it alive until it ends.
    std::vector<EntryRef> dropped;
    {
      RWGuard lock(listLock, true);
      if (!lock.held() || !index_.Put(key, stored, bounds, &dropped)) return KRYN_E_NO_MEMORY;
    }
    if (!dropped.empty()) KTRACE("  %zu entries released from the cache\n", dropped.size());
    if (out_stored != nullptr) *out_stored = std::move(stored);
    return 0;
  }();
  if (rc != 0) FreeCacheEntry(entry);
  KTRACE("--- Exiting addCRL   ccode = %d\n", rc);
  return rc;
}
