// Step 1 of a chain verification: ask OCSP responders about every
// certificate, either at the URL the options configure or at the OCSP
// locations of each certificate's authority-information-access extension.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/decode/cx509.h"
#include "core/frame/trace.h"
#include "core/ocsp/request.h"
#include "core/ocsp/response.h"
#include "core/ocsp/transport.h"
#include "core/verify/chain_walk.h"
#include "core/status/internal_data.h"
#include "krynt_encode.h"
#include "krynt_x509.h"

namespace krynt::verify {

namespace {

// Longest OCSP location taken from a certificate, in bytes.
constexpr std::size_t kLocationBytes = 513;

// Builds, sends and hands over one request about `node` to `url`. False when
// the request cannot be built, which ends the verification.
bool AskResponder(ChainWalk &walk, KRYN_CertChain *node, int number, const char *url, bool *out_handled) {
  *out_handled = false;
  DASN1_entryBlock request{nullptr, 0};
  const int32_t rc = ocsp::EncodeOCSPRequest(ocsp::kSingleNode, walk.options, node, &request);
  if (rc != 0) {
    KTRACE("ERROR: Cert num %d Error %d calling EncodeOCSPRequest\n", number, rc);
    if (walk.outcome.result == 0) walk.outcome.result = rc;
    walk.stop = true;
    return false;
  }
  unsigned char *response = nullptr;
  uint32_t response_len = 0;
  const int32_t sent = ocsp::sendOCSPRequest(url, request.length, request.data, &response_len, &response);
  std::free(request.data);
  if (sent != 0) {
    KTRACE("ERROR: Cert num %d  Error %d from sendOCSPRequest \n\n", number, sent);
    return true;
  }
  KTRACE(" Cert num %d Successfully sent OCSP Request\n", number);
  KRYN_CertChain *configured = walk.options != nullptr ? walk.options->ocspCerts : nullptr;
  const int32_t handled = ocsp::HandleOCSPResponce(walk.verifier, node, configured, response, response_len,
                                                   walk.cacheContext, walk.options, walk.flags,
                                                   walk.verifier->validationTime);
  std::free(response);
  if (handled == 0) {
    KTRACE(" Cert num %d Successfully handled OCSP Responce\n\n", number);
    *out_handled = true;
  } else {
    KTRACE("ERROR: Cert num %d  Error %d from HandleOCSPResponce \n\n", number, handled);
  }
  return true;
}

// The skips common to both modes; `indent` is the mode's leading blanks.
bool Skipped(const ChainWalk &walk, const KRYN_CertChain *node, int number, const char *indent) {
  if (walk.OtherNodeThanAsked(node)) return true;
  if (node->internal->x509->GetOCSPNoCheckExists() != 0) {
    KTRACE("%sCert num %d has the OCSPNoCheck extension\n", indent, number);
    return true;
  }
  if (walk.IsRoot(node) && walk.DontCheckRoot()) {
    KTRACE("%sCert num %d is root and the Don't check root validity flag is set\n", indent, number);
    return true;
  }
  return false;
}

void AskAtConfiguredURL(ChainWalk &walk) {
  KTRACE(" OCSP Configured URL %s\n", walk.options->ocspURL);
  int number = 1;
  for (KRYN_CertChain *node = walk.chain; node != nullptr && !walk.stop; node = node->next, ++number) {
    if (Skipped(walk, node, number, " ")) continue;
    bool handled = false;
    if (!AskResponder(walk, node, number, walk.options->ocspURL, &handled)) return;
  }
}

void AskAtCertificateLocations(ChainWalk &walk) {
  KTRACE(" Checking AIA extension for OCSP URL \n");
  int number = 1;
  for (KRYN_CertChain *node = walk.chain; node != nullptr && !walk.stop; node = node->next, ++number) {
    if (Skipped(walk, node, number, "  ")) continue;
    const CX509 &x = *node->internal->x509;
    uint32_t count = 0;
    x.numberOfAuthorityInfoAccess(&count);
    if (count == 0) {
      KTRACE("  Cert num %d has no AIA extensions -- Skipping OCSP checking\n", number);
      continue;
    }
    KTRACE("  Cert num %d has %d AIA extensions\n", number, count);
    // The locations come from the certificate: only a certificate whose
    // signature, and every signature above it, verifies may name the hosts
    // the library contacts.
    if (!PathVerifiedFrom(walk, node, number)) {
      KTRACE("  Cert num %d signature not verified -- Skipping OCSP checking\n", number);
      continue;
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t method = 0;
      unsigned char type = 0;
      const unsigned char *raw = nullptr;
      uint32_t raw_len = 0;
      const int32_t rc = x.AuthorityInfoAccessInfo(i, &method, &type, &raw, &raw_len, nullptr);
      if (rc != 0) {
        KTRACE("ERROR: Cert num %d AIA %d error %d -- continuing\n", number, i, rc);
        continue;
      }
      if (method != KRYN_AIA_OCSP || type != KRYN_ALTNAME_URI) {
        KTRACE("  Cert num %d AIA %d is not OCSP type -- continuing\n", number, i);
        continue;
      }
      // A location that would be cut, or that holds a 0, is not a URL to use.
      if (raw_len > kLocationBytes || std::memchr(raw, 0, raw_len) != nullptr) {
        KTRACE("ERROR: Cert num %d AIA %d error %d -- continuing\n", number, i, KRYN_E_BAD_PARAMETER);
        continue;
      }
      const std::string url(reinterpret_cast<const char *>(raw), raw_len);
      bool handled = false;
      if (!AskResponder(walk, node, number, url.c_str(), &handled)) return;
      if (handled) break;
    }
  }
}

}  // namespace

void RunOcspPass(ChainWalk &walk) {
  KTRACE("Step 1 -- OCSP Revocation checking\n");
  if (!walk.revocationOn) {
    KTRACE("Skipping OCSP checking because Revocation Checking is turned off.\n\n");
    return;
  }
  if (!walk.ocspOn) {
    KTRACE("Skipping OCSP checking because OCSP Checking is turned off.\n\n");
    return;
  }
  if (walk.options != nullptr && (walk.optionFlags & KRYN_OPT_USE_OCSP_URL) != 0 && walk.options->ocspURL != nullptr) {
    AskAtConfiguredURL(walk);
  } else {
    AskAtCertificateLocations(walk);
  }
}

}  // namespace krynt::verify
