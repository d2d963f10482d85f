// Exported calls of the certificate (x509) family. Each call looks its
// handle up in the process-wide handle table (certificate kind only: a CRL
// handle is another kind and is refused), checks the outputs the call
// requires and forwards to one member of CX509; nothing thrown inside leaves
// the call.
#include "core/decode/algorithm_name.h"
#include "core/decode/cx509.h"
#include "core/decode/fingerprint.h"
#include "provider/vxs.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "src/context.h"

namespace {

using krynt::handles::Kind;

// Runs `body` on the certificate of `handle`; any exception becomes a code.
// Any use but the walk by position ends that walk's resume point.
template <typename Body>
int32_t WithX509(uint32_t handle, Body &&body) noexcept {
  return krynt::api::WithContext<CX509>(Kind::kX509, handle, [&](CX509 &x) {
    // Cleared before the body runs, so a call that fails or throws ends the walk as well. The next
    // KRYNT_x509GetExtensionData then starts again from the first extension.
    x.ExportedWalk().valid = false;
    return body(x);
  });
}

// Stores a value unless the caller passed null for an output it does not want. T is deduced from
// both arguments, so their types must match exactly; a value of another type needs a cast at the
// call.
template <typename T>
void Put(T *out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

extern "C" {

KRYNT_API int32_t KRYNT_x509CreateContext(uint32_t *out_handle) {
  return krynt::api::CreateContext<CX509>(Kind::kX509, out_handle);
}

// There is no return value, so a caller does not learn whether the handle was a good one.
KRYNT_API void KRYNT_x509FreeContext(uint32_t handle) { krynt::api::FreeContext(Kind::kX509, handle); }

KRYNT_API int32_t KRYNT_x509DecodeCertificate(
    uint32_t handle, const unsigned char *data, uint32_t length, const unsigned char **unsigned_certificate,
    uint32_t *unsigned_certificate_length, const unsigned char **signature, uint32_t *signature_length,
    const unsigned char **serial_number, uint32_t *serial_number_length, const unsigned char **modulus,
    uint32_t *modulus_length, const unsigned char **exponent, uint32_t *exponent_length,
    const unicode **key_algorithm_oid, const unicode **signature_algorithm_oid, const unicode **subject,
    const unicode **issuer, const struct tm **start_date, const struct tm **end_date,
    const int32_t **start_time, const int32_t **end_time, uint32_t *number_of_extensions, uint32_t *version,
    uint32_t *key_size) {
  return WithX509(handle, [&](CX509 &x) {
    // A failed decode returns before the first Put, so the caller's outputs keep their old
    // contents.
    const int32_t rc = x.Decode(data, length);
    if (rc != 0) return rc;
    // Each output is optional, as Put skips null. For the pointer outputs only the address is
    // handed over and no bytes are copied here, so a caller that needs a field after it frees the
    // handle or decodes again must take its own copy.
    Put(unsigned_certificate, x.GetUnsignedCertificate());
    Put(unsigned_certificate_length, x.GetUnsignedCertificateLen());
    Put(signature, x.GetSignature());
    Put(signature_length, x.GetSignatureLen());
    Put(serial_number, x.GetSerialNumber());
    Put(serial_number_length, x.GetSerialNumberLen());
    Put(modulus, x.GetKeyModulus());
    Put(modulus_length, x.GetKeyModulusLen());
    Put(exponent, x.GetKeyExponent());
    Put(exponent_length, x.GetKeyExponentLen());
    Put(key_algorithm_oid, x.GetPublicKeyAlgorithmOID());
    Put(signature_algorithm_oid, x.GetSignatureKeyAlgorithmOID());
    Put(subject, x.GetSubjectName());
    Put(issuer, x.GetIssuerName());
    Put(start_date, x.GetStartDate());
    Put(end_date, x.GetEndDate());
    Put(start_time, x.GetStartTime());
    Put(end_time, x.GetEndTime());
    Put(number_of_extensions, x.GetNumberOfExtensions());
    Put(version, x.GetVersionNumber());
    Put(key_size, x.GetKeySize());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509GetExtensionData(uint32_t handle, uint32_t index, uint32_t *type, const unicode **oid,
                                             unsigned char *critical, uint32_t *length,
                                             const unsigned char **encoding) {
  // Calls WithContext directly because WithX509 would clear the resume point before it could be
  // used.
  return krynt::api::WithContext<CX509>(Kind::kX509, handle, [&](CX509 &x) {
    // Walk to the index-th extension; each visit decodes again, and the
    // visit past the last one reports type 0 with empty outputs. A call for
    // the position after the one the previous call reached, with nothing in
    // between, finds the object as a walk to just before it leaves it, so
    // it visits that one record only: reading every extension by position
    // costs one visit each, not a walk each.
    CX509::PositionWalk &resume = x.ExportedWalk();
    CX509::ExtensionType t;
    // Reading 0, 1, 2 in turn walks once for 0, which sets next_index to 1; calls 1 and 2 then
    // match and visit one record each. Asking for 4 after 2 does not match, as next_index is 3,
    // and walks from the start. Position 0 is a fresh start in every case.
    if (resume.valid && index != 0 && index == resume.next_index) {
      t = x.GetExtensionAt(resume.next, oid, critical, length, encoding);
    } else {
      // Cleared first, so that a walk broken off by an exception leaves no resume point that
      // disagrees with the object.
      resume.valid = false;
      t = x.GetFirstExtension(oid, critical, length, encoding);
      // The caller's outputs are written anew on each visit, and those of the last visit remain.
      // With 3 extensions and index 10, the first visit and three more reach kExtNone and the loop
      // stops there, well short of 10 steps.
      for (uint32_t i = 0; i < index && t != CX509::kExtNone; ++i)
        t = x.GetNextExtension(oid, critical, length, encoding);
    }
    // For index UINT32_MAX the sum below wraps to 0, which is no following position, so no resume
    // point is kept.
    resume.valid = index != UINT32_MAX;
    resume.next_index = index + 1;
    // Must be read after the visit above, which moves the object on to its next pending extension.
    resume.next = x.GetPendingExtension();
    // Running past the end is not an error: the call still returns 0, and a caller looping over
    // positions stops when the type is 0. The cast gives Put the same type on both sides.
    Put(type, static_cast<uint32_t>(t));
    return 0;
  });
}

KRYNT_API const char *KRYNT_AlgorithmName(const char *dottedOid) {
  return krynt::decode::AlgorithmNameOfOid(dottedOid);
}

// Takes a signature type number, where KRYNT_AlgorithmName takes a dotted OID string. Neither call
// needs a certificate handle.
KRYNT_API const char *KRYNT_SignatureAlgorithmName(uint32_t type) { return krynt::decode::SignatureTypeName(type); }

KRYNT_API int32_t KRYNT_x509ExtensionAt(uint32_t handle, uint32_t position, KRYN_ExtensionInfo *info) {
  // The caller must set size before the call. It is tested before the handle is looked up, so a
  // bad struct is refused without ending a walk by position.
  if (info == nullptr || info->size < KRYN_EXTENSION_INFO_SIZE_V1) return KRYN_E_BAD_PARAMETER;
  return WithX509(handle, [&](CX509 &x) {
    const extensionStruct *record = x.GetExtensionInCertificateOrder(position);
    // A position with no record is an error here, unlike in KRYNT_x509GetExtensionData, which
    // returns 0 with type 0.
    if (record == nullptr) return KRYN_E_NOT_PRESENT;
    // Only the returned type is wanted, so all the outputs are null; the other fields are read
    // from the record itself.
    const uint32_t type = x.GetExtensionAt(record, nullptr, nullptr, nullptr, nullptr);
    info->type = type;
    // Worked out from the OID bytes alone, while type above is what visiting the record returned.
    // The two are found separately, so one should not be put in place of the other.
    info->kind = CX509::getExtensionType(record->extnID.data, record->extnID.length);
    info->critical = record->criticalFlag != 0 ? 1u : 0u;
    info->oid = record->oidText;
    // The value and the encoding are given as pointers into the record, not as copies.
    info->value = record->extnValue.data;
    info->valueLength = static_cast<uint32_t>(record->extnValue.length);
    info->encoding = record->encoding.data;
    info->encodingLength = static_cast<uint32_t>(record->encoding.length);
    // A caller with the first, shorter form of the struct has no room for this field, and writing
    // it would run past the end of its memory. Such a caller still gets all the fields above. A
    // field added later needs a size test of its own.
    if (info->size >= sizeof(KRYN_ExtensionInfo))
      info->decoded = CX509::ExtensionValueIsDecoded(static_cast<CX509::ExtensionType>(info->kind)) ? 1u : 0u;
    return 0;
  });
}

KRYNT_API int32_t KRYNT_Fingerprint(uint32_t algorithm, const unsigned char *der, uint32_t derLength,
                                    unsigned char *out, uint32_t *length) {
  // Required because length works both ways: it gives the room in out and receives the size of the
  // fingerprint.
  if (length == nullptr) return KRYN_E_BAD_PARAMETER;
  try {
    // No handle or CX509 object is involved, so this call opens the provider and stops exceptions
    // by itself.
    if (const int32_t rc = VXS_InitIfClosed(); rc != 0) return rc;
    std::size_t size = 0;
    const int32_t rc = krynt::decode::Fingerprint(algorithm, der, derLength, out, *length, &size);
    // The size is also reported when the buffer is too small, so a caller can make room and call
    // again: for a 32-byte fingerprint and *length of 16, *length becomes 32. After any other
    // failure *length is left alone.
    if (rc == 0 || rc == KRYN_E_BUFFER_TOO_SMALL) *length = static_cast<uint32_t>(size);
    return rc;
  } catch (...) {
    return KRYN_E_NO_MEMORY;
  }
}

KRYNT_API int32_t KRYNT_x509BasicConstraintsInfo(uint32_t handle, const unsigned char **ca,
                                                 const uint32_t **path_length) {
  return WithX509(handle, [&](CX509 &x) {
    // The member's outcome is not passed on: the call returns 0 once the certificate is found, so
    // a caller has to look at the outputs.
    x.GetBasicConstraintsInfo(ca, path_length);
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509GetKeyInfo(uint32_t handle, KRYNT_KEY_INFO *info) {
  return WithX509(handle, [&](CX509 &x) -> int32_t {
    // Tested inside the body, so the handle is looked up first and the walk by position ends even
    // when info is refused.
    if (info == nullptr || info->size < KRYNT_KEY_INFO_SIZE_V1) return KRYN_E_BAD_PARAMETER;
    // Indexed by the curve number, with entry 0 holding no name.
    static const char *const kCurveNames[] = {nullptr, "P-256", "P-384", "P-521"};
    const uint32_t curve = x.GetKeyCurve();
    info->keyAlgorithm = x.GetKeyAlgorithm();
    info->keyBits = x.GetKeyBits();
    info->curve = curve;
    // Curve 1 gives "P-256" and curve 3 gives "P-521"; 0 gives null from the table, and 4 or more
    // gives null without reading past its end. The bound has to grow with the table.
    info->curveName = curve < 4 ? kCurveNames[curve] : nullptr;
    info->publicKey = x.GetKeyPoint();
    info->publicKeyLength = x.GetKeyPointLen();
    info->signatureAlgorithm = x.GetSignatureAlgorithmType();
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509GetCertificateBits(uint32_t handle, KRYN_CertificateBits *info) {
  // The full size is required, as the whole struct is assigned below and a shorter one would be
  // overrun.
  if (info == nullptr || info->size < sizeof(KRYN_CertificateBits)) return KRYN_E_BAD_PARAMETER;
  return WithX509(handle, [&](CX509 &x) -> int32_t {
    // Kept aside because the assignment below sets every field to zero, size included. A field
    // whose item is absent from the certificate then stays null or 0.
    const uint32_t size = info->size;
    *info = KRYN_CertificateBits{};
    info->size = size;
    // This test also guards the read one byte before the key bits, which would be invalid on a
    // null pointer.
    if (x.GetSubjectPublicKey() != nullptr) {
      info->subjectPublicKey = x.GetSubjectPublicKey();
      info->subjectPublicKeyLength = x.GetSubjectPublicKeyLen();
      // The codec's BIT STRING contents start after the unused-bits octet,
      // which it has checked is there.
      info->subjectPublicKeyUnusedBits = x.GetSubjectPublicKey()[-1];
    }
    // Presence goes by the pointer and not by the length, so an identifier of length 0 with a
    // pointer still counts as present.
    if (x.GetIssuerUniqueID() != nullptr) {
      info->issuerUniqueIDPresent = 1;
      info->issuerUniqueID = x.GetIssuerUniqueID();
      info->issuerUniqueIDLength = x.GetIssuerUniqueIDLen();
    }
    if (x.GetSubjectUniqueID() != nullptr) {
      info->subjectUniqueIDPresent = 1;
      info->subjectUniqueID = x.GetSubjectUniqueID();
      info->subjectUniqueIDLength = x.GetSubjectUniqueIDLen();
    }
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509KeyIdentifiers(uint32_t handle, KRYN_KeyIdentifiers *info) {
  // As in KRYNT_x509GetCertificateBits, the full size is needed because the struct is cleared as a
  // whole and its size then put back.
  if (info == nullptr || info->size < sizeof(KRYN_KeyIdentifiers)) return KRYN_E_BAD_PARAMETER;
  return WithX509(handle, [&](CX509 &x) -> int32_t {
    const uint32_t size = info->size;
    *info = KRYN_KeyIdentifiers{};
    info->size = size;
    // There are no presence flags in this struct: a null pointer with length 0 tells the caller
    // that the item is absent.
    if (x.GetSubjectKeyIdentifier() != nullptr) {
      info->subjectKeyId = x.GetSubjectKeyIdentifier();
      info->subjectKeyIdLength = x.GetSubjectKeyIdentifierLen();
    }
    if (x.GetAuthorityKeyIdentifier() != nullptr) {
      info->authorityKeyId = x.GetAuthorityKeyIdentifier();
      info->authorityKeyIdLength = x.GetAuthorityKeyIdentifierLen();
    }
    // Tested apart from the authority key identifier, so either one can be reported without the
    // other.
    if (x.GetAuthorityCertSerial() != nullptr) {
      info->authorityCertSerial = x.GetAuthorityCertSerial();
      info->authorityCertSerialLength = x.GetAuthorityCertSerialLen();
    }
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509KeyUsageInfo(uint32_t handle, uint16_t *key_usage) {
  return WithX509(handle, [&](CX509 &x) {
    Put(key_usage, x.GetKeyUsage());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509DrellinExtensionInfo(
    uint32_t handle, const unicode **version, const unicode **uri, unsigned char *kq_flag,
    uint16_t *kq_compusec_criteria, uint16_t *kq_compusec_rating, uint16_t *kq_crypto_criteria,
    uint16_t *kq_crypto_rating, uint16_t *kq_key_storage, unsigned char *cp_flag, uint16_t *cp_compusec_criteria,
    uint16_t *cp_compusec_rating, uint16_t *cp_crypto_criteria, uint16_t *cp_crypto_rating,
    uint16_t *cp_key_storage, uint16_t *certificate_class, const unsigned char **root_label,
    int32_t *root_label_length, const unsigned char **enterprise_label, int32_t *enterprise_label_length,
    const unsigned char **registry_label, int32_t *registry_label_length) {
  return WithX509(handle, [&](CX509 &x) {
    // Every output is required here, unlike in the calls that use Put. Gathering them in one array
    // lets a single loop test them all before the member writes any. An output added to the call
    // must be added to this list too, or a null would reach the member untested.
    const void *outputs[] = {version,
                             uri,
                             kq_flag,
                             kq_compusec_criteria,
                             kq_compusec_rating,
                             kq_crypto_criteria,
                             kq_crypto_rating,
                             kq_key_storage,
                             cp_flag,
                             cp_compusec_criteria,
                             cp_compusec_rating,
                             cp_crypto_criteria,
                             cp_crypto_rating,
                             cp_key_storage,
                             certificate_class,
                             root_label,
                             root_label_length,
                             enterprise_label,
                             enterprise_label_length,
                             registry_label,
                             registry_label_length};
    for (const void *out : outputs)
      if (out == nullptr) return KRYN_E_BAD_PARAMETER;
    return x.GetDrellinExtensionInfo(version, uri, kq_flag, kq_compusec_criteria, kq_compusec_rating,
                                     kq_crypto_criteria, kq_crypto_rating, kq_key_storage, cp_flag,
                                     cp_compusec_criteria, cp_compusec_rating, cp_crypto_criteria,
                                     cp_crypto_rating, cp_key_storage, certificate_class, root_label,
                                     root_label_length, enterprise_label, enterprise_label_length, registry_label,
                                     registry_label_length);
  });
}

KRYNT_API int32_t KRYNT_x509SubjectAltNamesInfo(uint32_t handle, uint32_t *count) {
  return WithX509(handle, [&](CX509 &x) {
    // A null count is accepted and the call still returns 0, because Put skips it.
    Put(count, x.GetNumberOfSubjectAltNames());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509SubjectAltName(uint32_t handle, uint32_t index, unsigned char *type,
                                           const unsigned char **raw, uint32_t *length, const unicode **text) {
  // The index is not compared with the count here; the member's own code is returned as the
  // result.
  return WithX509(handle, [&](CX509 &x) { return x.GetSubjectAltName(index, type, raw, length, text); });
}

KRYNT_API int32_t KRYNT_x509IssuerAltNamesInfo(uint32_t handle, uint32_t *count) {
  return WithX509(handle, [&](CX509 &x) {
    Put(count, x.GetNumberOfIssuerAltNames());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509IssuerAltName(uint32_t handle, uint32_t index, unsigned char *type,
                                          const unsigned char **raw, uint32_t *length, const unicode **text) {
  return WithX509(handle, [&](CX509 &x) { return x.GetIssuerAltName(index, type, raw, length, text); });
}

KRYNT_API int32_t KRYNT_x509CRLDistributionPointsInfo(uint32_t handle, uint32_t *count) {
  return WithX509(handle, [&](CX509 &x) {
    // Here a null count is an error, where the calls that count alternative names let it pass.
    if (count == nullptr) return KRYN_E_BAD_PARAMETER;
    return x.CRLDistributionPointsInfo(count);
  });
}

KRYNT_API int32_t KRYNT_x509CRLDistributionPoint(uint32_t handle, uint32_t index, uint32_t *flags,
                                                 unsigned char *full_name_type, const unsigned char **full_name_raw,
                                                 uint32_t *full_name_length, const unicode **full_name_text,
                                                 const unicode **relative_name, uint32_t *reasons,
                                                 unsigned char *crl_issuer_type,
                                                 const unsigned char **crl_issuer_raw, uint32_t *crl_issuer_length,
                                                 const unicode **crl_issuer_text) {
  return WithX509(handle, [&](CX509 &x) {
    // Required even if the caller has no interest in it, because the code below reads the flags to
    // decide which names to fetch. The other outputs go to the members untested.
    if (flags == nullptr) return KRYN_E_BAD_PARAMETER;
    uint32_t full_name_count = 0, crl_issuer_count = 0;
    // This look-up also makes the point the current one in the object. The two name calls below
    // take no point index and read from the current point, so they must come after it.
    const int32_t r1 = x.CRLDistributionPoint(index, flags, relative_name, reasons, &full_name_count,
                                              &crl_issuer_count);
    // The flags are the point's own only when the point was found; a failed
    // look-up leaves no current point, so its names are not read.
    if (r1 != 0) return r1;
    // Both start at 0, so a name the point does not have counts as success.
    int32_t r2 = 0, r3 = 0;
    // Only name 0 is fetched. A point may have more, and KRYNT_x509CRLDistributionPointName reads
    // those. When the flag is not set, the full name outputs are not written here, so a caller
    // must look at the flags before using them.
    if ((*flags & KRYN_DP_FULL_NAME) != 0)
      r2 = x.DistributionPointName(0, full_name_type, full_name_raw, full_name_length, full_name_text);
    // Fetched even if the full name failed, so these outputs may be filled although the call
    // returns an error.
    if ((*flags & KRYN_DP_CRL_ISSUER) != 0)
      r3 = x.CRLIssuer(0, crl_issuer_type, crl_issuer_raw, crl_issuer_length, crl_issuer_text);
    // If both failed, the code for the full name is the one returned.
    return r2 != 0 ? r2 : r3;
  });
}

KRYNT_API int32_t KRYNT_x509CRLDistributionPointName(uint32_t handle, uint32_t index, uint32_t field, uint32_t name,
                                                     uint32_t *count, unsigned char *type, const unsigned char **raw,
                                                     uint32_t *length, const unicode **text) {
  return WithX509(handle, [&](CX509 &x) -> int32_t {
    // Exactly one of the two flags must be given; both joined together equal neither and are
    // refused.
    if (field != KRYN_DP_FULL_NAME && field != KRYN_DP_CRL_ISSUER) return KRYN_E_BAD_PARAMETER;
    uint32_t flags = 0, full_name_count = 0, crl_issuer_count = 0;
    // Makes the point current for the name calls below and gets both counts. The relative name and
    // the reasons are not wanted, so null is passed for them.
    const int32_t rc = x.CRLDistributionPoint(index, &flags, nullptr, nullptr, &full_name_count, &crl_issuer_count);
    if (rc != 0) return rc;
    const uint32_t n = field == KRYN_DP_FULL_NAME ? full_name_count : crl_issuer_count;
    // Stored before name is tested, so the count is delivered even when the name is refused. For a
    // point with 2 names, a call with name 5 stores 2 and returns KRYN_E_BAD_PARAMETER; with no
    // names, even name 0 is refused and the count is 0.
    Put(count, n);
    if (name >= n) return KRYN_E_BAD_PARAMETER;
    return field == KRYN_DP_FULL_NAME ? x.DistributionPointName(name, type, raw, length, text)
                                      : x.CRLIssuer(name, type, raw, length, text);
  });
}

KRYNT_API int32_t KRYNT_x509AIAInfo(uint32_t handle, uint32_t *count) {
  return WithX509(handle, [&](CX509 &x) {
    // The member is called only when there is somewhere to put the count; a null count still
    // returns 0.
    if (count != nullptr) x.numberOfAuthorityInfoAccess(count);
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509AIA(uint32_t handle, uint32_t index, uint32_t *method, unsigned char *type,
                                const unsigned char **raw, uint32_t *length, const unicode **text) {
  return WithX509(handle,
                  [&](CX509 &x) { return x.AuthorityInfoAccessInfo(index, method, type, raw, length, text); });
}

KRYNT_API int32_t KRYNT_x509ExtendedKeyUsageInfo(uint32_t handle, uint32_t *count) {
  return WithX509(handle, [&](CX509 &x) {
    Put(count, x.GetNumberOfExtendedKeyUsages());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509ExtendedKeyUsage(uint32_t handle, uint32_t index, uint32_t *usage,
                                             const unicode **oid) {
  // The member's code is the result, so a failed look-up reaches the caller, while the count call
  // above returns 0 for any certificate it finds.
  return WithX509(handle, [&](CX509 &x) { return x.GetExtendedKeyUsage(index, usage, oid); });
}

KRYNT_API int32_t KRYNT_x509CertificatePoliciesInfo(uint32_t handle, uint32_t *count) {
  return WithX509(handle, [&](CX509 &x) {
    Put(count, x.GetNumberOfCertificatePolicies());
    return 0;
  });
}

KRYNT_API int32_t KRYNT_x509CertificatePolicy(uint32_t handle, uint32_t index, const unicode **oid,
                                              uint32_t *qualifier_count) {
  // Gives the number of qualifiers along with the policy, for use with KRYNT_x509PolicyQualifier.
  return WithX509(handle, [&](CX509 &x) { return x.GetCertificatePolicy(index, oid, qualifier_count); });
}

KRYNT_API int32_t KRYNT_x509PolicyQualifier(uint32_t handle, uint32_t index, uint32_t *type, uint32_t *cps_length,
                                            const unsigned char **cps_raw, const unicode **cps_text,
                                            uint32_t *organization_tag, uint32_t *organization_length,
                                            const unsigned char **organization_raw,
                                            const unicode **organization_text, uint32_t *notice_number_count,
                                            uint32_t *explicit_text_tag, uint32_t *explicit_text_length,
                                            const unsigned char **explicit_text_raw,
                                            const unicode **explicit_text) {
  // No policy index is among the arguments: here the handle and the qualifier index are all that
  // select the qualifier.
  return WithX509(handle, [&](CX509 &x) {
    return x.GetPolicyQualifier(index, type, cps_length, cps_raw, cps_text, organization_tag, organization_length,
                                organization_raw, organization_text, notice_number_count, explicit_text_tag,
                                explicit_text_length, explicit_text_raw, explicit_text);
  });
}

KRYNT_API int32_t KRYNT_x509NoticeNumber(uint32_t handle, uint32_t index, uint32_t *length,
                                         const unsigned char **raw, const unicode **text) {
  // As with the qualifiers, only the handle and one index are given; neither a policy nor a
  // qualifier is named in the call.
  return WithX509(handle, [&](CX509 &x) { return x.GetNoticeNumber(index, length, raw, text); });
}

}  // extern "C"
