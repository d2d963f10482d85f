// Exported calls of the CRL family. Each call looks its handle up in the
// process-wide handle table (CRL kind only: a certificate handle is another
// kind and is refused), checks the outputs the call requires and forwards to
// one CRL member of CX509; nothing thrown inside leaves the call.
#include "core/decode/cx509.h"
#include "core/decode/general_name.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "src/context.h"

namespace {

using krynt::handles::Kind;

// Runs `body` on the decoder of `handle`; any exception becomes a code.
template <typename Body>
int32_t WithCRL(uint32_t handle, Body &&body) noexcept {
  // Certificates and CRLs share the class CX509, so the kind is what keeps them apart. A refused
  // handle gives KRYN_E_BAD_HANDLE, std::bad_alloc gives KRYN_E_NO_MEMORY, and any other exception
  // gives KRYN_E_DECODE.
  return krynt::api::WithContext<CX509>(Kind::kCRL, handle, body);
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_CRLCreateContext(uint32_t *out_handle) {
  // On failure the caller's variable holds 0xFFFFFFFF, provided `out_handle` itself is not null,
  // so later calls with it are refused.
  return krynt::api::CreateContext<CX509>(Kind::kCRL, out_handle);
}

KRYNT_API void KRYNT_CRLFreeContext(uint32_t handle) { krynt::api::FreeContext(Kind::kCRL, handle); }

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

KRYNT_API int32_t KRYNT_CRLDecodeInPlace(uint32_t handle, const unsigned char *data, uint32_t length,
                                         const unsigned char **tbs, uint32_t *tbs_length, uint32_t *signature_type,
                                         const unicode **signature_algorithm_oid, const unsigned char **signature,
                                         uint32_t *signature_length, uint32_t *version, const unicode **issuer,
                                         const struct tm **this_update_date, const int32_t **this_update_time,
                                         const struct tm **next_update_date, const int32_t **next_update_time,
                                         uint32_t *number_of_entries, uint32_t *number_of_extensions) {
  return WithCRL(handle, [&](CX509 &c) {
    // Decoding and reporting are separate steps here, while KRYNT_CRLDecode leaves both to one
    // member. A failed decode returns before CRLGetInfo runs, so this path writes none of the
    // outputs.
    const int32_t rc = c.DecodeCRLInPlace(data, length);
    if (rc != 0) return rc;
    c.CRLGetInfo(tbs, tbs_length, signature_type, signature_algorithm_oid, signature, signature_length, version,
                 issuer, this_update_date, this_update_time, next_update_date, next_update_time, number_of_entries,
                 number_of_extensions);
    return 0;
  });
}

KRYNT_API int32_t KRYNT_CRLReadEntry(uint32_t handle, uint32_t position, const unsigned char **serial,
                                     uint32_t *serial_length, const struct tm **revocation_date,
                                     int64_t *revocation_time, uint32_t *number_of_extensions) {
  return WithCRL(handle, [&](CX509 &c) {
    // No decoded CRL: nothing to read (as the other entry queries say).
    if (c.GetASN1CRLIssuerNameLen() == 0) return KRYN_E_NOT_PRESENT;
    // The revocation time is delivered by value in 64 bits, whereas KRYNT_CRLEntryInfo delivers a
    // pointer to 32-bit values. The two calls are not interchangeable for a caller.
    return c.CRLReadEntry(position, serial, serial_length, revocation_date, revocation_time, number_of_extensions);
  });
}

KRYNT_API int32_t KRYNT_CRLInfo(uint32_t handle, KRYN_CRLInfo *info) {
  // The caller must set `size` first. A smaller structure is refused because the assignment below
  // writes all of KRYN_CRLInfo; a larger one is accepted and its tail is left alone.
  if (info == nullptr || info->size < sizeof(KRYN_CRLInfo)) return KRYN_E_BAD_PARAMETER;
  return WithCRL(handle, [&](CX509 &c) {
    // A decoded CRL has an issuer (a required field).
    if (c.GetASN1CRLIssuerNameLen() == 0) return KRYN_E_NOT_PRESENT;
    // Clearing the structure would also wipe `size`, so it is saved and put back. The clearing
    // gives every field that is not filled below a defined zero, and it happens only once a
    // decoded CRL is known to exist.
    const uint32_t size = info->size;
    *info = KRYN_CRLInfo{};
    info->size = size;
    info->nextUpdatePresent = c.HasNextUpdate() ? 1u : 0u;
    // "Absent" from the readers is 0 with a null value.
    const auto status = [](int32_t rc, const unsigned char *value) {
      // Three outcomes are kept apart: an error code passes through unchanged, 0 with a null value
      // becomes KRYN_E_NOT_PRESENT, and 0 with a value stays 0.
      return rc == 0 && value == nullptr ? KRYN_E_NOT_PRESENT : rc;
    };
    const unsigned char *number = nullptr;
    uint32_t length = 0;
    // The reader writes to locals, so a number that is absent or malformed leaves its fields in
    // `info` at zero and only the status tells why.
    int32_t rc = c.CRLNumberInfo(&length, &number);
    info->crlNumberStatus = status(rc, number);
    if (info->crlNumberStatus == 0) {
      info->crlNumber = number;
      info->crlNumberLength = length;
    }
    // Reset because the locals are reused. If the next reader reported absence without writing
    // them, the CRL number would otherwise be taken for the base CRL number.
    number = nullptr;
    length = 0;
    rc = c.DeltaCRLIndicatorInfo(&length, &number);
    info->deltaStatus = status(rc, number);
    if (info->deltaStatus == 0) {
      info->baseCRLNumber = number;
      info->baseCRLNumberLength = length;
    }
    unsigned char user = 0, ca = 0, some = 0, indirect = 0;
    const unicode *relative = nullptr;
    // The four outputs passed as null are not needed: the full name is fetched as a list below,
    // and the reasons through their own getter.
    rc = c.IssuingDistPtInfo(nullptr, nullptr, nullptr, nullptr, &relative, &user, &ca, &some, &indirect);
    // A result of 0 does not by itself prove that the extension is there, since its flags may all
    // be 0 as well. The separate query tells an absent extension from one that sets nothing.
    if (rc == 0 && !c.HasCRLExtension(CX509::kExtIssuingDistributionPoint)) rc = KRYN_E_NOT_PRESENT;
    info->issuingDistPtStatus = rc;
    if (rc == 0) {
      uint32_t flags = 0;
      // The count serves twice, as the test for KRYN_IDP_FULL_NAME and as the number of names
      // KRYNT_CRLIssuingDistPtName can be asked for. A point with one full name, restricted to
      // user certificates, yields KRYN_IDP_FULL_NAME | KRYN_IDP_ONLY_USER_CERTS and a count of 1.
      const uint32_t names = krynt::decode::GeneralNameCount(c.GetIssuingDistPtFullName());
      if (names != 0) flags |= KRYN_IDP_FULL_NAME;
      if (relative != nullptr) flags |= KRYN_IDP_RELATIVE_NAME;
      if (user != 0) flags |= KRYN_IDP_ONLY_USER_CERTS;
      if (ca != 0) flags |= KRYN_IDP_ONLY_CA_CERTS;
      if (some != 0) flags |= KRYN_IDP_ONLY_SOME_REASONS;
      if (indirect != 0) flags |= KRYN_IDP_INDIRECT_CRL;
      if (c.GetIssuingDistPtAttributeCertsOnly()) flags |= KRYN_IDP_ONLY_ATTRIBUTE_CERTS;
      info->issuingDistPtFlags = flags;
      info->issuingDistPtReasons = c.GetIssuingDistPtReasons();
      info->issuingDistPtNameCount = names;
      info->issuingDistPtRelativeName = relative;
    }
    // The call succeeds even when a single extension could not be read. Callers must check the
    // three status fields before using the values that belong to them.
    return 0;
  });
}

KRYNT_API int32_t KRYNT_CRLIssuingDistPtName(uint32_t handle, uint32_t index, unsigned char *type,
                                             const unsigned char **raw, uint32_t *length, const unicode **text) {
  return WithCRL(handle, [&](CX509 &c) {
    const generalNameStruct *list = c.GetIssuingDistPtFullName();
    // Covers a CRL without a full name in its distribution point. The range of `index` is left to
    // GeneralNameAt.
    if (list == nullptr) return KRYN_E_NOT_PRESENT;
    return krynt::decode::GeneralNameAt(list, index, type, raw, length, text);
  });
}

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
    // The member writes an enum, while the exported type is uint32_t, so a local stands between
    // them. The caller's `type` is optional and is written only on success.
    CX509::ExtensionType t = CX509::kExtNone;
    const int32_t rc = c.CRLExtensionInfo(index, &t, oid, critical, length, encoding);
    if (rc == 0 && type != nullptr) *type = t;
    return rc;
  });
}

KRYNT_API int32_t KRYNT_CRLEntryExtensionInfo(uint32_t handle, uint32_t index, uint32_t *type,
                                              const unicode **oid, unsigned char *critical, uint32_t *length,
                                              const unsigned char **value) {
  // No argument names the entry: `index` counts extensions, and the entry they belong to follows
  // from the state of the decoder behind the handle.
  return WithCRL(handle, [&](CX509 &c) {
    CX509::ExtensionType t = CX509::kExtNone;
    const int32_t rc = c.CRLEntryExtensionInfo(index, &t, oid, critical, length, value);
    if (rc == 0 && type != nullptr) *type = t;
    return rc;
  });
}

KRYNT_API int32_t KRYNT_CRLReasonCodeInfo(uint32_t handle, uint32_t *reason) {
  // Like the entry extensions, the reason code is looked up without an entry position, so the
  // answer depends on earlier calls made on the same handle.
  return WithCRL(handle, [&](CX509 &c) { return c.CRLReasonCodeInfo(reason); });
}

KRYNT_API int32_t KRYNT_CRLInvalidityDateInfo(uint32_t handle, const struct tm **date, const int32_t **time) {
  return WithCRL(handle, [&](CX509 &c) { return c.CRLInvalidityDateInfo(date, time); });
}

}  // extern "C"
