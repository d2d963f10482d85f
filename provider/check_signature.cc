/*
 * Checks one signature over one block of data through the provider, under a certificate or a bare
 * public key. The algorithm arrives as a DER OID, a whole AlgorithmIdentifier or a type value, and
 * each form is first turned into a SignatureDescriptor. CheckUnder then does the work for the
 * three certificate forms, while checkSignatureUnderKey loads its key itself. Each check runs in a
 * provider context of its own, destroyed before the return, so no state passes between calls. The
 * result is 0 or the code of the step that failed.
 */
#include "krynt_errors.h"
#include "provider/signature_identifiers.h"
#include "provider/signing.h"
#include "provider/vxs.h"

namespace {

// A null `algorithm` means the caller's identifier was not recognised. It is reported only after
// the certificate has loaded, so a load error takes precedence over KRYN_E_UNSUPPORTED_ALGORITHM.
int32_t CheckUnder(const unsigned char *cert, uint32_t certLen, const VEXA_ALGORITHM *algorithm,
                   const unsigned char *data, uint32_t dataLen, const unsigned char *signature,
                   uint32_t signatureLen) {
  VEXA_HANDLE context = VEXA_NO_HANDLE;
  if (const int32_t rc = VXS_CreateContext(0, &context); rc != 0) return rc;
  VEXA_HANDLE certificate = VEXA_NO_HANDLE;
  VEXA_HANDLE public_key = VEXA_NO_HANDLE;
  int32_t rc = VXS_LoadUnverifiedCertificate(context, cert, certLen, 0, 0, &certificate, &public_key);
  if (rc == 0) {
    if (algorithm == nullptr) {
      rc = KRYN_E_UNSUPPORTED_ALGORITHM;
    } else {
      rc = VXS_VerifyInit(context, algorithm, public_key);
      if (rc == 0) rc = VXS_Verify(context, data, dataLen, signature, signatureLen);
    }
  }
  // The handles are tested one by one instead of through rc, so whatever was loaded is released
  // after a failure at any step. The context goes last because the objects are destroyed through
  // it, and the cleanup results are dropped so that rc keeps the outcome of the check.
  if (public_key != VEXA_NO_HANDLE) VXS_DestroyObject(context, public_key);
  if (certificate != VEXA_NO_HANDLE) VXS_DestroyObject(context, certificate);
  VXS_DestroyContext(context);
  return rc;
}

}  // namespace

// `algorithmIdentifier` is the bare OID, starting with 06, and its length comes from its own
// header octet. A SEQUENCE, which starts with 30, is not recognised here, nor is RSASSA-PSS, whose
// OID alone does not give the parameters.
int32_t checkSignatureWithCertificate(const unsigned char *cert, uint32_t certLen,
                                      const unsigned char *algorithmIdentifier, const unsigned char *data,
                                      uint32_t dataLen, const unsigned char *signature, uint32_t signatureLen) {
  const krynt::provider::SignatureIdentifier *id = krynt::provider::FindSignatureIdentifier(algorithmIdentifier);
  krynt::provider::SignatureDescriptor descriptor;
  if (id != nullptr) krynt::provider::DescribeSignature(*id, &descriptor);
  return CheckUnder(cert, certLen, id != nullptr ? &descriptor.algorithm : nullptr, data, dataLen, signature,
                    signatureLen);
}

int32_t checkSignatureWithAlgorithm(const unsigned char *cert, uint32_t certLen, const unsigned char *algorithm,
                                    std::size_t algorithmLen, const unsigned char *data, uint32_t dataLen,
                                    const unsigned char *signature, uint32_t signatureLen) {
  // For RSASSA-PSS the descriptor points into `algorithm`, so that buffer has to stay unchanged
  // until CheckUnder returns.
  krynt::provider::SignatureDescriptor descriptor;
  const bool known = krynt::provider::DescribeAlgorithmIdentifier(algorithm, algorithmLen, &descriptor);
  return CheckUnder(cert, certLen, known ? &descriptor.algorithm : nullptr, data, dataLen, signature,
                    signatureLen);
}

int32_t checkSignatureOfType(const unsigned char *cert, uint32_t certLen, uint32_t type, const unsigned char *data,
                             uint32_t dataLen, const unsigned char *signature, uint32_t signatureLen) {
  const krynt::provider::SignatureIdentifier *id = krynt::provider::SignatureIdentifierForType(type);
  // Refused before any provider call, so here an unsupported type wins over a certificate that
  // does not load.
  if (id == nullptr) return KRYN_E_UNSUPPORTED_ALGORITHM;
  krynt::provider::SignatureDescriptor descriptor;
  krynt::provider::DescribeSignature(*id, &descriptor);
  return CheckUnder(cert, certLen, &descriptor.algorithm, data, dataLen, signature, signatureLen);
}

int32_t checkSignatureUnderKey(uint32_t keyType, const unsigned char *spki, uint32_t spkiLen, uint32_t type,
                               const unsigned char *data, uint32_t dataLen, const unsigned char *signature,
                               uint32_t signatureLen) {
  const krynt::provider::SignatureIdentifier *id = krynt::provider::SignatureIdentifierForType(type);
  if (id == nullptr) return KRYN_E_UNSUPPORTED_ALGORITHM;
  krynt::provider::SignatureDescriptor descriptor;
  krynt::provider::DescribeSignature(*id, &descriptor);
  VEXA_HANDLE context = VEXA_NO_HANDLE;
  if (const int32_t rc = VXS_CreateContext(0, &context); rc != 0) return rc;
  VEXA_HANDLE public_key = VEXA_NO_HANDLE;
  // `keyType` goes to the provider as given; nothing here compares it with the algorithm `type`
  // names.
  int32_t rc = VXS_LoadPublicKey(context, keyType, spki, spkiLen, nullptr, 0, &public_key);
  if (rc == 0) rc = VXS_VerifyInit(context, &descriptor.algorithm, public_key);
  if (rc == 0) rc = VXS_Verify(context, data, dataLen, signature, signatureLen);
  if (public_key != VEXA_NO_HANDLE) VXS_DestroyObject(context, public_key);
  VXS_DestroyContext(context);
  return rc;
}
