// The asynchronous chain verification: each request runs on a worker of the
// bounded pool (async_pool.h).
#include "core/verify/async_pool.h"
#include "core/verify/cverifycert.h"
#include "krynt_errors.h"

namespace {

// `context` was read from the caller's word before the call returned: the
// caller may reuse that word at once.
void verifyCallbackHandler(KRYN_VerifyCallBackStruct *request, uint32_t context) {
  auto *verifier = static_cast<CVERIFYCERT *>(request->verifier);
  request->verifier = nullptr;
  request->result = verifier->verifyCertChain(request->chain, request->flags, &request->crlReason, &request->reserved,
                                              &request->revocationTime, &request->invalidityTime,
                                              &request->invalidCert, &request->invalidityReason, context,
                                              request->options);
  // The callback may release the request: it is not touched afterwards.
  request->callback(request);
  delete verifier;
}

}  // namespace

int32_t CVERIFYCERT::verifyCertChainWithCallback(KRYN_VerifyCallBackStruct *request) {
  if (request == nullptr || request->callback == nullptr) return KRYN_E_BAD_PARAMETER;
  request->verifier = this;
  const uint32_t context = request->cacheContext != nullptr ? *request->cacheContext : 0;
  // A request still queued when the process ends is dropped: its verifier
  // is released and its callback never called.
  const int32_t rc = krynt::verify::SubmitAsyncJob([request, context] { verifyCallbackHandler(request, context); },
                                                   [request] {
                                                     delete static_cast<CVERIFYCERT *>(request->verifier);
                                                     request->verifier = nullptr;
                                                   });
  if (rc != 0) request->verifier = nullptr;
  return rc;
}
