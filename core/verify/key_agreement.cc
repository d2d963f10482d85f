// The test that a wrapped private key belongs to a certificate: a local
// sign-and-verify round trip over a fixed message.
#include <cstring>
#include <vector>

#include "core/frame/trace.h"
#include "core/verify/cverifycert.h"
#include "krynt_errors.h"
#include "provider/signature_identifiers.h"
#include "provider/vxs.h"
#include "provider/wrapping_key.h"

namespace {

// 32 characters and three zero bytes.
constexpr unsigned char kMessage[35] = {'T', 'h', 'i', 's', ' ', 'i', 's', ' ', 's', 'o', 'm', 'e',
                                        ' ', 'r', 'a', 'n', 'd', 'o', 'm', ' ', 'd', 'a', 't', 'a',
                                        ' ', 't', 'o', ' ', 's', 'i', 'g', 'n', 0,   0,   0};

// The public-key attribute the verification wants flagged, and its flag.
constexpr uint32_t kKeyFlagsAttribute = 0x80000011u;
constexpr uint32_t kVerifyFlag = 0x10u;
// Longest value of that attribute this check saves and restores.
constexpr uint32_t kMaxFlagsBytes = 64;

struct Objects {
  VEXA_HANDLE context = VEXA_NO_HANDLE;
  VEXA_HANDLE privateKey = VEXA_NO_HANDLE;
  VEXA_HANDLE certificate = VEXA_NO_HANDLE;
  VEXA_HANDLE publicKey = VEXA_NO_HANDLE;
  ~Objects() {
    if (context == VEXA_NO_HANDLE) return;
    if (publicKey != VEXA_NO_HANDLE) VXS_DestroyObject(context, publicKey);
    if (certificate != VEXA_NO_HANDLE) VXS_DestroyObject(context, certificate);
    if (privateKey != VEXA_NO_HANDLE) VXS_DestroyObject(context, privateKey);
    VXS_DestroyContext(context);
  }
};

// The attribute as the provider keeps it: a number, or bytes whose first
// four (host order) are read as the flags word.
struct FlagsValue {
  bool bytes = false;
  uint32_t number = 0;
  unsigned char data[kMaxFlagsBytes] = {};
  uint32_t length = 0;
  uint32_t Word() const {
    if (!bytes) return number;
    uint32_t w = 0;
    std::memcpy(&w, data, length < 4 ? length : 4);
    return w;
  }
};

int32_t ReadFlags(VEXA_HANDLE context, VEXA_HANDLE key, FlagsValue *out) {
  out->bytes = VEXA_ATTR_IS_BYTES(kKeyFlagsAttribute);
  VEXA_ATTRIBUTE a{kKeyFlagsAttribute, out->bytes ? out->data : nullptr, out->bytes ? kMaxFlagsBytes : 0, 0};
  const int32_t rc = VXS_GetAttributeValue(context, key, &a, 1);
  if (rc != 0) return rc;
  out->number = a.value;
  out->length = out->bytes ? a.length : 0;
  return 0;
}

int32_t WriteFlags(VEXA_HANDLE context, VEXA_HANDLE key, const FlagsValue &v) {
  VEXA_ATTRIBUTE a{kKeyFlagsAttribute, v.bytes ? const_cast<unsigned char *>(v.data) : nullptr, v.length,
                   v.number};
  return VXS_SetAttributeValue(context, key, &a, 1);
}

}  // namespace

int32_t CVERIFYCERT::verifyCertificatePrivateKeyAgreement(const unsigned char *cert, uint32_t certLen,
                                                          const unsigned char *wrappedKey, uint32_t wrappedKeyLen) {
  KTRACE("--- Entering verifyCertificatePrivateKeyAgreement\n");
  Objects o;
  std::vector<unsigned char> signature;
  int32_t rc = [&]() -> int32_t {
    // 1. The private key, unwrapped under the storage key.
    int32_t r = VXS_CreateContext(0, &o.context);
    if (r != 0) {
      o.context = VEXA_NO_HANDLE;
      return r;
    }
    VEXA_HANDLE wrapping = VEXA_NO_HANDLE;
    r = getWrappingKey(o.context, &wrapping);
    if (r != 0) return r;
    r = VXS_UnwrapKey(o.context, wrapping, wrappedKey, wrappedKeyLen, &o.privateKey);
    if (r != 0) {
      o.privateKey = VEXA_NO_HANDLE;
      return r;
    }

    // 2. The signature of the fixed message.
    // SHA-1 with RSA for an RSA key, as always; any other kind of key signs
    // with its own scheme (the provider's default for a descriptor without
    // an identifier).
    const krynt::provider::SignatureIdentifier *sha1 =
        krynt::provider::SignatureIdentifierForType(KRYN_SIG_ALG_SHA1_RSA);
    VEXA_ATTRIBUTE kind{VEXA_ATTR_KEY_TYPE, nullptr, 0, 0};
    r = VXS_GetAttributeValue(o.context, o.privateKey, &kind, 1);
    if (r != 0) return r;
    const VEXA_ALGORITHM algorithm{kind.value == VEXA_KEY_TYPE_RSA ? sha1->der : nullptr, nullptr, 0};
    r = VXS_SignInit(o.context, &algorithm, o.privateKey);
    if (r != 0) return r;
    uint32_t length = 0;
    r = VXS_Sign(o.context, kMessage, sizeof kMessage, nullptr, &length);
    if (r != 0) return r;
    if (length == 0) return KRYN_E_BAD_ARGUMENT;
    try {
      signature.resize(length);
    } catch (...) {
      return KRYN_E_NO_MEMORY;
    }
    r = VXS_Sign(o.context, kMessage, sizeof kMessage, signature.data(), &length);
    if (r != 0) return r;

    // 3. The certificate's public key.
    r = VXS_LoadUnverifiedCertificate(o.context, cert, certLen, 0, 0, &o.certificate, &o.publicKey);
    if (r != 0) return r;

    // 4. The verification flag, set for the verification only.
    FlagsValue before;
    r = ReadFlags(o.context, o.publicKey, &before);
    if (r != 0) return r;
    bool changed = false;
    if ((before.Word() & kVerifyFlag) == 0) {
      FlagsValue flagged = before;
      const uint32_t word = before.Word() | kVerifyFlag;
      if (flagged.bytes) {
        std::memcpy(flagged.data, &word, 4);
        if (flagged.length < 4) flagged.length = 4;
      } else {
        flagged.number = word;
      }
      r = WriteFlags(o.context, o.publicKey, flagged);
      if (r != 0) return r;
      changed = true;
    }

    // 5. The round trip.
    r = VXS_VerifyInit(o.context, &algorithm, o.publicKey);
    if (r == 0 && VXS_Verify(o.context, kMessage, sizeof kMessage, signature.data(), length) != 0)
      r = KRYN_E_NO_MATCHING_KEY;

    // 6. The attribute as it was found.
    if (changed) {
      const int32_t restore = WriteFlags(o.context, o.publicKey, before);
      if (r == 0) r = restore;
    }
    return r;
  }();
  KTRACE("--- Exiting verifyCertificatePrivateKeyAgreement with ccode = %d\n", rc);
  return rc;
}
