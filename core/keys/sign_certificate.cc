/*
 * Issues a certificate from a certification request, signed with a CA key that arrives wrapped.
 * Arguments and the signature scheme are checked before a provider context is opened; then the CA
 * certificate and key become objects in it. Validity, optional subject and extensions are gathered
 * in a template that points at their encodings, and GenerateOnce runs the provider call into
 * mCertificate. Each failure leaves through one exit that frees the validity and traces the result
 * code.
 */
#include <cstdlib>
#include <vector>

#include "core/frame/trace.h"
#include "core/keys/certificate.h"
#include "core/keys/generate_once.h"
#include "core/keys/provider_session.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "provider/signature_identifiers.h"
#include "provider/vxs.h"

int32_t CERTIFICATE::SignCertificate(uint32_t flags, const unsigned char *caWrappedKey, uint32_t caWrappedKeyLength,
                                     const unsigned char *caCertificate, uint32_t caCertificateLength,
                                     const unsigned char *request, uint32_t requestLength,
                                     const unicode *subjectName, int64_t notBefore, int64_t notAfter,
                                     const KRYN_ASN1_Extensions *extensions, uint32_t signatureAlgorithm) {
  KTRACE("Entering SignCertificate\n");
  FreeCertificate();

  int32_t rc = 0;
  krynt::keys::ProviderSession session;
  // Declared outside the loop because every `break` ends at the shared free, and because template
  // entries point into `validity` and `subject` without copying them.
  unsigned char *validity = nullptr;
  uint32_t validity_len = 0;
  std::vector<unsigned char> subject;

  do {
    if (flags != 0) {
      rc = KRYN_E_BAD_PARAMETER;
      break;
    }
    KTRACE("flags Check ... Successful\n");
    if (caWrappedKey == nullptr || caWrappedKeyLength == 0) {
      rc = KRYN_E_BAD_PARAMETER;
      break;
    }
    KTRACE("cAWrapPrivKey Check ... Successful\n");
    if (caCertificate == nullptr || caCertificateLength == 0) {
      rc = KRYN_E_BAD_PARAMETER;
      break;
    }
    KTRACE("cACertificate Check ... Successful\n");
    if (request == nullptr || requestLength == 0) {
      rc = KRYN_E_BAD_PARAMETER;
      break;
    }
    KTRACE("CSR Check ... Successful\n");
    // Compared as signed 64-bit seconds: a time before 1970 is earlier, not
    // a large unsigned value.
    if (notBefore == 0 || notAfter == 0 || notBefore > notAfter) {
      // Zero counts as a missing time, so the first second of 1970 cannot be a bound. Equal times
      // pass.
      rc = KRYN_E_NOT_SUPPORTED;
      break;
    }

    // The scheme asked for, or none: the CA key's own.
    krynt::provider::SignatureDescriptor descriptor;
    const VEXA_ALGORITHM *signature = nullptr;
    if (signatureAlgorithm != 0) {
      const krynt::provider::SignatureIdentifier *id = krynt::provider::SignatureIdentifierForType(signatureAlgorithm);
      // DSA verifies only; it never signs.
      if (id == nullptr || signatureAlgorithm == KRYN_SIG_ALG_DSA_SHA1 || signatureAlgorithm == KRYN_SIG_ALG_DSA_SHA256) {
        rc = KRYN_E_UNSUPPORTED_ALGORITHM;
        break;
      }
      // `signature` points into `descriptor`, which is therefore declared outside this block and
      // lives until the provider call.
      krynt::provider::DescribeSignature(*id, &descriptor);
      signature = &descriptor.algorithm;
    }

    if ((rc = session.Open()) != 0) break;
    VEXA_HANDLE ca_cert = VEXA_NO_HANDLE;
    rc = VXS_LoadUnverifiedCertificate(session.context(), caCertificate, caCertificateLength, 0, 0, &ca_cert,
                                       nullptr);
    if (rc != 0) {
      KTRACE("CreateCertificate: VXS_LoadUnverifiedCertificate (%d)\n", rc);
      break;
    }
    VEXA_HANDLE ca_key = VEXA_NO_HANDLE;
    if ((rc = session.UnwrapKey(caWrappedKey, caWrappedKeyLength, &ca_key)) != 0) break;

    std::vector<VEXA_ATTRIBUTE> tmpl;
    // Allocates `validity`, which is released after the loop on success and failure alike.
    if ((rc = PKI_EncodeValidityUTC(notBefore, notAfter, &validity, &validity_len)) != 0) break;
    KTRACE("Validity Successfully encoded...\n");
    tmpl.push_back({VEXA_ATTR_VALIDITY, validity, validity_len, 0});
    // Without a subject name the template simply has no subject entry.
    if (subjectName != nullptr) {
      if ((rc = krynt::keys::EncodeSubject(subjectName, &subject)) != 0) break;
      tmpl.push_back(krynt::keys::BytesEntry(VEXA_ATTR_SUBJECT, subject));
    }
    if ((rc = krynt::keys::AppendExtensions(extensions, &tmpl)) != 0) break;

    // Taken after the last entry is added; a later push_back could also move the array handed to
    // the provider.
    const uint32_t count = static_cast<uint32_t>(tmpl.size());
    // First-try capacity. A 1,000-byte request with 32 bytes of validity and 100 of subject gives
    // 8,192 + 1,000 + 132 = 9,324. The sum is 64-bit so that large inputs do not wrap;
    // GenerateOnce caps it.
    uint64_t estimate = krynt::keys::kCertificateOverhead + static_cast<uint64_t>(requestLength);
    for (const VEXA_ATTRIBUTE &a : tmpl) estimate += a.length;
    int attempt = 0;
    // The callback may run twice, so what it captures must stay unchanged until GenerateOnce
    // returns. mCertificate is written only on success.
    rc = krynt::keys::GenerateOnce(
        estimate,
        [&](unsigned char *out, uint32_t *length) {
          return VXS_GenerateCertificateFromRequest(session.context(), signature, ca_key, ca_cert, request,
                                                    requestLength, tmpl.data(), count, out, length);
        },
        &mCertificate, &attempt);
    if (rc != 0) {
      // Attempt 0 with a nonzero code means that an allocation failed; 1 or 2 means the provider
      // refused.
      if (attempt != 0) KTRACE("VXS_GenerateCertificateFromRequest \n");
      else KTRACE("SignCertificate: Unable to allocate memory for certificate 2\n");
    }
  } while (false);

  // Still null when a check failed before the encoding, which free accepts. The session closes
  // later, on return, after the exit trace.
  std::free(validity);
  KTRACE("Exiting SignCertificate with ccode %d \n", rc);
  return rc;
}
