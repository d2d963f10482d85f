/*
 * Verifies a signature under the public key of a DER certificate, inside a context created for
 * this one call. Control passes from loading the certificate to choosing the algorithm, then to
 * init and verify; the first failure skips the steps after it. Once the context exists, every path
 * runs through the cleanup at the end.
 */
#include "krynt_errors.h"
#include "provider/signature_identifiers.h"
#include "provider/signing.h"
#include "provider/vxs.h"

int32_t checkSignatureWithCertificate(const unsigned char *cert, uint32_t certLen,
                                      const unsigned char *algorithmIdentifier, const unsigned char *data,
                                      uint32_t dataLen, const unsigned char *signature, uint32_t signatureLen) {
  VEXA_HANDLE context = VEXA_NO_HANDLE;
  if (const int32_t rc = VXS_CreateContext(0, &context); rc != 0) return rc;
  VEXA_HANDLE certificate = VEXA_NO_HANDLE;
  VEXA_HANDLE public_key = VEXA_NO_HANDLE;
  // The certificate's own signature is not checked here, so a result of 0 speaks for `data` under
  // this key and says nothing about who issued the certificate.
  int32_t rc = VXS_LoadUnverifiedCertificate(context, cert, certLen, 0, 0, &certificate, &public_key);
  if (rc == 0) {
    const krynt::provider::SignatureIdentifier *id = krynt::provider::FindSignatureIdentifier(algorithmIdentifier);
    if (id == nullptr) {
      rc = KRYN_E_UNSUPPORTED_ALGORITHM;
    } else {
      const VEXA_ALGORITHM descriptor{id->der, nullptr, 0};
      rc = VXS_VerifyInit(context, &descriptor, public_key);
      if (rc == 0) rc = VXS_Verify(context, data, dataLen, signature, signatureLen);
    }
  }
  // Each handle is tested because a failed load can leave it unset. The objects go before the
  // context they were made in, and cleanup codes are dropped so that `rc` keeps the first failure.
  if (public_key != VEXA_NO_HANDLE) VXS_DestroyObject(context, public_key);
  if (certificate != VEXA_NO_HANDLE) VXS_DestroyObject(context, certificate);
  VXS_DestroyContext(context);
  return rc;
}
