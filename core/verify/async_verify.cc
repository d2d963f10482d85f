// The asynchronous chain verification: one detached worker per request.
#include <system_error>
#include <thread>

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
  try {
    std::thread(verifyCallbackHandler, request, context).detach();
  } catch (const std::system_error &e) {
    request->verifier = nullptr;
    return e.code().value() != 0 ? e.code().value() : KRYN_E_NO_MEMORY;
  } catch (...) {
    request->verifier = nullptr;
    return KRYN_E_NO_MEMORY;
  }
  return 0;
}
