// Chain preparation and the walk over the chain's certificates.
#include "core/fetch/revocation_limits.h"
#include "core/verify/chain_walk.h"

#include <memory>
#include <new>

#include "core/crlcache/cache_table.h"
#include "core/decode/cx509.h"
#include "core/fetch/read_crl.h"
#include "core/frame/trace.h"
#include "core/status/internal_data.h"
#include "core/status/recording.h"
#include "core/decode/sig_alg.h"
#include "krynt_errors.h"
#include "provider/signing.h"

namespace {

using krynt::verify::ChainWalk;
using krynt::verify::Outcome;
using krynt::verify::RecordInvalidity;
using krynt::verify::RecordOptions;

// Gives every node of a list its working data and decoded certificate.
// Returns 0, or the code that ends the verification (recorded on the node).
int32_t PrepareNodes(KRYN_CertChain *first, Outcome *outcome, bool configured) {
  // The node before this one in the list, which is the certificate this one should have issued;
  // null for the first node.
  KRYN_CertChain *previous = nullptr;
  int number = 1;
  for (KRYN_CertChain *node = first; node != nullptr; node = node->next, ++number) {
    node->numErrors = 0;
    auto *data = new (std::nothrow) InternalData;
    CX509 *x509 = data != nullptr ? new (std::nothrow) CX509 : nullptr;
    // One test covers both allocations, since x509 is also null when data could not be had. Nodes
    // before this one keep their data, which verifyCertChain releases at its end.
    if (x509 == nullptr) {
      delete data;
      RecordInvalidity(outcome, node, KRYN_REASON_GENERAL, RecordOptions{KRYN_E_NO_MEMORY});
      return KRYN_E_NO_MEMORY;
    }
    data->x509 = x509;
    data->subjectNode = previous;
    // Attached before decoding, so that after a failed Decode the clean-up in verifyCertChain
    // still finds both objects through the node.
    node->internal = data;
    const int32_t rc = x509->Decode(node->cert, node->certLen);
    if (!configured) {
      KTRACE("  Certificate #%d \n", number);
      KTRACE_U("    Subject DN %s \n", x509->GetSubjectName());
      KTRACE_U("    Issuer DN %s \n", x509->GetIssuerName());
    }
    if (rc != 0) {
      if (configured) {
        KTRACE("ERROR: OCSP Configured Cert num %d error %d ASN.1 decoding\n", number, rc);
      } else {
        KTRACE("ERROR: Cert num %d error %d ASN.1 decoding\n", number, rc);
      }
      // Whatever error Decode gave, the caller sees KRYN_E_CERT_INVALID with the decode reason;
      // the precise code appears only in the trace.
      RecordInvalidity(outcome, node, KRYN_REASON_DECODE, RecordOptions{KRYN_E_CERT_INVALID});
      return KRYN_E_CERT_INVALID;
    }
    previous = node;
  }
  return 0;
}

int CountNodes(const KRYN_CertChain *first) {
  int n = 0;
  for (; first != nullptr; first = first->next) ++n;
  return n;
}

// Leaves out outcome.result, which the callers hand back as their return value instead.
void CopyOut(const Outcome &o, uint32_t *crlReason, int32_t *revocationTime, int32_t *invalidityTime,
             KRYN_CertChain **invalidCert, uint32_t *invalidityReason) {
  *crlReason = o.crlReason;
  *revocationTime = o.revocationTime;
  *invalidityTime = o.invalidityTime;
  *invalidCert = o.invalidCert;
  *invalidityReason = o.invalidityReason;
}

// The end entity is never anyone's issuer, so the issuer-side check of
// critical extensions never looks at its own: a critical extension the
// library does not recognise (or cannot read) makes it invalid, as for any
// other certificate of the chain.
void CheckEndEntityCriticalExtensions(ChainWalk &walk, KRYN_CertChain *node, int number) {
  // The loop goes on after a hit, so each offending extension is reported, and the walk itself is
  // not stopped. The null arguments leave only the type and the critical flag to be delivered.
  CX509 *x = node->internal->x509;
  unsigned char critical = 0;
  for (CX509::ExtensionType type = x->GetFirstExtension(nullptr, &critical, nullptr, nullptr); type != CX509::kExtNone;
       type = x->GetNextExtension(nullptr, &critical, nullptr, nullptr)) {
    if (critical == 0 || (type != CX509::kExtUnknown && type != CX509::kExtDecodeError)) continue;
    KTRACE("ERROR: Cert num %d has an unrecognised critical extension -- type %d\n", number, static_cast<int>(type));
    RecordInvalidity(&walk.outcome, node, KRYN_REASON_CRITICAL_EXTENSION);
  }
}

// Step 2 for one certificate. Returns false when the walk must end.
bool GeneralChecks(ChainWalk &walk, KRYN_CertChain *node, int number, krynt::verify::FetchPermission *out_fetch) {
  using krynt::verify::FetchPermission;
  CX509 *subject = node->internal->x509;
  *out_fetch = FetchPermission(false);
  // Only the first node qualifies, and only when it has an issuer: a chain of one certificate is
  // handled as a root below.
  if (node == walk.chain && node->next != nullptr && (walk.flags & KRYN_DONT_CHECK_CERTIFICATE) == 0) {
    CheckEndEntityCriticalExtensions(walk, node, number);
  }
  // No signature is checked on this path, so the permission starts from this node itself, not from
  // its issuer as at the end of the function.
  if ((walk.flags & KRYN_DONT_CHECK_CERTIFICATE) != 0) {
    KTRACE(" Cert num %d  Don't Check Certificate flag is set.\n", number);
    *out_fetch = FetchPermission(walk, node, number, true);
    return true;
  }
  // The root is known by position alone, as the last node of the list. It has no issuer node to be
  // checked against, so verifyCertificate is not called for it.
  if (node->next == nullptr) {
    KTRACE(" Cert num %d  This is the Root Certificate.\n", number);
    *out_fetch = FetchPermission(true);
    return true;
  }
  KRYN_CertChain *issuer = node->next;
  krynt::verify::CertCheckReport report;
  // The failing node and its reason go straight into the walk's outcome, while the code comes back
  // in rc and is merged into outcome.result below.
  const int32_t rc = walk.verifier->verifyCertificate(node, issuer, &walk.outcome.invalidCert, issuer->cert,
                                                      issuer->certLen, issuer->internal->x509, subject,
                                                      &walk.outcome.invalidityReason, &report);
  // Lack of memory says nothing about the certificate, so it replaces any earlier result and ends
  // the walk; the stop flag also keeps the chain-wide checks from running.
  if (rc == KRYN_E_NO_MEMORY) {
    walk.outcome.result = KRYN_E_NO_MEMORY;
    walk.stop = true;
    return false;
  }
  // Any other failure becomes KRYN_E_CERT_INVALID, unless an earlier result is already there. The
  // function still returns true, so revocation is checked for an invalid certificate as well.
  if (rc != 0 && walk.outcome.result == 0) walk.outcome.result = KRYN_E_CERT_INVALID;
  // The hosts this certificate names are contacted only when its own
  // signature and every signature above it verify.
  *out_fetch = walk.revocationOn ? FetchPermission(walk, issuer, number + 1, report.signatureVerified)
                                 : FetchPermission(report.signatureVerified);
  return true;
}

}  // namespace

namespace krynt::verify {

// Tests one link only: whether the signature on this node verifies against the next node's
// certificate. Dates, extensions and the links above are not looked at; PathVerifiedFrom combines
// the links. The last node has nothing above it and counts as verified.
bool SignatureVerifiedForFetch(const KRYN_CertChain *node) {
  if (node->next == nullptr) return true;
  const CX509 *subject = node->internal->x509;
  const KRYN_CertChain *issuer = node->next;
  if (!subject->SignatureAlgorithmsMatch()) return false;
  DASN1_entryBlock oid{};
  // Only success matters here: an algorithm whose OID cannot be read counts as unverified, and the
  // block itself is not used further.
  if (krynt::decode::ReadAlgorithmOID(subject->GetSignatureAlgorithmElement(),
                                      subject->GetSignatureAlgorithmElementLen(), &oid) != 0) {
    return false;
  }
  return checkSignatureWithAlgorithm(issuer->cert, issuer->certLen, subject->GetSignatureAlgorithmElement(),
                                     subject->GetSignatureAlgorithmElementLen(), subject->GetUnsignedCertificate(),
                                     subject->GetUnsignedCertificateLen(), subject->GetSignature(),
                                     subject->GetSignatureLen()) == 0;
}

// Tells whether this node's signature and all those above it verify, remembering each answer so
// that a link is checked at most once per walk. In a chain of four with nothing known, number 2
// gives first = 1; top climbs to 4, and slots 3, 2 and 1 are filled in that order. A later call
// for number 1 stops at slot 1 and checks only slot 0.
bool PathVerifiedFrom(ChainWalk &walk, const KRYN_CertChain *node, int number) {
  // Built on the first call and kept for the walk, so the list must not change meanwhile. In
  // verified_from, -1 means not yet known, 0 refused and 1 verified.
  if (walk.nodes.empty()) {
    for (const KRYN_CertChain *n = walk.chain; n != nullptr; n = n->next) walk.nodes.push_back(n);
    walk.verified_from.assign(walk.nodes.size(), -1);
  }
  const std::size_t first = static_cast<std::size_t>(number - 1);
  // The range tests come before the indexing: number 0 would wrap to a huge index. A node that is
  // not at the given place in walk.chain has no slot, so only its own link is tested and the
  // answer is not kept.
  if (number < 1 || first >= walk.nodes.size() || walk.nodes[first] != node) return SignatureVerifiedForFetch(node);
  // Up to the first node whose answer is known (or the root), then back down.
  std::size_t top = first;
  while (top < walk.nodes.size() && walk.verified_from[top] < 0) ++top;
  // When no answer is known up to the end of the list, the start value is true, because nothing
  // lies above the root.
  bool above = top >= walk.nodes.size() || walk.verified_from[top] != 0;
  // Runs from top - 1 down to first, both included; with top equal to first the body is skipped
  // and the stored answer is used. After one failed link the && skips the remaining signature
  // checks and marks every lower node 0.
  for (std::size_t i = top; i-- > first;) {
    above = above && SignatureVerifiedForFetch(walk.nodes[i]);
    walk.verified_from[i] = above ? 1 : 0;
  }
  return walk.verified_from[first] != 0;
}

}  // namespace krynt::verify

// Needs nodes that PrepareNodes has already given their internal data. The result parameters
// except reserved are read as well as written: they seed the outcome, so they must be initialised
// by the caller.
int32_t CVERIFYCERT::internalVerifyCertChain(KRYN_CertChain *chain, uint32_t flags, uint32_t *crlReason,
                                             uint32_t *reserved, int32_t *revocationTime, int32_t *invalidityTime,
                                             KRYN_CertChain **invalidCert, uint32_t *invalidityReason,
                                             uint32_t cacheContext, KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  KTRACE("--- Entering internalVerifyCertChain\n");
  // VerifyResponderChain enters here on the same object, so the count of a run already under way
  // is put back on both ways out.
  const uint32_t saved_count = certCount;
  certCount = 0;
  ChainWalk walk;
  walk.verifier = this;
  walk.chain = chain;
  walk.flags = flags;
  walk.cacheContext = cacheContext;
  walk.cacheHold = krynt::crlcache::HoldCRLCache(static_cast<int32_t>(cacheContext));
  // Freed since the caller looked: a private context names no cache any
  // more; the process-wide one is made again.
  if (walk.cacheHold == nullptr && cacheContext == 0) {
    krynt::crlcache::createGlobalCRLCache();
    walk.cacheHold = krynt::crlcache::HoldCRLCache(0);
  }
  // The early return leaves the caller's result values as they were, since nothing has been copied
  // out or cleared yet.
  if (walk.cacheHold == nullptr) {
    certCount = saved_count;
    KTRACE("--- Exiting internalVerifyCertChain with ccode = %d\n", KRYN_E_BAD_HANDLE);
    return KRYN_E_BAD_HANDLE;
  }
  // A plain pointer borrowed from cacheHold, which has to stay in place as long as the walk uses
  // the cache.
  walk.cache = walk.cacheHold.get();
  walk.options = options;
  walk.optionFlags = options != nullptr ? options->flags : KRYN_OPT_DEFAULT;
  walk.revocationOn = (flags & KRYN_DONT_CHECK_REVOCATION) == 0;
  walk.ocspOn = (walk.optionFlags & KRYN_OPT_NO_OCSP) == 0;
  // The caller's first failure, if any, stays the first.
  walk.outcome.invalidCert = *invalidCert;
  walk.outcome.invalidityReason = *invalidityReason;
  walk.outcome.crlReason = *crlReason;
  walk.outcome.revocationTime = *revocationTime;
  walk.outcome.invalidityTime = *invalidityTime;
  *reserved = 0;

  krynt::verify::RunOcspPass(walk);

  int number = 1;
  // The number is the node's position counted from 1, which PathVerifiedFrom relies on to find the
  // node's slot.
  for (KRYN_CertChain *node = chain; node != nullptr && !walk.stop; node = node->next, ++number) {
    KTRACE("Cert %d -- Step 2 -- General certificate checks\n", number);
    ++certCount;
    CX509 *subject = node->internal->x509;
    const unsigned char *ca = nullptr;
    const uint32_t *path = nullptr;
    uint32_t present = 0;
    subject->GetBasicConstraintsInfo(&ca, &path, &present);
    // The return value of GetBasicConstraintsInfo is not looked at; the zero and null starting
    // values make a certificate count as no CA unless presence, pointer and flag all say so.
    const bool isCA = present != 0 && ca != nullptr && *ca != 0;
    if (isCA) {
      KTRACE(" Basic Constraints: Cert num %d is a CA \n", number);
    } else {
      KTRACE(" Basic Constraints: Cert num %d does not have Basic Contstraints encoded.\n", number);
    }
    uint32_t dp_count = 0;
    // Having no distribution points is normal and goes on. On another error the node is recorded
    // as invalid and passed over, without general or revocation checks, while the walk continues
    // with its issuer.
    if (const int32_t rc = subject->CRLDistributionPointsInfo(&dp_count); rc != 0 && rc != KRYN_E_NOT_PRESENT) {
      KTRACE("ERROR: Cert num %d  Error %d from CRLDistributionPointsInfo \n", number, rc);
      RecordInvalidity(&walk.outcome, node, KRYN_REASON_GENERAL);
      continue;
    }
    // Starts as a refusal; GeneralChecks puts in the permission that the revocation step receives.
    krynt::verify::FetchPermission fetch(false);
    if (!GeneralChecks(walk, node, number, &fetch)) break;

    KTRACE("Cert %d -- Step 3 -- Revocation checking\n", number);
    krynt::verify::CheckRevocation(walk, node, number, isCA, dp_count, fetch);
  }

  // These checks look at the chain as a whole, so they wait until the loop is over. An invalid
  // certificate does not prevent them; only a stopped walk or the caller's flag does.
  if (!walk.stop && (flags & KRYN_DONT_CHECK_CERTIFICATE) == 0) {
    KTRACE("Name constraints\n");
    krynt::verify::CheckChainNameConstraints(walk);
    KTRACE("Policy processing\n");
    krynt::verify::CheckChainPolicies(walk);
    krynt::verify::CheckChainAlgorithms(walk);
  }

  certCount = saved_count;
  const int32_t result = walk.outcome.result;
  // Done on success too. Where nothing was recorded, this returns the values the outcome was
  // seeded with, so a caller's earlier failure survives.
  CopyOut(walk.outcome, crlReason, revocationTime, invalidityTime, invalidCert, invalidityReason);
  KTRACE("--- Exiting internalVerifyCertChain with ccode = %d\n", result);
  if (result == KRYN_E_CERT_INVALID) {
    KTRACE("  Invalidity Reason = %d\n", walk.outcome.invalidityReason);
    if (walk.outcome.invalidityReason == KRYN_REASON_REVOKED) KTRACE("     CRL Reason = %d\n", walk.outcome.crlReason);
  }
  return result;
}

// The outer call around internalVerifyCertChain: it clears the results, decodes the chain and the
// configured OCSP certificates, runs the walk, and releases the working data. That data hangs on
// the caller's own nodes meanwhile, so two verifications must not share a node at the same time.
int32_t CVERIFYCERT::verifyCertChain(KRYN_CertChain *chain, uint32_t flags, uint32_t *crlReason, uint32_t *reserved,
                                     int32_t *revocationTime, int32_t *invalidityTime, KRYN_CertChain **invalidCert,
                                     uint32_t *invalidityReason, uint32_t cacheContext,
                                     KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  KTRACE("--- Entering verifyCertChain\n");
  // Every CRL fetch and OCSP exchange of this verification ends by one
  // deadline, however many sources it asks.
  const krynt::fetch::VerificationDeadline deadline;
  *invalidityReason = 0;
  *invalidCert = nullptr;
  *crlReason = 0;
  *reserved = 0;
  *revocationTime = 0;
  *invalidityTime = 0;
  certCount = 0;
  if (krynt::crlcache::CRLCacheAt(0) == nullptr) krynt::crlcache::createGlobalCRLCache();
  int32_t result = 0;
  // The range test must come first: it keeps a value such as 0xFFFFFFFF from reaching the lookup
  // as a negative slot. The cache may still vanish after this test, which is why the walk takes
  // its own hold.
  if (cacheContext >= static_cast<uint32_t>(krynt::crlcache::kCacheSlots) ||
      krynt::crlcache::CRLCacheAt(static_cast<int32_t>(cacheContext)) == nullptr) {
    result = KRYN_E_BAD_HANDLE;
  } else {
    Outcome outcome;
    // Preparation records into an outcome of its own, copied out only if it fails; the walk starts
    // from the cleared results.
    result = PrepareNodes(chain, &outcome, false);
    KRYN_CertChain *configured = options != nullptr ? options->ocspCerts : nullptr;
    if (result == 0 && configured != nullptr) {
      KTRACE("OCSP Configured Certificates passed in\n");
      result = PrepareNodes(configured, &outcome, true);
      KTRACE(" %d OCSP configured certificates\n", CountNodes(configured));
    }
    // After successful preparation, a null chain skips the walk and leaves the result at 0.
    if (result != 0) {
      CopyOut(outcome, crlReason, revocationTime, invalidityTime, invalidCert, invalidityReason);
    } else if (chain != nullptr) {
      result = internalVerifyCertChain(chain, flags, crlReason, reserved, revocationTime, invalidityTime,
                                       invalidCert, invalidityReason, cacheContext, options);
    }
  }
  // Reached after success and failure alike. From here on node->internal must not be used, though
  // invalidCert may still point at a node, which belongs to the caller.
  free_InternalDataFromKRYN_CertChain(chain);
  if (options != nullptr) free_InternalDataFromKRYN_CertChain(options->ocspCerts);
  KTRACE("--- Exiting verifyCertChain   ccode = %d\n", result);
  return result;
}

// Runs the walk without preparing or releasing nodes and without setting a deadline, so the caller
// must have prepared the chain and remains in charge of its data.
int32_t CVERIFYCERT::VerifyResponderChain(KRYN_CertChain *chain, uint32_t flags, uint32_t cacheContext,
                                          KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  // Zeroed because the walk takes these as an earlier failure to preserve. The details are then
  // dropped, and the caller learns only the return code.
  uint32_t crl_reason = 0, reserved = 0, reason = 0;
  int32_t revocation_time = 0, invalidity_time = 0;
  KRYN_CertChain *invalid = nullptr;
  return internalVerifyCertChain(chain, flags, &crl_reason, &reserved, &revocation_time, &invalidity_time, &invalid,
                                 &reason, cacheContext, options);
}

int32_t CVERIFYCERT::readCRL(uint8_t nameType, const char *uri, const unicode *name, crl_List **entry,
                             const KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  // The leading :: selects the free function; without it the name would find this member, and the
  // call would recurse.
  return ::readCRL(nameType, uri, name, entry, options);
}

int32_t CVERIFYCERT::readCRLX500(const unicode *name, crl_List **entry, const KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  return ::readCRLX500(name, entry, options);
}
