// Exported calls of the CRL family. Each call looks its handle up in the
// process-wide handle table (CRL kind only: a certificate handle is another
// kind and is refused), checks the outputs the call requires and forwards to
// one CRL member of CX509; nothing thrown inside leaves the call.
#include "core/decode/cx509.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "src/context.h"

namespace {

using krynt::handles::Kind;

// Runs `body` on the decoder of `handle`; any exception becomes a code.
template <typename Body>
int32_t WithCRL(uint32_t handle, Body &&body) noexcept {
  // The fallback code is left at its default, so an exception other than std::bad_alloc is
  // reported as KRYN_E_DECODE.
  return krynt::api::WithContext<CX509>(Kind::kCRL, handle, body);
}

}  // namespace

extern "C" {

// The object is the same CX509 class that decodes certificates; the registered kind is what limits
// the handle to the calls of this family.
KRYNT_API int32_t KRYNT_CRLCreateContext(uint32_t *out_handle) {
  return krynt::api::CreateContext<CX509>(Kind::kCRL, out_handle);
}

KRYNT_API void KRYNT_CRLFreeContext(uint32_t handle) { krynt::api::FreeContext(Kind::kCRL, handle); }

// Comes before the info calls: they take no CRL bytes, so they can only answer from what this
// decode left in the object. The outputs go to the decoder as given, without null checks here.
KRYNT_API int32_t KRYNT_CRLDecode(uint32_t handle, const unsigned char *data, uint32_t length,
                                  const unsigned char **tbs, uint32_t *tbs_length, uint32_t *signature_type,
                                  const unicode **signature_algorithm_oid, const unsigned char **signature,
                                  uint32_t *signature_length, uint32_t *version, const unicode **issuer,
                                  const struct tm **this_update_date, const int32_t **this_update_time,
                                  const struct tm **next_update_date, const int32_t **next_update_time,
                                  uint32_t *number_of_entries, uint32_t *number_of_extensions) {
  return WithCRL(handle, [&](CX509 &c) {
    return c.DecodeCRL(data, length, tbs, tbs_length, signature_type, signature_algorithm_oid, signature,
                       signature_length, version, issuer, this_update_date, this_update_time, next_update_date,
                       next_update_time, number_of_entries, number_of_extensions);
  });
}

// The range of `index` is checked by the decoder, not here; the entry count comes from
// KRYNT_CRLDecode.
KRYNT_API int32_t KRYNT_CRLEntryInfo(uint32_t handle, uint32_t index, const unsigned char **serial,
                                     uint32_t *serial_length, const struct tm **revocation_date,
                                     const int32_t **revocation_time, uint32_t *number_of_extensions) {
  return WithCRL(handle, [&](CX509 &c) {
    return c.CRLEntryInfo(index, serial, serial_length, revocation_date, revocation_time, number_of_extensions);
  });
}

KRYNT_API int32_t KRYNT_CRLExtensionInfo(uint32_t handle, uint32_t index, uint32_t *type, const unicode **oid,
                                         unsigned char *critical, uint32_t *length, const unsigned char **encoding) {
  return WithCRL(handle, [&](CX509 &c) {
    // The decoder writes an enum while the caller passes a uint32_t, so the type goes through a
    // local. It is copied only on success and only if requested, whereas the other outputs are
    // written by the decoder directly.
    CX509::ExtensionType t = CX509::kExtNone;
    const int32_t rc = c.CRLExtensionInfo(index, &t, oid, critical, length, encoding);
    if (rc == 0 && type != nullptr) *type = t;
    return rc;
  });
}

// One index cannot name both an entry and an extension of it, so the other half comes from state
// the CX509 keeps between calls. The order of calls on a handle therefore matters.
KRYNT_API int32_t KRYNT_CRLEntryExtensionInfo(uint32_t handle, uint32_t index, uint32_t *type,
                                              const unicode **oid, unsigned char *critical, uint32_t *length,
                                              const unsigned char **value) {
  return WithCRL(handle, [&](CX509 &c) {
    CX509::ExtensionType t = CX509::kExtNone;
    const int32_t rc = c.CRLEntryExtensionInfo(index, &t, oid, critical, length, value);
    if (rc == 0 && type != nullptr) *type = t;
    return rc;
  });
}

// Takes no index at all: the answer depends on what earlier calls on this handle left in the
// decoder.
KRYNT_API int32_t KRYNT_CRLReasonCodeInfo(uint32_t handle, uint32_t *reason) {
  return WithCRL(handle, [&](CX509 &c) { return c.CRLReasonCodeInfo(reason); });
}

// Like the reason code, this is answered from the decoder's current state, so it belongs to the
// same sequence of calls.
KRYNT_API int32_t KRYNT_CRLInvalidityDateInfo(uint32_t handle, const struct tm **date, const int32_t **time) {
  return WithCRL(handle, [&](CX509 &c) { return c.CRLInvalidityDateInfo(date, time); });
}

}  // extern "C"
