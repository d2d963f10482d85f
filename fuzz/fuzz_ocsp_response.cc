// OCSP response handling: each input is handed to HandleOCSPResponce as the
// answer about a leaf (its status record made by our own request encoder)
// whose issuer is the CA that signed the seed answers, on a real verifier.
// The result must be one of the handler's codes, the leaf's status record
// must hold a value the chain walk knows, and a refused answer must leave it
// unanswered (33).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/decode/cx509.h"
#include "core/ocsp/request.h"
#include "core/ocsp/response.h"
#include "core/verify/cverifycert.h"
#include "core/status/internal_data.h"
#include "core/status/ocsp_status.h"
#include "fuzz/ocsp_response_certs.h"
#include "krynt_errors.h"
#include "provider/vxs.h"

namespace {

struct Node {
  KRYN_CertChain chain{};
  Node(const unsigned char *der, unsigned int len) {
    chain.cert = const_cast<unsigned char *>(der);
    chain.certLen = len;
    chain.internal = new InternalData;
    chain.internal->x509 = new CX509;
    if (chain.internal->x509->Decode(der, len) != 0) __builtin_trap();
  }
};

struct Fixture {
  Node leaf{kFuzzLeafDer, kFuzzLeafDer_len};
  Node ca{kFuzzCaDer, kFuzzCaDer_len};
  CVERIFYCERT verifier;
  Fixture() {
    if (VXS_InitIfClosed() != 0) __builtin_trap();
    leaf.chain.next = &ca.chain;
    DASN1_entryBlock request{nullptr, 0};
    if (krynt::ocsp::EncodeOCSPRequest(krynt::ocsp::kSingleNode, nullptr, &leaf.chain, &request) != 0)
      __builtin_trap();
    std::free(request.data);
  }
};

// 0, the first octet of an unsuccessful responseStatus (1 to 255: the value
// is handed back as it came), or one of the library's negative codes.
bool Known(int32_t rc) { return rc <= 255; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fixture *f = new Fixture;
  if (size > UINT32_MAX) return 0;
  ocspStatusStruct &status = *f->leaf.chain.internal->ocspStatus;
  status.status = KRYN_REASON_OCSP_NO_STATUS;
  status.resultCode = 0;
  // The responder's chain is verified without revocation: nothing here may
  // reach the network.
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_USE_OCSP_URL | KRYN_OPT_OCSP_ONLY;
  const int32_t rc = krynt::ocsp::HandleOCSPResponce(&f->verifier, &f->leaf.chain, nullptr, data,
                                                     static_cast<uint32_t>(size), 0, &options,
                                                     KRYN_DONT_CHECK_ROOT_VALIDITY);
  if (!Known(rc)) __builtin_trap();
  if (status.status != 0 && status.status != KRYN_REASON_OCSP_NO_STATUS && status.status != KRYN_REASON_OCSP_REVOKED &&
      status.status != KRYN_REASON_OCSP_UNKNOWN)
    __builtin_trap();
  // An answer that is refused in any part is not used in any part.
  if (rc != 0 && status.status != KRYN_REASON_OCSP_NO_STATUS) __builtin_trap();
  // The caller's options are never written.
  if (options.flags != (KRYN_OPT_USE_OCSP_URL | KRYN_OPT_OCSP_ONLY)) __builtin_trap();
  return 0;
}
