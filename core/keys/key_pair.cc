#include <cstdlib>

#include "core/frame/trace.h"
#include "core/keys/keys.h"
#include "core/keys/secret.h"
#include "core/keys/wrap_algorithm.h"
#include "krynt_errors.h"
#include "provider/vxs.h"
#include "provider/wrapping_key.h"

namespace {

// Steps 3 to 6: the storage key's algorithm, then the wrapped key into
// `*wrapped` (allocated here).
int32_t WrapPrivateKey(VEXA_HANDLE context, VEXA_HANDLE storage, VEXA_HANDLE privateKey, unsigned char **wrapped,
                       uint32_t *wrappedLen) {
  VEXA_ATTRIBUTE attr{VEXA_ATTR_ALGORITHM, nullptr, 0, 0};
  int32_t rc = VXS_GetAttributeValue(context, storage, &attr, 1);
  if (rc != 0 || attr.length == 0) {
    KTRACE("getKeyPair: 1) Unable to get info about wrapping key (%d)\n", rc);
    // An empty algorithm leaves nothing to wrap with: no storage key to use.
    return rc != 0 ? rc : KRYN_E_WRAPPING_KEY_NOT_FOUND;
  }
  unsigned char *algorithm = static_cast<unsigned char *>(std::malloc(attr.length));
  if (algorithm == nullptr) {
    KTRACE("getKeyPair: Unable to allocate memory\n");
    return KRYN_E_NO_MEMORY;
  }
  attr.data = algorithm;
  rc = VXS_GetAttributeValue(context, storage, &attr, 1);
  if (rc != 0) {
    KTRACE("getKeyPair: 2) Unable to get info about wrapping key (%d)\n", rc);
    std::free(algorithm);
    return rc;
  }
  krynt::keys::WrapChoice choice;
  rc = krynt::keys::ChooseWrapAlgorithm(algorithm, attr.length, &choice);
  std::free(algorithm);
  if (rc != 0) {
    KTRACE("getKeyPair: Unknown wrapping key algorithm\n");
    return rc;
  }

  const krynt::keys::WrapDescriptor descriptor(choice.wrap_oid, choice.mode);
  uint32_t length = 0;
  rc = VXS_WrapKey(context, descriptor.algorithm(), descriptor.mode(), 0, storage, privateKey, nullptr, &length);
  if (rc != 0) {
    KTRACE("getKeyPair: Unable to wrap the key (%d)\n", rc);
    return rc;
  }
  *wrapped = static_cast<unsigned char *>(std::calloc(length == 0 ? 1 : length, 1));
  if (*wrapped == nullptr) return KRYN_E_NO_MEMORY;
  const uint32_t capacity = length;
  rc = VXS_WrapKey(context, descriptor.algorithm(), descriptor.mode(), 0, storage, privateKey, *wrapped, &length);
  if (rc != 0) {
    KTRACE("getKeyPair: Unable to wrap the key (%d)\n", rc);
    krynt::keys::WipeAndFree(*wrapped, capacity);
    *wrapped = nullptr;
    return rc;
  }
  *wrappedLen = length;
  KTRACE("getKeyPair: wrappedPrivKeyLen = %d\n", static_cast<int>(length));
  return 0;
}

int32_t ReadPublicKey(VEXA_HANDLE context, VEXA_HANDLE publicKey, unsigned char **out, uint32_t *out_len) {
  VEXA_ATTRIBUTE attr{VEXA_ATTR_VALUE, nullptr, 0, 0};
  int32_t rc = VXS_GetAttributeValue(context, publicKey, &attr, 1);
  if (rc != 0) {
    KTRACE("getKeyPair: Unable to get the public key (%d)\n", rc);
    return rc;
  }
  *out = static_cast<unsigned char *>(std::malloc(attr.length == 0 ? 1 : attr.length));
  if (*out == nullptr) return KRYN_E_NO_MEMORY;
  attr.data = *out;
  rc = VXS_GetAttributeValue(context, publicKey, &attr, 1);
  if (rc != 0) {
    KTRACE("getKeyPair: Unable to get the public key (%d)\n", rc);
    std::free(*out);
    *out = nullptr;
    return rc;
  }
  if (out_len != nullptr) *out_len = attr.length;
  KTRACE("getKeyPair: rawPubKeyLen = %d\n", static_cast<int>(attr.length));
  return 0;
}

}  // namespace

int32_t getKeyPair(VEXA_HANDLE context, VEXA_HANDLE publicKey, VEXA_HANDLE privateKey, unsigned char **rawPubKey,
                   uint32_t *rawPubKeyLen, unsigned char **wrappedPrivKey, uint32_t *wrappedPrivKeyLen) {
  KTRACE("Entering getKeyPair...\n");
  if (wrappedPrivKey == nullptr || wrappedPrivKeyLen == nullptr || rawPubKey == nullptr)
    return KRYN_E_BAD_ARGUMENT;
  *wrappedPrivKey = nullptr;
  *wrappedPrivKeyLen = 0;
  *rawPubKey = nullptr;
  if (rawPubKeyLen != nullptr) *rawPubKeyLen = 0;

  VEXA_HANDLE storage = VEXA_NO_HANDLE;
  int32_t rc = getWrappingKey(context, &storage);
  if (rc != 0) return rc;
  rc = WrapPrivateKey(context, storage, privateKey, wrappedPrivKey, wrappedPrivKeyLen);
  if (rc == 0) rc = ReadPublicKey(context, publicKey, rawPubKey, rawPubKeyLen);
  if (rc != 0) {
    krynt::keys::WipeAndFree(*wrappedPrivKey, *wrappedPrivKeyLen);
    *wrappedPrivKey = nullptr;
    *wrappedPrivKeyLen = 0;
    std::free(*rawPubKey);
    *rawPubKey = nullptr;
    if (rawPubKeyLen != nullptr) *rawPubKeyLen = 0;
  }
  KTRACE("getKeyPair: ccode = %d\n", rc);
  return rc;
}
