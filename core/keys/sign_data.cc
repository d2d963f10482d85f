/*
 * Signs data with a private key that arrives wrapped. The key is unwrapped in a provider session,
 * signObject is called once with no buffer to learn the size and again to sign, and the result is
 * kept in mSignedData. The caller receives a pointer to that member's buffer, not a copy, so it
 * must be done with the bytes before the next SignData call, which starts by releasing them.
 */
#include <cstdlib>

#include "core/frame/trace.h"
#include "core/keys/certificate.h"
#include "core/keys/provider_session.h"
#include "krynt_errors.h"
#include "provider/signing.h"

int32_t CERTIFICATE::SignData(const unsigned char *wrappedKey, uint32_t wrappedKeyLength,
                              uint32_t signatureAlgorithm, const unsigned char *data, uint32_t dataLength,
                              unsigned char **signature, uint32_t *signatureLength) {
  FreeSignedData();
  KTRACE("Entering SignData\n");
  if (wrappedKey == nullptr || wrappedKeyLength == 0) return KRYN_E_BAD_PARAMETER;
  KTRACE("wrapPrivKey Check ... Successful\n");
  if (data == nullptr || dataLength == 0) return KRYN_E_BAD_PARAMETER;
  KTRACE("data Check ... Successful\n");

  int32_t rc = 0;
  krynt::keys::ProviderSession session;
  do {
    if ((rc = session.Open()) != 0) break;
    VEXA_HANDLE key = VEXA_NO_HANDLE;
    if ((rc = session.UnwrapKey(wrappedKey, wrappedKeyLength, &key)) != 0) break;

    // Sized from the key: a 16,384-bit key signs 2,048 bytes.
    uint32_t capacity = 0;
    if ((rc = signObject(session.context(), signatureAlgorithm, key, data, dataLength, nullptr, &capacity)) != 0)
      break;
    // Widened before the one is added, so with a 64-bit size_t a capacity of 4,294,967,295 does
    // not wrap to zero.
    mSignedData.data = static_cast<unsigned char *>(std::calloc(static_cast<std::size_t>(capacity) + 1, 1));
    if (mSignedData.data == nullptr) {
      rc = KRYN_E_NO_MEMORY;
      break;
    }
    // Goes in as the room available and comes back as the signature's length, which is recorded
    // only after success.
    uint32_t length = capacity;
    rc = signObject(session.context(), signatureAlgorithm, key, data, dataLength, mSignedData.data, &length);
    if (rc != 0) {
      FreeSignedData();
      break;
    }
    mSignedData.length = length;
    if (signature != nullptr) *signature = mSignedData.data;
    if (signatureLength != nullptr) *signatureLength = mSignedData.length;
  } while (false);

  KTRACE("Exiting SignData with ccode %d \n", rc);
  return rc;
}
