/*
 * Exports a key pair as a wrapped private key and a readable public key. getKeyPair finds the
 * storage key, has the private key wrapped under it, then reads the public key's value from the
 * provider. The two helpers write straight into the caller's pointers, and getKeyPair undoes both
 * results if either step fails.
 */
#include <cstdlib>

#include "core/frame/trace.h"
#include "core/keys/keys.h"
#include "core/keys/secret.h"
#include "core/keys/storage_wrap.h"
#include "krynt_errors.h"
#include "provider/vxs.h"
#include "provider/wrapping_key.h"

namespace {

// Steps 3 to 6: the storage key's algorithm, then the wrapped key into
// `*wrapped` (allocated here).
int32_t WrapPrivateKey(VEXA_HANDLE context, VEXA_HANDLE storage, VEXA_HANDLE privateKey, unsigned char **wrapped,
                       uint32_t *wrappedLen) {
  // The shared wrapping routine reports through these texts. The sizing call and the real wrap
  // have the same message, so the trace alone does not tell which one failed.
  static constexpr krynt::keys::StorageWrapTrace kTrace{
      .algorithm_length_failed = "getKeyPair: 1) Unable to get info about wrapping key (%d)\n",
      .algorithm_no_memory = "getKeyPair: Unable to allocate memory\n",
      .algorithm_failed = "getKeyPair: 2) Unable to get info about wrapping key (%d)\n",
      .unknown_algorithm = "getKeyPair: Unknown wrapping key algorithm\n",
      .wrap_length_failed = "getKeyPair: Unable to wrap the key (%d)\n",
      .wrap_no_memory = nullptr,
      .wrap_failed = "getKeyPair: Unable to wrap the key (%d)\n",
  };
  krynt::keys::SecretBuffer buffer;
  if (const int32_t rc = krynt::keys::WrapUnderStorageKey(context, storage, privateKey, kTrace, &buffer); rc != 0)
    return rc;
  // The size is read first because Release sets it to 0. After Release the caller owns the bytes
  // and must wipe them.
  const uint32_t length = static_cast<uint32_t>(buffer.size());
  *wrapped = buffer.Release();
  *wrappedLen = length;
  KTRACE("getKeyPair: wrappedPrivKeyLen = %d\n", static_cast<int>(length));
  return 0;
}

// Reads the attribute twice: once without a buffer for its length, then into an allocation of that
// length.
int32_t ReadPublicKey(VEXA_HANDLE context, VEXA_HANDLE publicKey, unsigned char **out, uint32_t *out_len) {
  VEXA_ATTRIBUTE attr{VEXA_ATTR_VALUE, nullptr, 0, 0};
  int32_t rc = VXS_GetAttributeValue(context, publicKey, &attr, 1);
  if (rc != 0) {
    KTRACE("getKeyPair: Unable to get the public key (%d)\n", rc);
    return rc;
  }
  *out = static_cast<unsigned char *>(std::malloc(attr.length == 0 ? 1 : attr.length));
  if (*out == nullptr) return KRYN_E_NO_MEMORY;
  // `attr.length` still holds the length from the first call and now serves as the capacity.
  attr.data = *out;
  rc = VXS_GetAttributeValue(context, publicKey, &attr, 1);
  if (rc != 0) {
    KTRACE("getKeyPair: Unable to get the public key (%d)\n", rc);
    // The pointer is cleared after the free because getKeyPair frees it again on failure.
    std::free(*out);
    *out = nullptr;
    return rc;
  }
  if (out_len != nullptr) *out_len = attr.length;
  KTRACE("getKeyPair: rawPubKeyLen = %d\n", static_cast<int>(attr.length));
  return 0;
}

}  // namespace

// `rawPubKeyLen` is the only output pointer that may be null. The outputs are cleared before the
// first provider call, so that the cleanup at the end can rely on them.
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
  // Nothing has been allocated yet, so this path needs no cleanup; it also skips the closing
  // trace.
  if (rc != 0) return rc;
  rc = WrapPrivateKey(context, storage, privateKey, wrappedPrivKey, wrappedPrivKeyLen);
  if (rc == 0) rc = ReadPublicKey(context, publicKey, rawPubKey, rawPubKeyLen);
  if (rc != 0) {
    // When only the public key read failed, a complete wrapped key is present here. Its length
    // tells how much to wipe, so it is set to 0 only afterwards.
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
