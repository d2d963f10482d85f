// Opening and closing the provider, and the texts of its result codes.
#include <openssl/crypto.h>

#include <new>

#include "vexa/state.h"
#include "vexa/vxsx_pkcs12.h"

namespace {

// Opening and closing shut the gate: no call is inside meanwhile.
struct CallLock {
  CallLock() : shut(vexa::Gate()) {}
  vexa::OpenGate::Shut shut;
};

// Stays true when the provider closes, so repeated open and close cycles register the exit handler
// just once. Read and written under the call lock.
constinit bool g_cleanup_registered = false;

// libcrypto tears itself down at process exit, before the images' own
// finalisers run; a provider still open then would free its keys and
// algorithms into a library that is gone. So the provider closes itself from
// libcrypto's own exit handler (which also wipes the storage key's material),
// and a later close finds nothing left to do.
void CloseBeforeLibcryptoCleanup() {
  CallLock lock;
  vexa::State *state = vexa::CurrentState();
  // The state is unset before it is freed, so CurrentState() does not hand out a dying object. If
  // the provider is already closed, the pointer is null and the delete does nothing.
  vexa::detail::SetCurrentState(nullptr);
  delete state;
}

}  // namespace

extern "C" {

VXSX_API int32_t VXSX_Initialize(const int32_t *processId) {
  if (processId == nullptr) return VXSX_E_NULL_PROCESS_ID;
  try {
    CallLock lock;
    if (vexa::State *state = vexa::CurrentState()) {
      if (state->opens == INT32_MAX) return VXSX_E_BAD_ARGUMENT;
      ++state->opens;
      return VXSX_OK;
    }
    if (!g_cleanup_registered) {
      if (OPENSSL_atexit(CloseBeforeLibcryptoCleanup) != 1) return VXSX_E_CRYPTO;
      g_cleanup_registered = true;
    }
    // Only SHA-256 is fetched here; every other algorithm on its first use,
    // where a libcrypto without it gives that call's own failure.
    auto *state = new vexa::State(*processId);
    if (state->digest(vexa::Digest::kSha256) == nullptr) {
      delete state;
      return VXSX_E_CRYPTO;
    }
    vexa::detail::SetCurrentState(state);
    return VXSX_OK;
  } catch (const std::bad_alloc &) {
    return VXSX_E_NO_MEMORY;
  } catch (...) {
    return VXSX_E_INTERNAL;
  }
}

VXSX_API int32_t VXSX_Finalize(void) {
  try {
    CallLock lock;
    vexa::State *state = vexa::CurrentState();
    if (state == nullptr) return VXSX_E_NOT_INITIALIZED;
    // Each close undoes one opening: at a count of 2 the first close leaves 1 and keeps the state,
    // and the second reaches 0 and frees it with everything it owns.
    if (--state->opens > 0) return VXSX_OK;
    vexa::detail::SetCurrentState(nullptr);
    delete state;
    return VXSX_OK;
  } catch (...) {
    return VXSX_E_INTERNAL;
  }
}

VXSX_API const char *VXSX_ErrorText(int32_t code) {
  switch (code) {
    case VXSX_OK: return "success";
    case VXSX_E_BAD_ARGUMENT: return "bad argument";
    case VXSX_E_BAD_CONTEXT: return "not a live context";
    case VXSX_E_BAD_OBJECT: return "not a live object of this context";
    case VXSX_E_BUFFER_TOO_SMALL: return "output buffer too small";
    case VXSX_E_NO_MEMORY: return "out of memory";
    case VXSX_E_UNKNOWN_ALGORITHM: return "unknown algorithm";
    case VXSX_E_ALGORITHM_UNAVAILABLE: return "algorithm not available in this build";
    case VXSX_E_BAD_ATTRIBUTE: return "not an attribute of this object";
    case VXSX_E_READ_ONLY: return "attribute is read-only";
    case VXSX_E_SENSITIVE: return "attribute is sensitive";
    case VXSX_E_WRONG_KEY: return "wrong key for the operation";
    case VXSX_E_NO_OPERATION: return "operation not initialised";
    case VXSX_E_NULL_PROCESS_ID: return "no process id";
    case VXSX_E_SIGNATURE_INVALID: return "signature does not verify";
    case VXSX_E_BAD_ENCODING: return "malformed encoding";
    case VXSX_E_WRAPPED_KEY_INVALID: return "wrapped key is damaged or not ours";
    case VXSX_E_WRAPPED_KEY_FOREIGN: return "wrapped under another storage key";
    case VXSX_E_STORAGE_KEY: return "storage key file or its directory unusable";
    case VXSX_E_NO_STORAGE_KEY: return "no storage key";
    case VXSX_E_CRYPTO: return "libcrypto failure";
    case VXSX_E_SELF_CHECK: return "signature self-check failed";
    case VXSX_E_TEMPLATE: return "template incomplete or contradictory";
    case VXSX_E_KEY_MISMATCH: return "keys do not belong together";
    case VXSX_E_REQUEST_SIGNATURE: return "request signature does not verify";
    case VXSX_E_PERMANENT_OBJECT: return "permanent object";
    case VXSX_E_TOO_MANY_HANDLES: return "too many live handles";
    case VXSX_E_KEY_SIZE: return "key size not supported";
    case VXSX_E_INTERNAL: return "internal error";
    case VXSX_E_EXPLICIT_CURVE: return "explicit curve parameters (named curves only)";
    case VXSX_E_UNSUPPORTED_CURVE: return "curve not supported";
    case VXSX_E_UNSUPPORTED_KEY: return "key algorithm not supported";
    case VXSX_E_BAD_PARAMETERS: return "signature parameters malformed or not supported";
    case VXSX_E_DSA_PARAMETERS: return "DSA key without domain parameters";
    case VXSX_E_BAD_PUBLIC_KEY: return "public key cannot be read";
    case VXSX_E_PFX_INTEGRITY: return "the PFX's integrity check fails: wrong password or altered file";
    case VXSX_E_PFX_UNSUPPORTED: return "the PFX uses a protection algorithm this build cannot run";
    case VXSX_E_PFX_WORK_BUDGET: return "the PFX's iteration counts together pass the work budget";
    case VXSX_E_NOT_INITIALIZED: return "provider not open";
    default: return "unknown result code";
  }
}

}  // extern "C"
