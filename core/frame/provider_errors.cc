// Names and meanings of the provider's result codes, which some calls hand
// back as they are (a key operation, a PKCS#12 MAC that fails).
#include "core/frame/errors.h"
#include "vexa/vxsx.h"
#include "vexa/vxsx_pkcs12.h"

namespace krynt {
namespace {

// Writes a row in the field order of ErrorInfo: P(VXSX_E_CRYPTO, "...") becomes {VXSX_E_CRYPTO,
// "VXSX_E_CRYPTO", "..."}. The # operator takes the argument as spelled, even where the constant
// is itself a macro, so the name shown cannot drift from the code it stands for.
#define P(name, meaning) {name, #name, meaning}
// A provider code needs a row here to be found by FindProviderError. The table is constexpr, so it
// is ready before any static constructor or load-time hook runs. Order matters only if two rows
// share a value, in which case the first one is returned.
constexpr ErrorInfo kProviderErrors[] = {
    P(VXSX_E_BAD_ARGUMENT, "the provider was given a null pointer, a bad length or a value out of range"),
    P(VXSX_E_BAD_CONTEXT, "not a live provider context"),
    P(VXSX_E_BAD_OBJECT, "not a live object of the provider context"),
    P(VXSX_E_BUFFER_TOO_SMALL, "the provider's output does not fit the buffer"),
    P(VXSX_E_NO_MEMORY, "the provider ran out of memory"),
    P(VXSX_E_UNKNOWN_ALGORITHM, "the algorithm is not known for this operation"),
    P(VXSX_E_ALGORITHM_UNAVAILABLE, "the algorithm is known but this build cannot run it"),
    P(VXSX_E_BAD_ATTRIBUTE, "an unknown attribute, or not one of this object"),
    P(VXSX_E_READ_ONLY, "the attribute cannot be changed"),
    P(VXSX_E_SENSITIVE, "the attribute is secret and never leaves the provider"),
    P(VXSX_E_WRONG_KEY, "a key of the wrong class or type for the operation"),
    P(VXSX_E_NO_OPERATION, "an operation step without its start"),
    P(VXSX_E_NULL_PROCESS_ID, "the provider was opened without a process id"),
    P(VXSX_E_SIGNATURE_INVALID, "the signature does not verify"),
    P(VXSX_E_BAD_ENCODING, "a malformed certificate, request, key or name"),
    P(VXSX_E_WRAPPED_KEY_INVALID, "not a wrapped key of this provider, or truncated or altered"),
    P(VXSX_E_WRAPPED_KEY_FOREIGN, "the key is wrapped under another storage key"),
    P(VXSX_E_STORAGE_KEY, "the storage key file or its directory is unusable, unsafe or corrupt"),
    P(VXSX_E_NO_STORAGE_KEY, "there is no storage key to wrap under"),
    P(VXSX_E_CRYPTO, "the cryptographic library failed"),
    P(VXSX_E_SELF_CHECK, "a signature just made did not verify"),
    P(VXSX_E_TEMPLATE, "an attribute template is incomplete or contradictory"),
    P(VXSX_E_KEY_MISMATCH, "the private key does not belong to the public key"),
    P(VXSX_E_REQUEST_SIGNATURE, "the certification request's own signature fails"),
    P(VXSX_E_PERMANENT_OBJECT, "the storage key cannot be destroyed"),
    P(VXSX_E_TOO_MANY_HANDLES, "the provider has no free handle"),
    P(VXSX_E_KEY_SIZE, "the key size is outside 1024 to 16384 bits"),
    P(VXSX_E_INTERNAL, "an internal provider failure"),
    P(VXSX_E_EXPLICIT_CURVE, "an EC key with explicit curve parameters; only named curves are taken"),
    P(VXSX_E_UNSUPPORTED_CURVE, "an EC key on a curve other than P-256, P-384 and P-521"),
    P(VXSX_E_UNSUPPORTED_KEY, "a key algorithm the provider does not know"),
    P(VXSX_E_BAD_PARAMETERS, "signature parameters malformed or outside what is supported"),
    P(VXSX_E_DSA_PARAMETERS, "a DSA key without domain parameters, and none inherited"),
    P(VXSX_E_BAD_PUBLIC_KEY, "a certificate's EC or Edwards key cannot be read (a truncated point, a wrong length)"),
    P(VXSX_E_PFX_INTEGRITY, "the PKCS#12 MAC fails: a wrong password or an altered file"),
    P(VXSX_E_PFX_UNSUPPORTED, "the PKCS#12 file uses a protection the provider cannot run"),
    P(VXSX_E_PFX_WORK_BUDGET, "the PKCS#12 file's MAC and encryption iteration counts together pass the budget"),
    P(VXSX_E_NOT_INITIALIZED, "the crypto provider is not open"),
};
#undef P

}  // namespace

// Searches the table from the top, one row after another. The result points into the table itself,
// so it stays valid as long as the library is loaded and must not be freed. The rows never change,
// so calls from several threads need no lock.
const ErrorInfo *FindProviderError(int32_t code) {
  // The reference matters: with a copy, the address returned would be that of a loop variable that
  // is already gone.
  for (const ErrorInfo &e : kProviderErrors)
    if (e.code == code) return &e;
  // A caller must test for null before it reads the name or meaning.
  return nullptr;
}

}  // namespace krynt
