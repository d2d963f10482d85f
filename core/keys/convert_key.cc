#include <cstring>
#include <span>

#include "core/frame/trace.h"
#include "core/keys/certificate.h"
#include "core/keys/ec_private_key.h"
#include "core/keys/private_key_der.h"
#include "core/keys/provider_session.h"
#include "core/keys/secret.h"
#include "core/keys/storage_wrap.h"
#include "krynt_errors.h"
#include "provider/vexa_oids.h"
#include "provider/vxs.h"
#include "provider/wrapping_key.h"

namespace {

using krynt::keys::SecretBuffer;
using Span = std::span<const unsigned char>;

// The usage word of every imported RSA key.
constexpr uint32_t kImportedKeyUsage = 0x15500D4;

// A clear PrivateKeyInfo of an EC, Ed25519 or Ed448 key, injected and
// wrapped.
int32_t ImportOtherAndWrap(VEXA_HANDLE context, Span private_key_info, SecretBuffer *out);

// A form that is none of the three writes no trace line; the switch in ConvertKeyFormat turns it
// down afterwards.
void TraceInput(uint32_t form) {
  if (form == KRYN_WRAPPED_PRIVATE_KEY) KTRACE("ConvertKeyFormat -- input flags KRYN_WRAPPED_PRIVATE_KEY \n");
  if (form == KRYN_RAW_PRIVATE_KEY_INFO) KTRACE("ConvertKeyFormat -- input flags KRYN_RAW_PRIVATE_KEY_INFO \n");
  if (form == KRYN_RAW_PRIVATE_KEY) KTRACE("ConvertKeyFormat -- input flags KRYN_RAW_PRIVATE_KEY \n");
}

void TraceOutput(uint32_t form) {
  if (form == KRYN_WRAPPED_PRIVATE_KEY) KTRACE("ConvertKeyFormat -- output flags KRYN_WRAPPED_PRIVATE_KEY \n");
  if (form == KRYN_RAW_PRIVATE_KEY_INFO) KTRACE("ConvertKeyFormat -- output flags KRYN_RAW_PRIVATE_KEY_INFO \n");
  if (form == KRYN_RAW_PRIVATE_KEY) KTRACE("ConvertKeyFormat -- output flags KRYN_RAW_PRIVATE_KEY \n");
}

// A wiping copy of `bytes`.
int32_t CopySecret(Span bytes, SecretBuffer *out) {
  if (!out->Allocate(bytes.size())) {
    KTRACE("ConvertKeyFormat: Unable to allocate memory for keyValue\n");
    return KRYN_E_NO_MEMORY;
  }
  std::memcpy(out->data(), bytes.data(), bytes.size());
  return 0;
}

// The clear PrivateKeyInfo of a provider key object.
int32_t ExtractKey(VEXA_HANDLE context, VEXA_HANDLE key, SecretBuffer *out) {
  // With a null data pointer the first extraction only reports the length; the second one fills
  // the buffer allocated from it.
  VEXA_ATTRIBUTE attr{VEXA_ATTR_VALUE, nullptr, 0, 0};
  if (const int32_t rc = VXS_ExtractKey(context, key, &attr, 1); rc != 0) return rc;
  if (!out->Allocate(attr.length)) {
    KTRACE("ConvertKeyFormat: Unable to allocate memory for keyValue\n");
    return KRYN_E_NO_MEMORY;
  }
  attr.data = out->data();
  if (const int32_t rc = VXS_ExtractKey(context, key, &attr, 1); rc != 0) {
    // Drops whatever the failed call may have written, so the caller gets no partial key.
    out->Reset();
    return rc;
  }
  // The second call sets the length again, and the buffer is cut to that figure in case it is
  // below the first.
  out->Shrink(attr.length);
  return 0;
}

// A private key object from a clear PrivateKeyInfo of `modulus_bits` bits.
int32_t ImportKey(VEXA_HANDLE context, Span private_key_info, uint32_t modulus_bits, VEXA_HANDLE *out_key) {
  // Entries that carry bytes use the pointer and length, the others the last field. The VALUE
  // entry points straight at the caller's key, so those bytes must stay in place until the inject
  // call returns.
  const VEXA_ATTRIBUTE tmpl[6] = {
      {VEXA_ATTR_VALUE, const_cast<unsigned char *>(private_key_info.data()),
       static_cast<uint32_t>(private_key_info.size()), 0},
      {VEXA_ATTR_USAGE, nullptr, 0, kImportedKeyUsage},
      {VEXA_ATTR_CLASS, nullptr, 0, VEXA_CLASS_PRIVATE_KEY},
      {VEXA_ATTR_KEY_BITS, nullptr, 0, modulus_bits},
      {VEXA_ATTR_KEY_TYPE, nullptr, 0, VEXA_KEY_TYPE_RSA},
      {VEXA_ATTR_ALGORITHM, const_cast<unsigned char *>(VEXA_OID_RSA), sizeof VEXA_OID_RSA, 0},
  };
  return VXS_InjectKey(context, tmpl, 6, out_key);
}

// The wrapped form of a key object under the storage key.
int32_t WrapKey(VEXA_HANDLE context, VEXA_HANDLE key, SecretBuffer *out) {
  // Failure texts for the shared wrapping routine, which lets this path keep trace messages of its
  // own.
  static constexpr krynt::keys::StorageWrapTrace kTrace{
      .algorithm_length_failed = "1 Unable to get info about wrapping key (%d)\n",
      .algorithm_no_memory = "Unable to allocate memory\n",
      .algorithm_failed = "2 Unable to get info about wrapping key (%d)\n",
      .unknown_algorithm = "getKeyPair: Unknown wrapping key algorithm\n",
      .wrap_length_failed = "1 Unable to wrap the key (%d)\n",
      .wrap_no_memory = "Unable to allocate memory for keyValue\n",
      .wrap_failed = "2 Unable to wrap the key (%d)\n",
  };
  VEXA_HANDLE storage = VEXA_NO_HANDLE;
  if (const int32_t rc = getWrappingKey(context, &storage); rc != 0) return rc;
  return krynt::keys::WrapUnderStorageKey(context, storage, key, kTrace, out);
}

// The RSAPrivateKey inside a PrivateKeyInfo, checked, as a wiping copy.
int32_t PrivateKeyOf(Span private_key_info, SecretBuffer *out) {
  // `rsa_key` is a view into `private_key_info`, not a copy, so the bytes have to be copied out
  // while that buffer still exists.
  Span rsa_key;
  if (const int32_t rc = krynt::keys::ReadPrivateKeyInfo(private_key_info, &rsa_key); rc != 0) return rc;
  uint32_t bits = 0;
  if (const int32_t rc = krynt::keys::ReadRSAPrivateKey(rsa_key, &bits); rc != 0) return rc;
  return CopySecret(rsa_key, out);
}

// Imports a checked PrivateKeyInfo of an RSAPrivateKey and wraps it.
int32_t ImportAndWrap(VEXA_HANDLE context, Span private_key_info, Span rsa_key, SecretBuffer *out) {
  // The parse both checks the key and yields the modulus size, which the import template has to
  // state.
  uint32_t bits = 0;
  if (const int32_t rc = krynt::keys::ReadRSAPrivateKey(rsa_key, &bits); rc != 0) return rc;
  VEXA_HANDLE key = VEXA_NO_HANDLE;
  if (const int32_t rc = ImportKey(context, private_key_info, bits, &key); rc != 0) return rc;
  return WrapKey(context, key, out);
}

int32_t FromWrapped(VEXA_HANDLE context, uint32_t toForm, Span key, SecretBuffer *out) {
  if (toForm != KRYN_RAW_PRIVATE_KEY_INFO && toForm != KRYN_RAW_PRIVATE_KEY && toForm != KRYN_RAW_EC_PRIVATE_KEY)
    return KRYN_E_NOT_SUPPORTED;
  TraceOutput(toForm);
  VEXA_HANDLE storage = VEXA_NO_HANDLE;
  if (const int32_t rc = getWrappingKey(context, &storage); rc != 0) return rc;
  VEXA_HANDLE object = VEXA_NO_HANDLE;
  if (const int32_t rc = VXS_UnwrapKey(context, storage, key.data(), static_cast<uint32_t>(key.size()), &object);
      rc != 0) {
    KTRACE("CreateCertificate: VXS_UnwrapKey (%d)\n", rc);
    return rc;
  }
  SecretBuffer extracted;
  if (const int32_t rc = ExtractKey(context, object, &extracted); rc != 0) return rc;
  const Span info(extracted.data(), extracted.size());
  if (toForm == KRYN_RAW_EC_PRIVATE_KEY) return krynt::keys::Sec1FromPrivateKeyInfo(info, out);
  // The other kinds have no PKCS#1 form: that form refuses their algorithm,
  // as it always refused every key but RSA.
  if (krynt::keys::OtherPrivateKeyKind(info) != 0)
    return toForm == KRYN_RAW_PRIVATE_KEY ? KRYN_E_UNSUPPORTED_ALGORITHM : CopySecret(info, out);
  if (toForm == KRYN_RAW_PRIVATE_KEY) return PrivateKeyOf(info, out);
  Span rsa_key;
  if (const int32_t rc = krynt::keys::ReadPrivateKeyInfo(info, &rsa_key); rc != 0) return rc;
  return CopySecret(info, out);
}

int32_t FromPrivateKeyInfo(VEXA_HANDLE context, uint32_t toForm, Span key, SecretBuffer *out) {
  if (toForm != KRYN_RAW_PRIVATE_KEY && toForm != KRYN_WRAPPED_PRIVATE_KEY && toForm != KRYN_RAW_EC_PRIVATE_KEY)
    return KRYN_E_NOT_SUPPORTED;
  TraceOutput(toForm);
  if (toForm == KRYN_RAW_EC_PRIVATE_KEY) return krynt::keys::Sec1FromPrivateKeyInfo(key, out);
  if (krynt::keys::OtherPrivateKeyKind(key) != 0) {
    if (toForm == KRYN_RAW_PRIVATE_KEY) return KRYN_E_UNSUPPORTED_ALGORITHM;
    return ImportOtherAndWrap(context, key, out);
  }
  if (toForm == KRYN_RAW_PRIVATE_KEY) return PrivateKeyOf(key, out);
  Span rsa_key;
  if (const int32_t rc = krynt::keys::ReadPrivateKeyInfo(key, &rsa_key); rc != 0) return rc;
  return ImportAndWrap(context, key, rsa_key, out);
}

int32_t FromRSAPrivateKey(VEXA_HANDLE context, uint32_t toForm, Span key, SecretBuffer *out) {
  if (toForm != KRYN_RAW_PRIVATE_KEY_INFO && toForm != KRYN_WRAPPED_PRIVATE_KEY) return KRYN_E_NOT_SUPPORTED;
  TraceOutput(toForm);
  uint32_t bits = 0;
  // The key is checked before anything is built around it, so malformed input fails here for both
  // targets.
  if (const int32_t rc = krynt::keys::ReadRSAPrivateKey(key, &bits); rc != 0) return rc;
  // The provider import takes a PrivateKeyInfo, so one is built even when the wrapped form is the
  // goal.
  SecretBuffer built;
  if (const int32_t rc = krynt::keys::BuildPrivateKeyInfo(key, &built); rc != 0) {
    if (rc == KRYN_E_NO_MEMORY) KTRACE("Unable to allocate memory for newPrivateKeyInfo\n");
    return rc;
  }
  if (toForm == KRYN_RAW_PRIVATE_KEY_INFO) {
    *out = std::move(built);
    return 0;
  }
  // `built` is wiped when it goes out of scope, before the caller sees the result.
  return ImportAndWrap(context, Span(built.data(), built.size()), key, out);
}

int32_t ImportOtherAndWrap(VEXA_HANDLE context, Span private_key_info, SecretBuffer *out) {
  const VEXA_ATTRIBUTE tmpl[3] = {
      {VEXA_ATTR_VALUE, const_cast<unsigned char *>(private_key_info.data()),
       static_cast<uint32_t>(private_key_info.size()), 0},
      {VEXA_ATTR_USAGE, nullptr, 0, kImportedKeyUsage},
      {VEXA_ATTR_CLASS, nullptr, 0, VEXA_CLASS_PRIVATE_KEY},
  };
  VEXA_HANDLE key = VEXA_NO_HANDLE;
  if (const int32_t rc = VXS_InjectKey(context, tmpl, 3, &key); rc != 0) return rc;
  return WrapKey(context, key, out);
}

// A SEC 1 ECPrivateKey into a PrivateKeyInfo or the wrapped form.
int32_t FromEcPrivateKey(VEXA_HANDLE context, uint32_t toForm, Span key, SecretBuffer *out) {
  if (toForm != KRYN_RAW_PRIVATE_KEY_INFO && toForm != KRYN_WRAPPED_PRIVATE_KEY) return KRYN_E_NOT_SUPPORTED;
  TraceOutput(toForm);
  SecretBuffer info;
  if (const int32_t rc = krynt::keys::PrivateKeyInfoFromSec1(key, &info); rc != 0) return rc;
  if (toForm == KRYN_RAW_PRIVATE_KEY_INFO) {
    *out = std::move(info);
    return 0;
  }
  return ImportOtherAndWrap(context, Span(info.data(), info.size()), out);
}

}  // namespace

int32_t CERTIFICATE::ConvertKeyFormat(uint32_t fromForm, uint32_t toForm, const unsigned char *key,
                                      uint32_t keyLength, unsigned char **result, uint32_t *resultLength) {
  if (fromForm == toForm || key == nullptr || keyLength == 0) return KRYN_E_BAD_PARAMETER;
  krynt::keys::ProviderSession session;
  int32_t rc = session.Open();
  if (rc != 0) return rc;
  krynt::keys::WipeAndFree(mConvertedKey.data, mConvertedKey.length);
  mConvertedKey = {};

  SecretBuffer converted;
  const Span input(key, keyLength);
  TraceInput(fromForm);
  switch (fromForm) {
    case KRYN_WRAPPED_PRIVATE_KEY: rc = FromWrapped(session.context(), toForm, input, &converted); break;
    case KRYN_RAW_PRIVATE_KEY_INFO: rc = FromPrivateKeyInfo(session.context(), toForm, input, &converted); break;
    case KRYN_RAW_PRIVATE_KEY: rc = FromRSAPrivateKey(session.context(), toForm, input, &converted); break;
    case KRYN_RAW_EC_PRIVATE_KEY: rc = FromEcPrivateKey(session.context(), toForm, input, &converted); break;
    default: rc = KRYN_E_NOT_SUPPORTED; break;
  }
  // No failure is ever reported as a positive value.
  if (rc > 0) rc = KRYN_E_DECODE;
  if (rc == 0 && converted.size() > UINT32_MAX) rc = KRYN_E_ENCODE;
  if (rc == 0) {
    mConvertedKey.length = static_cast<uint32_t>(converted.size());
    mConvertedKey.data = converted.Release();
    if (result != nullptr) *result = mConvertedKey.data;
    if (resultLength != nullptr) *resultLength = mConvertedKey.length;
  }
  KTRACE("Exiting ConvertKeyFormat with ccode %d \n", rc);
  return rc;
}
