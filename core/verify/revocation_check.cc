// Step 3 of a chain verification: one certificate's revocation, decided by
// its OCSP answer or by a CRL of one of its distribution points, taken from
// the cache, from another thread's fetch, or fetched here.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "core/crlcache/crl_cache.h"
#include "core/crlcache/crl_choice.h"
#include "core/crlcache/crl_scope.h"
#include "core/crlcache/serial_index.h"
#include "core/decode/cx509.h"
#include "core/fetch/http_fetch.h"
#include "core/fetch/limits.h"
#include "core/fetch/revocation_limits.h"
#include "core/fetch/read_crl.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "core/verify/chain_walk.h"
#include "core/status/internal_data.h"
#include "core/status/ocsp_status.h"
#include "core/status/trace_time.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

namespace krynt::verify {

namespace {

using crlcache::AppendPendingError;
using crlcache::FreePendingErrors;
using crlcache::PendingTicket;

// One name of a distribution point's full name.
struct PointName {
  uint8_t type = 0;
  std::string uri;            // the contents octets, for a URI
  std::vector<unicode> text;  // the text form, terminated
  uint32_t reasons = crlcache::kAllReasons;  // the point's reasons field, every reason when absent
};

// The usable names, in order: points without a full name are passed over,
// and so are points with a reasons field unless `partitions` (such a
// point's CRL answers for some reasons only: see Partitions).
std::vector<PointName> CollectNames(CX509 &x, uint32_t dp_count, int number, bool partitions = false) {
  std::vector<PointName> names;
  for (uint32_t i = 0; i < dp_count; ++i) {
    uint32_t flags = 0, reasons = 0, full = 0, issuers = 0;
    const unicode *relative = nullptr;
    if (const int32_t rc = x.CRLDistributionPoint(i, &flags, &relative, &reasons, &full, &issuers); rc != 0) {
      if (!partitions) KTRACE("1 ERROR: Cert num %d CRL DP %d error %d -- continuing\n", number, i, rc);
      continue;
    }
    const uint32_t point_reasons = (flags & KRYN_DP_REASONS) != 0 ? reasons & crlcache::kAllReasons : crlcache::kAllReasons;
    if ((flags & KRYN_DP_REASONS) != 0 && !partitions) {
      KTRACE(" Cert num %d CRL DP %d covers only some reasons -- skipping\n", number, i);
      continue;
    }
    // A name relative to the certificate's issuer is that name with one
    // more RDN: looked up as the directory name it stands for.
    if ((flags & KRYN_DP_RELATIVE_NAME) != 0 && relative != nullptr && (flags & KRYN_DP_CRL_ISSUER) == 0) {
      PointName name;
      name.type = KRYN_NAME_DIRECTORY;
      name.text = crlcache::RelativePointText(x.GetIssuerName(), relative);
      name.reasons = point_reasons;
      names.push_back(std::move(name));
      continue;
    }
    if ((flags & KRYN_DP_FULL_NAME) == 0) continue;
    for (uint32_t j = 0; j < full; ++j) {
      unsigned char type = 0;
      const unsigned char *raw = nullptr;
      uint32_t raw_len = 0;
      const unicode *text = nullptr;
      if (const int32_t rc = x.DistributionPointName(j, &type, &raw, &raw_len, &text); rc != 0 || text == nullptr) {
        if (!partitions) {
          KTRACE("1 ERROR: Cert num %d CRL DP %d Name %d \n", number, i, j);
          KTRACE("        ERROR: %d -- continuing\n", rc != 0 ? rc : KRYN_E_NOT_PRESENT);
        }
        continue;
      }
      PointName name;
      name.type = type;
      name.reasons = point_reasons;
      if (raw != nullptr) name.uri.assign(reinterpret_cast<const char *>(raw), raw_len);
      const std::size_t units = SEC_unilen(text);
      name.text.assign(text, text + units + 1);
      names.push_back(std::move(name));
    }
  }
  return names;
}

// "http://" (not "https://", whose answers the refresh does not ask about).
bool IsHttpUrl(const std::string &uri) {
  static constexpr char kScheme[] = "http://";
  if (uri.size() < sizeof kScheme - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != kScheme[i]) return false;
  return true;
}

// Everything the CRL passes share for one certificate.
uint32_t PendingWaitMs();

struct CrlCheck {
  ChainWalk &walk;
  KRYN_CertChain *node;
  int number;
  bool isCA;
  bool root;
  // The certificate and serial pointers are borrowed from the chain, which must outlive this
  // object.
  const unsigned char *issuerCert;
  uint32_t issuerCertLen;
  const unsigned char *serial;
  uint32_t serialLen;
  // Errors of failed fetches wait here instead of going straight to the node, because a later name
  // may still deliver a CRL. They are recorded only when every name has failed.
  KRYN_ERROR *pending = nullptr;

  ~CrlCheck() { FreePendingErrors(&pending); }

  // A CRL just admitted, kept for the decision whatever the cache does
  // meanwhile.
  crlcache::EntryRef admitted;
  // Not allowed when a signature on the way up did not verify: none of the
  // certificate's distribution points is contacted, not even to refresh.
  FetchPermission *fetch = nullptr;

  // An HTTP CRL whose nextUpdate is near is asked about again, with the
  // validators of the answer it came in, by the one verification that
  // claims it: unchanged (304), the entry held stays; changed, the new CRLs
  // are admitted and decide. Any failure keeps the entry, which is still
  // fresh. Not done for a validation time of the caller's own.
  crlcache::EntryRef Refreshed(const PointName &name, crlcache::EntryRef entry) {
    if (entry->url.empty() || walk.verifier->validationTime != 0) return entry;
    const KRYNT_REVOCATION_LIMITS limits = fetch::CurrentRevocationLimits();
    if (entry->nextUpdate - krynt::verify::TimeOrNow(0) > static_cast<int64_t>(limits.refreshAheadSeconds))
      return entry;
    if (!fetch->Allowed()) return entry;
    const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    if (!entry->ClaimRefresh(now_ms, int64_t{limits.refreshRetrySeconds} * 1000)) return entry;
    KTRACE(" Cert num %d the CRL's nextUpdate is near -- asking whether it changed\n", number);
    HttpRevalidation state;
    state.ifModifiedSince = entry->validators.lastModified;
    state.ifNoneMatch = entry->validators.etag;
    crl_List *fresh = nullptr;
    int32_t rc = 0;
    {
      const Revalidation asking(&state);
      rc = walk.verifier->readCRL(KRYN_NAME_URI, entry->url.c_str(), name.text.data(), &fresh, walk.options);
    }
    if (rc == 0 && state.notModified) {
      KTRACE(" Cert num %d the CRL is unchanged\n", number);
      return entry;
    }
    if (rc == 0) rc = crlcache::SetEntryName(fresh, name.text.data());
    if (rc != 0) {
      if (fresh != nullptr) crlcache::FreeCacheEntry(fresh);
      KTRACE(" Cert num %d refreshing the CRL failed (%d) -- the one held answers\n", number, rc);
      return entry;
    }
    const crlcache::HttpValidators validators{state.lastModified, state.etag};
    crlcache::EntryRef stored;
    KRYN_ERROR *errors = nullptr;
    rc = walk.cache->addCRL(&errors, fresh, issuerCert, issuerCertLen, node->internal->x509, walk.options, 0, true,
                            &stored, entry->url.c_str(), &validators);
    FreePendingErrors(&errors);
    if (rc != 0 || stored == nullptr) {
      KTRACE(" Cert num %d the refreshed CRL was not admitted (%d) -- the one held answers\n", number, rc);
      return entry;
    }
    // Admitted, but of no use to this certificate (another scope, say): the
    // CRL held still decides it.
    const CRL_NODE *chosen = crlcache::ChooseCRL(&stored->entry(), isCA, " ");
    if (chosen == nullptr || !crlcache::IsFresh(*static_cast<const CX509 *>(chosen->decodedCRL), walk.options,
                                                crlcache::FreshnessTrace::kValidCRLCheck, 0)) {
      KTRACE(" Cert num %d the refreshed CRL cannot decide this certificate -- the one held answers\n", number);
      return entry;
    }
    return stored;
  }

  int32_t Decide(const PointName &name, const crlcache::EntryRef &entry, VERIFY_CRL_CACHE::WhenStale stale) {
    return VERIFY_CRL_CACHE::Decide(name.text.data(), entry, &walk.outcome, node, isCA, serial, serialLen,
                                    walk.options, walk.verifier->validationTime, stale, FreshestDeltas(entry));
  }

  // The deltas of the certificate's freshestCRL points (HTTP and LDAP URLs),
  // published apart from the complete CRL that `entry` holds: an entry of
  // the cache that holds a fresh one, or else fetched and admitted like a
  // distribution point's CRL (a failure remembered for a moment, as a
  // point's is). Null when the entry's own delta answers, when its CRL can
  // have no delta (no CRL number), or when none is had.
  crlcache::EntryRef FreshestDeltas(const crlcache::EntryRef &entry) {
    if (entry == nullptr) return nullptr;
    std::vector<crlcache::CertDistributionPoint> points;
    if (!crlcache::ReadCertDistributionPoints(*node->internal->x509, true, &points) || points.empty()) return nullptr;
    const CRL_NODE *chosen = crlcache::ChooseCRL(&entry->entry(), isCA, " ");
    if (chosen == nullptr || chosen->decodedCRL == nullptr) return nullptr;
    const CX509 &complete = *static_cast<const CX509 *>(chosen->decodedCRL);
    // Only a complete CRL with a CRL number has deltas.
    const unsigned char *crl_number = nullptr;
    uint32_t crl_number_len = 0;
    if (!crlcache::CRLNumberOf(complete, false, &crl_number, &crl_number_len)) return nullptr;
    const int64_t at = walk.verifier->validationTime;
    bool applies = false;
    if (crlcache::ChooseDelta(&entry->entry(), complete, walk.options, at, &applies) != nullptr) return nullptr;
    constexpr unsigned char kUriTag = 0x86;
    for (const crlcache::CertDistributionPoint &point : points) {
      for (const std::string &key : point.names) {
        if (key.size() < 2 || static_cast<unsigned char>(key[0]) != kUriTag) continue;
        const std::string uri = key.substr(1);
        std::vector<unicode> text;
        for (const char c : uri) text.push_back(static_cast<unsigned char>(c));
        text.push_back(0);
        crlcache::EntryRef held = walk.cache->FindEntry(text.data(), issuerCert, issuerCertLen);
        if (held != nullptr && crlcache::ChooseDelta(&held->entry(), complete, walk.options, at, &applies) != nullptr)
          return held;
        if (!walk.verifier->fetchCRLs || !fetch->Allowed()) continue;
        crlcache::EntryRef fetched = OneFetchAtATime(
            text.data(),
            [&]() -> crlcache::EntryRef {
              KTRACE(" Cert num %d fetching the delta CRLs of its freshestCRL point: %s\n", number, uri.c_str());
              crl_List *list = nullptr;
              int32_t rc = walk.verifier->readCRL(KRYN_NAME_URI, uri.c_str(), text.data(), &list, walk.options);
              if (rc == 0) rc = crlcache::SetEntryName(list, text.data());
              crlcache::EntryRef stored;
              if (rc == 0) {
                // The delta's scope is its complete CRL's (compared where it is
                // applied), not the pointer's name.
                KRYN_ERROR *errors = nullptr;
                rc = walk.cache->addCRL(&errors, list, issuerCert, issuerCertLen, node->internal->x509, walk.options, at,
                                        false, &stored);
                FreePendingErrors(&errors);
                list = nullptr;  // addCRL owns it now, stored or freed
              }
              if (list != nullptr) crlcache::FreeCacheEntry(list);
              if (rc == 0 && stored != nullptr) return stored;
              KTRACE(" Cert num %d no delta CRL from its freshestCRL point (%d)\n", number, rc);
              return nullptr;
            },
            [&]() -> crlcache::EntryRef {
              crlcache::EntryRef again = walk.cache->FindEntry(text.data(), issuerCert, issuerCertLen);
              if (again == nullptr) return nullptr;
              return crlcache::ChooseDelta(&again->entry(), complete, walk.options, at, &applies) != nullptr ? again
                                                                                                            : nullptr;
            });
        if (fetched != nullptr) return fetched;
      }
    }
    return nullptr;
  }

  // Pass 1 (and its repeat in pass 2): a fresh CRL in the cache decides. The
  // entry found is held until the decision; should its CRL expire between
  // the two, nothing is decided and it is fetched again.
  bool FromCache(const std::vector<PointName> &names, int pass) {
    for (const PointName &name : names) {
      crlcache::EntryRef entry;
      const int32_t rc = walk.cache->FindFresh(name.text.data(), isCA, issuerCert, issuerCertLen, walk.options,
                                               walk.verifier->validationTime, &entry);
      if (rc != 0) {
        if (root) {
          KTRACE(" %d Cert num %d - root CA -- checkForValidCRL %d -- continuing\n", pass, number, rc);
        } else {
          KTRACE(" %d Cert num %d checkForValidCRL %d -- continuing\n", pass, number, rc);
        }
        continue;
      }
      if (root) {
        KTRACE(" %d Cert num %d - root CA -- found ValidCRL\n", pass, number);
      } else {
        KTRACE(" %d Cert num %d -- found ValidCRL\n", pass, number);
      }
      entry = Refreshed(name, std::move(entry));
      const int32_t decided = Decide(name, entry, VERIFY_CRL_CACHE::WhenStale::kRefetch);
      if (decided == VERIFY_CRL_CACHE::kStaleCRL) {
        KTRACE(" %d Cert num %d the CRL expired since the look-up -- fetching it again\n", pass, number);
        return false;
      }
      if (decided == 0) {
        KTRACE(" %d Cert num %d Exiting revocation portion.  --  Cert is NOT revoked\n", pass, number);
      } else {
        KTRACE(" %d Cert num %d Exiting checkRevocation portion. --  Cert is INVALID\n", pass, number);
      }
      return true;
    }
    return false;
  }

  // Reason partitions: the complete CRLs of every point (those with a
  // reasons field too), each covering the reasons of its point and of its
  // own onlySomeReasons, are read until every reason is covered; a listing
  // in any of them revokes. Taken from the cache, and (`fetch_missing`)
  // fetched for a point the cache has nothing for. True when decided:
  // revoked, or every reason covered. Short of every reason nothing is
  // decided (the certificate then has no CRL).
  bool Partitions(const std::vector<PointName> &names, bool fetch_missing) {
    uint32_t mask = 0;
    for (const PointName &name : names) {
      if (mask == crlcache::kAllReasons) break;
      crlcache::EntryRef entry = walk.cache->FindEntry(name.text.data(), issuerCert, issuerCertLen);
      // A point of every reason was fetched (or its fetch failed) already.
      if (entry == nullptr && fetch_missing && name.reasons != crlcache::kAllReasons) entry = FetchPartition(name);
      if (entry == nullptr) continue;
      for (const CRL_NODE *n = entry->entry().crls; n != nullptr && mask != crlcache::kAllReasons; n = n->next) {
        if (!PartitionAnswers(n->type) || n->decodedCRL == nullptr) continue;
        CX509 &crl = *static_cast<CX509 *>(n->decodedCRL);
        crlcache::IssuingScope scope;
        if (!crlcache::ReadIssuingScope(crl, &scope)) continue;
        const uint32_t interim = name.reasons & scope.reasons & crlcache::kAllReasons;
        if ((interim & ~mask) == 0) continue;
        if (!crlcache::IsFresh(crl, walk.options, crlcache::FreshnessTrace::kOther, walk.verifier->validationTime))
          continue;
        CRLEntryView view;
        if (crlcache::FindSerial(crl, n, serial, serialLen, &view) != 0) {
          KTRACE(" Cert num %d is on a CRL of some reasons -- Cert is INVALID\n", number);
          const crlcache::RevocationEntryDetails d = crlcache::ReadEntryDetails(view);
          RevocationDetails details;
          details.revocationTime = d.revocationTime;
          if (d.hasReason) details.crlReason = d.reason;
          if (d.hasInvalidityDate) details.invalidityTime = d.invalidityTime;
          RecordInvalidity(&walk.outcome, node, KRYN_REASON_REVOKED,
                           RecordOptions{KRYN_E_CERT_INVALID, &details, &details});
          return true;
        }
        mask |= interim;
      }
    }
    if (mask != crlcache::kAllReasons) return false;
    KTRACE(" Cert num %d the CRLs of its reason partitions cover every reason -- Cert is NOT revoked\n", number);
    return true;
  }

  // A CRL that can answer for some reasons: complete (no delta), direct, of
  // this entry's point, of the certificate's kind.
  bool PartitionAnswers(uint32_t type) const {
    constexpr uint32_t kNever = KRYNx509CRL_deltaCRLType | KRYNx509CRL_IndirectCRLType |
                                KRYNx509CRL_OnlyAttributeCertsType | KRYNx509CRL_OtherScopeType;
    if ((type & kNever) != 0) return false;
    if ((type & KRYNx509CRL_OnlyUserCertsType) != 0 && isCA) return false;
    if ((type & KRYNx509CRL_OnlyCACertsType) != 0 && !isCA) return false;
    return true;
  }

  // One fetch of `text` at a time over every thread, as for a distribution
  // point: a thread that finds it being fetched waits for that fetch and
  // then asks `again` (the cache); a fetch of it that failed a moment ago is
  // not repeated; a failure is remembered before the waiters wake.
  template <typename FetchIt, typename Again>
  crlcache::EntryRef OneFetchAtATime(const unicode *text, FetchIt fetch_it, Again again) {
    uint32_t not_pending = 1;
    PendingTicket ticket = 0;
    walk.cache->checkPendingList(text, true, &not_pending, &ticket);
    if (not_pending == 0) {
      KTRACE(" Cert num %d  waiting for List update by another process\n", number);
      walk.cache->waitForPendingFetch(text, PendingWaitMs());
      if (crlcache::EntryRef found = again(); found != nullptr) return found;
    }
    if (std::vector<uint32_t> reasons;
        walk.cache->failedFetches.Recent(text, fetch::CurrentRevocationLimits().failedFetchHoldMs, &reasons)) {
      if (ticket != 0) walk.cache->deleteFromPendingList(text, ticket);
      KTRACE(" Cert num %d  the last fetch of this point failed a moment ago -- not fetched again\n", number);
      return nullptr;
    }
    crlcache::EntryRef got = fetch_it();
    if (got == nullptr && ticket != 0) walk.cache->failedFetches.Record(text, {KRYN_REASON_CRL_READ});
    if (ticket != 0) walk.cache->deleteFromPendingList(text, ticket);
    return got;
  }

  crlcache::EntryRef FetchPartition(const PointName &name) {
    if (!walk.verifier->fetchCRLs || !fetch->Allowed()) return nullptr;
    return OneFetchAtATime(
        name.text.data(), [&] { return FetchPartitionNow(name); },
        [&] { return walk.cache->FindEntry(name.text.data(), issuerCert, issuerCertLen); });
  }

  crlcache::EntryRef FetchPartitionNow(const PointName &name) {
    KTRACE_U(" Distribution Point of some reasons: %s\n", name.text.data());
    crl_List *list = nullptr;
    int32_t rc = walk.verifier->readCRL(name.type, name.uri.c_str(), name.text.data(), &list, walk.options);
    if (rc == 0) rc = crlcache::SetEntryName(list, name.text.data());
    if (rc != 0) {
      if (list != nullptr) crlcache::FreeCacheEntry(list);
      KTRACE(" Cert num %d -- readCRL %d\n", number, rc);
      return nullptr;
    }
    crlcache::EntryRef stored;
    KRYN_ERROR *errors = nullptr;
    rc = walk.cache->addCRL(&errors, list, issuerCert, issuerCertLen, node->internal->x509, walk.options,
                            walk.verifier->validationTime, true, &stored);
    FreePendingErrors(&errors);
    return rc == 0 ? stored : nullptr;
  }

  // A certificate without distribution points: a fresh CRL already in the
  // cache for its issuer (under any point's name) answers when its scope is
  // the whole of what the issuer revokes for this kind of certificate (no
  // issuing distribution point naming a point, not of some reasons,
  // indirect, delta or another scope). True when one decided.
  bool FromIssuer() {
    CX509 &x = *node->internal->x509;
    std::vector<crlcache::CertDistributionPoint> points;
    if (!crlcache::ReadCertDistributionPoints(x, false, &points) || points.size() != 1) return false;
    const std::string cert_issuer = crlcache::NameKeyOf(x.GetASN1IssuerName(), x.GetASN1IssuerNameLen());
    if (cert_issuer.empty()) return false;
    for (const crlcache::EntryRef &entry : walk.cache->FindByIssuer(issuerCert, issuerCertLen)) {
      const CRL_NODE *chosen = crlcache::ChooseCRL(&entry->entry(), isCA, " ");
      if (chosen == nullptr || chosen->decodedCRL == nullptr) continue;
      const CX509 &crl = *static_cast<const CX509 *>(chosen->decodedCRL);
      crlcache::IssuingScope scope;
      if (!crlcache::ReadIssuingScope(crl, &scope)) continue;
      const std::string crl_issuer = crlcache::NameKeyOf(crl.GetASN1CRLIssuerName(), crl.GetASN1CRLIssuerNameLen());
      if (!crlcache::ScopeCovers(points.front(), scope, crl_issuer, cert_issuer, isCA)) continue;
      if (!crlcache::IsFresh(crl, walk.options, crlcache::FreshnessTrace::kOther, walk.verifier->validationTime))
        continue;
      KTRACE(" Cert num %d has no CRL DP -- a CRL of its issuer in the cache answers\n", number);
      const int32_t decided =
          VERIFY_CRL_CACHE::Decide(entry->entry().name, entry, &walk.outcome, node, isCA, serial, serialLen,
                                   walk.options, walk.verifier->validationTime, VERIFY_CRL_CACHE::WhenStale::kRecord);
      KTRACE(" Cert num %d Exiting revocation check.  --  Cert is %s\n", number, decided == 0 ? "NOT revoked" : "INVALID");
      return true;
    }
    return false;
  }

  // Pass 3: fetch and admit. Returns the name whose CRL was added, or null;
  // `*out_stop` when memory ran out.
  const PointName *Fetch(const std::vector<PointName> &names, bool *out_stop) {
    for (const PointName &name : names) {
      KTRACE_U(" 3 Distribution Point: %s\n", name.text.data());
      crl_List *entry = nullptr;
      // The validators of an HTTP answer are kept with its CRLs, for the
      // refresh before their nextUpdate.
      HttpRevalidation state;
      int32_t rc = 0;
      {
        const Revalidation recording(&state);
        rc = walk.verifier->readCRL(name.type, name.uri.c_str(), name.text.data(), &entry, walk.options);
      }
      const bool http = name.type == KRYN_NAME_URI && rc == 0 && IsHttpUrl(name.uri);
      const crlcache::HttpValidators validators{state.lastModified, state.etag};
      if (rc == 0) rc = crlcache::SetEntryName(entry, name.text.data());
      if (rc == 0) {
        KTRACE(" Cert num %d -- Sucessfully read CRL\n", number);
        CX509 *subject = node->internal->x509;
        const int32_t added =
            walk.cache->addCRL(&pending, entry, issuerCert, issuerCertLen, subject, walk.options,
                               walk.verifier->validationTime, true, &admitted, http ? name.uri.c_str() : nullptr,
                               http ? &validators : nullptr);
        if (added == 0) {
          if (root) {
            KTRACE(" 3 Cert num %d -- Root CA -- Successfully called addCRL\n", number);
          } else {
            KTRACE(" 3 Cert num %d Successfully called addCRL\n", number);
          }
          FreePendingErrors(&pending);
          return &name;
        }
        if (root) {
          KTRACE("3 ERROR: Cert num %d --Root CA -- addCRL %d\n", number, added);
        } else {
          KTRACE(" 3 Cert num %d addCRL %d\n", number, added);
        }
        if (added == KRYN_E_NO_MEMORY) {
          *out_stop = true;
          return nullptr;
        }
        continue;
      }
      if (entry != nullptr) crlcache::FreeCacheEntry(entry);
      if (rc == KRYN_E_NOT_SUPPORTED) {
        KTRACE(" Cert num %d -- CDP type not supported -- continuing\n", number);
        continue;
      }
      KTRACE("ERROR: Cert num %d -- readCRL %d\n", number, rc);
      if (!AppendPendingError(&pending, KRYN_REASON_CRL_READ)) {
        *out_stop = true;
        return nullptr;
      }
    }
    return nullptr;
  }
};

// Never returns 0, so a recorded failure always carries an error code. An unknown answer, with
// status 34 and resultCode 0, gives KRYN_E_CERT_INVALID.
uint32_t StatusCode(const ocspStatusStruct *status) {
  return status != nullptr && status->resultCode != 0 ? static_cast<uint32_t>(status->resultCode)
                                                      : static_cast<uint32_t>(KRYN_E_CERT_INVALID);
}

void RecordOcsp(ChainWalk &walk, KRYN_CertChain *node, uint32_t reason, const ocspStatusStruct *status) {
  // The options hold pointers to `details`, so it must live until RecordInvalidity has copied the
  // values. Only a revoked answer sets those pointers; for other reasons the revocation fields are
  // left as they are.
  RevocationDetails details;
  RecordOptions options{static_cast<int32_t>(StatusCode(status))};
  if (reason == KRYN_REASON_OCSP_REVOKED && status != nullptr) {
    details.crlReason = status->revocationReason;
    details.revocationTime = status->revocationTime;
    options.outcome_details = &details;
    options.record_details = &details;
  }
  RecordInvalidity(&walk.outcome, node, reason, options);
}

// Pass 4: no CRL could be had. Judged by the OCSP answer, if any.
void NothingFetched(ChainWalk &walk, CrlCheck &check, const ocspStatusStruct *status) {
  const int number = check.number;
  KTRACE(" 4 ERROR: Cert num %d No more CRL DP's to try\n", number);
  // Stays 0 when there is no OCSP answer, so that only an unknown or unusable answer adds an OCSP
  // reason to the CRL ones.
  uint32_t ocsp_reason = 0;
  if (status == nullptr) {
    KTRACE(" 4.2 Cert num %d Exiting checkRevocation portion. --  Cert is INVALID -- All CRL's failed\n", number);
  } else if (status->status == 0) {
    KTRACE(" 4 Cert num %d Exiting checkRevocation portion. --  Cert is NOT revoked -- We should have discover "
           "this earlier\n\n",
           number);
    return;
  } else if (status->status == KRYN_REASON_OCSP_REVOKED) {
    KTRACE(" 4 Cert num %d Exiting checkRevocation portion. --  Cert is INVALID -- We should have discover this "
           "earlier\n",
           number);
    RecordOcsp(walk, check.node, KRYN_REASON_OCSP_REVOKED, status);
    return;
  } else if (status->status == KRYN_REASON_OCSP_UNKNOWN) {
    KTRACE(" 4 Cert num %d Exiting checkRevocation portion. --  Cert is INVALID -- Cert unknown to OCSP -- all "
           "cRL's failed\n",
           number);
    ocsp_reason = KRYN_REASON_OCSP_UNKNOWN;
  } else {
    KTRACE(" 4.1 Cert num %d Exiting checkRevocation portion. --  Cert is INVALID -- All CRL's failed\n", number);
    // This is where status 33 ends up: the request was sent, but no usable answer replaced the
    // initial value.
    ocsp_reason = KRYN_REASON_OCSP_NO_STATUS;
  }
  // The OCSP reason is recorded before the CRL reasons, so it takes the earlier error record and,
  // if nothing failed before, becomes the outcome's invalidity reason.
  if (ocsp_reason != 0) RecordOcsp(walk, check.node, ocsp_reason, status);
  if (walk.outcome.result == 0) walk.outcome.result = KRYN_E_CERT_INVALID;
  if (check.pending == nullptr) {
    RecordInvalidity(&walk.outcome, check.node, KRYN_REASON_CRL_NOT_FOUND);
    return;
  }
  // Each pending error becomes a record of its own. Two names that could not be read add two
  // KRYN_REASON_CRL_READ records and raise numErrors by 2, or by 3 if an unknown OCSP answer was
  // recorded first.
  for (KRYN_ERROR *e = check.pending; e != nullptr; e = e->next) {
    RecordInvalidity(&walk.outcome, check.node, e->reason);
  }
  FreePendingErrors(&check.pending);
}

// How long a verification waits for another thread's fetch of the same CRL
// before it fetches itself: as long as that fetch may take.
uint32_t PendingWaitMs() {
  const KRYNT_FETCH_LIMITS limits = fetch::CurrentLimits();
  // The cast makes the addition 64 bits wide, and the clamp below keeps the result in range. A
  // connect limit of 4294967295 plus a total of 1000 gives UINT32_MAX, where a 32-bit sum would
  // wrap to 999.
  const uint64_t total = static_cast<uint64_t>(limits.connectTimeoutMs) + limits.totalTimeoutMs;
  return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

// Nothing can tell the certificate's status: said in the node, and a
// failure when the caller asks for a status on every certificate.
void NoStatusSource(ChainWalk &walk, KRYN_CertChain *node, int number) {
  node->reserved |= KRYN_NODE_NO_STATUS;
  if ((walk.optionFlags & KRYN_OPT_REQUIRE_STATUS) != 0) {
    KTRACE("ERROR: Cert num %d  no revocation status source and a status is required\n", number);
    RecordInvalidity(&walk.outcome, node, KRYN_REASON_NO_STATUS);
    if (walk.outcome.result == 0) walk.outcome.result = KRYN_E_CERT_INVALID;
    return;
  }
  KTRACE(" 2 Cert num %d  --  Cert is NOT revoked\n", number);
}

void CheckByCRL(ChainWalk &walk, KRYN_CertChain *node, int number, bool isCA, uint32_t dp_count, FetchPermission &fetch,
                const ocspStatusStruct *status) {
  CX509 &x = *node->internal->x509;
  const bool root = walk.IsRoot(node);
  const KRYN_CertChain *issuer = root ? node : node->next;
  CrlCheck check{walk, node, number, isCA, root, issuer->cert, issuer->certLen, x.GetSerialNumber(),
                 x.GetSerialNumberLen()};
  check.fetch = &fetch;
  KTRACE(" Cert num %d  number of CRL DP's is %d\n", number, dp_count);
  // The caller's CRLs for this certificate answer first.
  std::vector<uint32_t> supplied_reasons;
  switch (CheckBySuppliedCRLs(walk, node, number, isCA, issuer->cert, issuer->certLen, &supplied_reasons)) {
    case SuppliedOutcome::kDecided: return;
    case SuppliedOutcome::kNoMemory:
      walk.outcome.result = KRYN_E_NO_MEMORY;
      walk.stop = true;
      return;
    case SuppliedOutcome::kUnusable:
      if (supplied_reasons.empty()) supplied_reasons.push_back(KRYN_REASON_CRL_NOT_FOUND);
      for (const uint32_t reason : supplied_reasons) {
        if (!AppendPendingError(&check.pending, reason)) {
          walk.outcome.result = KRYN_E_NO_MEMORY;
          walk.stop = true;
          return;
        }
      }
      // Supplied but unusable, and nowhere else to look: no status, never
      // "not revoked".
      if (dp_count == 0) {
        NothingFetched(walk, check, status);
        return;
      }
      break;
    case SuppliedOutcome::kNone: break;
  }
  if (walk.cache == nullptr) {
    RecordInvalidity(&walk.outcome, node, KRYN_REASON_CRL_NOT_FOUND);
    return;
  }
  const std::vector<PointName> names = CollectNames(x, dp_count, number);
  if (check.FromCache(names, 1)) return;
  if (dp_count == 0) {
    if (check.FromIssuer()) return;
    NoStatusSource(walk, node, number);
    return;
  }
  // Points of some reasons, and CRLs of some reasons, answer together.
  const std::vector<PointName> partitions = CollectNames(x, dp_count, number, true);
  if (check.Partitions(partitions, false)) return;

  const PointName *added = nullptr;
  if (!walk.verifier->fetchCRLs) {
    KTRACE(" Cert num %d  CRL fetching is off for this verification -- only the cache answers\n", number);
  } else if (!fetch.Allowed()) {
    // The certificate's own signature did not verify: its distribution
    // points are not trusted to name the hosts to contact.
    KTRACE(" Cert num %d signature not verified -- no CRL is fetched for it\n", number);
  } else if (!names.empty()) {
    const PointName &pending_name = names.front();
    uint32_t not_pending = 1;
    PendingTicket ticket = 0;
    walk.cache->checkPendingList(pending_name.text.data(), true, &not_pending, &ticket);
    if (not_pending == 0) {
      KTRACE(" Cert num %d  waiting for List update by another process\n", number);
      walk.cache->waitForPendingFetch(pending_name.text.data(), PendingWaitMs());
      KTRACE(" Cert num %d  another process finished updating List\n", number);
      if (check.FromCache(names, 2)) return;
    }
    // A fetch of this point that failed a moment ago answers again: its
    // waiters and those right after it never all fetch at once.
    if (std::vector<uint32_t> reasons; walk.cache->failedFetches.Recent(
            pending_name.text.data(), fetch::CurrentRevocationLimits().failedFetchHoldMs, &reasons)) {
      if (ticket != 0) walk.cache->deleteFromPendingList(pending_name.text.data(), ticket);
      KTRACE(" Cert num %d  the last fetch of this point failed a moment ago -- not fetched again\n", number);
      for (const uint32_t reason : reasons) {
        if (!AppendPendingError(&check.pending, reason)) {
          walk.outcome.result = KRYN_E_NO_MEMORY;
          walk.stop = true;
          return;
        }
      }
      NothingFetched(walk, check, status);
      return;
    }
    bool stop = false;
    added = check.Fetch(names, &stop);
    // Remembered before the waiters are woken, so they find it.
    if (added == nullptr && !stop && ticket != 0) {
      std::vector<uint32_t> reasons;
      for (const KRYN_ERROR *e = check.pending; e != nullptr; e = e->next) reasons.push_back(e->reason);
      if (reasons.empty()) reasons.push_back(KRYN_REASON_CRL_NOT_FOUND);
      walk.cache->failedFetches.Record(pending_name.text.data(), reasons);
    }
    if (ticket != 0) walk.cache->deleteFromPendingList(pending_name.text.data(), ticket);
    if (stop) {
      walk.outcome.result = KRYN_E_NO_MEMORY;
      walk.stop = true;
      return;
    }
  }
  // No CRL of every reason was had: the partitions, fetched where missing.
  if (!walk.stop && (added == nullptr || crlcache::ChooseCRL(&check.admitted->entry(), isCA, " ") == nullptr) &&
      check.Partitions(partitions, true)) {
    return;
  }
  if (added != nullptr) {
    const int32_t decided = check.Decide(*added, check.admitted, VERIFY_CRL_CACHE::WhenStale::kRecord);
    if (decided == 0) {
      KTRACE(" 3 Cert num %d Exiting revocation check.  --  Cert is NOT revoked\n", number);
    } else {
      KTRACE(" 3 Cert num %d Exiting revocation check.  --  Cert is INVALID\n", number);
    }
    return;
  }
  NothingFetched(walk, check, status);
}

}  // namespace

void CheckRevocation(ChainWalk &walk, KRYN_CertChain *node, int number, bool isCA, uint32_t dp_count,
                     FetchPermission &fetch) {
  if (!walk.revocationOn) {
    KTRACE(" Cert num %d  Don't Check Revocation flag is set.\n", number);
    return;
  }
  if (walk.OtherNodeThanAsked(node)) return;
  if (walk.IsRoot(node) && walk.DontCheckRoot()) {
    KTRACE(" Cert num %d is root and the Don't check root validity flag is set\n", number);
    return;
  }
  // The no-check extension exempts the certificate that carries it (an OCSP
  // responder's own), not the certificates after it.
  if (node->internal->x509->GetOCSPNoCheckExists() != 0) {
    KTRACE(" Cert num %d has the OCSPNoCheck extension\n", number);
    return;
  }
  KTRACE(" Cert num %d Starting revocation check\n", number);
  node->reserved &= ~KRYN_NODE_NO_STATUS;
  const ocspStatusStruct *status = node->internal->ocspStatus;
  // A CRL source: a distribution point, or CRLs the caller supplied.
  const bool no_crl_source = dp_count == 0 && node->crlList == nullptr;
  if (status == nullptr) {
    if (walk.OcspOnly()) {
      KTRACE(" Cert num %d OCSP only mode and no OCSP answer -- revocation not checked\n", number);
      NoStatusSource(walk, node, number);
      return;
    }
  } else if (status->status == 0) {
    KTRACE(" Cert num %d OCSP Validated -- moving on to next cert\n", number);
    return;
  } else if (status->status == KRYN_REASON_OCSP_REVOKED) {
    KTRACE(" Cert num %d OCSP Revoked -- moving on to next cert\n", number);
    RecordOcsp(walk, node, KRYN_REASON_OCSP_REVOKED, status);
    return;
  } else if (status->status == KRYN_REASON_OCSP_UNKNOWN) {
    KTRACE(" Cert num %d OCSP Unknown\n", number);
    if (no_crl_source || walk.OcspOnly()) {
      KTRACE("ERROR: Cert num %d No CRL DP's so invalid\n", number);
      RecordOcsp(walk, node, KRYN_REASON_OCSP_UNKNOWN, status);
      return;
    }
  } else if (no_crl_source || walk.OcspOnly()) {
    if (no_crl_source) {
      KTRACE("ERROR: Cert num %d  No CRL DP's so invalid\n", number);
    } else {
      KTRACE("ERROR: Cert num %d  OCSP only mode so invalid\n", number);
    }
    RecordOcsp(walk, node, KRYN_REASON_OCSP_NO_STATUS, status);
    return;
  }
  CheckByCRL(walk, node, number, isCA, dp_count, fetch, status);
}

}  // namespace krynt::verify
