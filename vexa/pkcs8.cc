// Key injection and extraction in PKCS#8 PrivateKeyInfo form.
#include <cstring>

#include "vexa/keys.h"
#include "vexa/rsa.h"
#include "vexa/schemes.h"
#include "vexa/state.h"

using vexa::Context;
using vexa::State;

extern "C" {

// Works in three stages: parse the encoding, prove that the key can sign, then hold the template's
// other entries against the parsed key. Class, type, size and algorithm can only be confirmed by
// the template; usage, active flag, key id and subject are taken from it.
VXSX_API int32_t VXSX_InjectKey(VEXA_HANDLE context, const VEXA_ATTRIBUTE *tmpl, uint32_t count,
                                VEXA_HANDLE *outKey) {
  // The reset of *outKey below comes before CheckTemplate, so a refusal there or while parsing
  // leaves the caller with VEXA_NO_HANDLE and not with an old value.
  if (outKey == nullptr || tmpl == nullptr || count == 0) return VXSX_E_BAD_ARGUMENT;
  *outKey = VEXA_NO_HANDLE;
  if (const int32_t rc = vexa::CheckTemplate(tmpl, count); rc != VXSX_OK) return rc;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    const VEXA_ATTRIBUTE *value = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      if (tmpl[i].type == VEXA_ATTR_VALUE) {
        // A second VEXA_ATTR_VALUE entry is refused, since taking either one would silently ignore
        // the other.
        if (value != nullptr) return VXSX_E_TEMPLATE;
        value = &tmpl[i];
      }
    }
    if (value == nullptr || value->length == 0) return VXSX_E_TEMPLATE;
    const auto *der = static_cast<const unsigned char *>(value->data);
    // RSA keys as always; EC (P-256, P-384, P-521), Ed25519 and Ed448 keys
    // through the general reader.
    vexa::PkeyPtr pkey = vexa::DecodeRsaPrivateKeyInfo(der, value->length);
    // Which reader took the bytes decides the later path: RSA goes through RsaSign and the size
    // range, the other kinds through the pairwise check and SchemeSign.
    const bool rsa = pkey != nullptr;
    if (!rsa) pkey = vexa::DecodePrivateKeyInfo(der, value->length);
    if (!pkey) return VXSX_E_BAD_ENCODING;
    int32_t made = VXSX_OK;
    auto obj = vexa::MakeKeyObject(pkey.get(), VEXA_CLASS_PRIVATE_KEY, ctx.handle, nullptr, &made);
    // A null object with `made` still at VXSX_OK must not read as success, so it becomes
    // VXSX_E_CRYPTO.
    if (!obj) return made == VXSX_OK ? VXSX_E_CRYPTO : made;
    // A key whose parts do not fit together would sign garbage: one test
    // signature, checked with the public half, shows it.
    {
      vexa::PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
      if (!check || EVP_PKEY_private_check(check.get()) != 1) return VXSX_E_BAD_ENCODING;
      if (!rsa && EVP_PKEY_pairwise_check(check.get()) != 1) return VXSX_E_BAD_ENCODING;
      // sizeof counts the closing zero byte, so 21 bytes are signed. The content does not matter,
      // only that signing and checking see the same bytes.
      static const unsigned char kProbe[] = "pairwise consistency";
      unsigned char sig[vexa::kMaxRsaBits / 8];
      uint32_t sig_len = sizeof sig;
      const int32_t rc = rsa ? vexa::RsaSign(state, vexa::Digest::kSha256, pkey.get(), {kProbe, sizeof kProbe}, sig,
                                             &sig_len)
                             : vexa::SchemeSign(state, vexa::DefaultSetupFor(*obj), pkey.get(),
                                                {kProbe, sizeof kProbe}, sig, &sig_len);
      // The probe input is fixed, so these two codes are laid to the key and reported as a bad
      // encoding; other codes pass through unchanged.
      if (rc == VXSX_E_SELF_CHECK || rc == VXSX_E_CRYPTO) return VXSX_E_BAD_ENCODING;
      if (rc != VXSX_OK) return rc;
    }
    if (rsa) {
      // Measured on the parsed key, because VEXA_ATTR_KEY_BITS may be left out of the template.
      const int bits = EVP_PKEY_get_bits(pkey.get());
      if (bits < vexa::kMinRsaBits || bits > vexa::kMaxRsaBits) return VXSX_E_KEY_SIZE;
    }

    // The other entries describe the key: what the caller states must be true.
    for (uint32_t i = 0; i < count; ++i) {
      const VEXA_ATTRIBUTE &a = tmpl[i];
      const auto bytes = vexa::EntryBytes(a);
      switch (a.type) {
        case VEXA_ATTR_VALUE: break;
        case VEXA_ATTR_USAGE: obj->usage = a.value; break;
        case VEXA_ATTR_CLASS:
          if (a.value != VEXA_CLASS_PRIVATE_KEY) return VXSX_E_TEMPLATE;
          break;
        case VEXA_ATTR_KEY_TYPE:
          if (a.value != obj->key_type) return VXSX_E_TEMPLATE;
          break;
        case VEXA_ATTR_KEY_BITS:
          if (a.value != obj->key_bits) return VXSX_E_TEMPLATE;
          break;
        case VEXA_ATTR_ALGORITHM:
          if (bytes.size() != obj->algorithm.size() ||
              std::memcmp(bytes.data(), obj->algorithm.data(), bytes.size()) != 0)
            return VXSX_E_TEMPLATE;
          break;
        case VEXA_ATTR_ACTIVE:
          if (a.value > 1) return VXSX_E_BAD_ARGUMENT;
          obj->active = a.value;
          break;
        case VEXA_ATTR_KEY_ID:
          if (bytes.size() > vexa::kMaxKeyIdLength) return VXSX_E_BAD_ARGUMENT;
          obj->key_id.assign(bytes.begin(), bytes.end());
          break;
        case VEXA_ATTR_SUBJECT: obj->subject.assign(bytes.begin(), bytes.end()); break;
        default: return VXSX_E_TEMPLATE;
      }
    }
    // The state learns of the object only here, so a refusal at an entry above leaves no
    // half-described key behind.
    return state.AddObject(std::move(obj), outKey);
  });
}

// Takes exactly one entry and sizes it in two calls. For a 1200-byte encoding, null data sets
// length to 1200 and gives VXSX_OK; a length of 1000 also becomes 1200 but gives
// VXSX_E_BUFFER_TOO_SMALL with nothing copied; a length of 1500 gets the bytes and is lowered to
// 1200.
VXSX_API int32_t VXSX_ExtractKey(VEXA_HANDLE context, VEXA_HANDLE key, VEXA_ATTRIBUTE *tmpl, uint32_t count) {
  if (tmpl == nullptr || count != 1 || tmpl[0].type != VEXA_ATTR_VALUE) return VXSX_E_BAD_ARGUMENT;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    const vexa::Object *k = state.FindObject(ctx, key);
    if (k == nullptr) return VXSX_E_BAD_OBJECT;
    const bool kind = k->key_type == VEXA_KEY_TYPE_RSA || k->key_type == VEXA_KEY_TYPE_EC ||
                      k->key_type == VEXA_KEY_TYPE_ED25519 || k->key_type == VEXA_KEY_TYPE_ED448;
    if (k->klass != VEXA_CLASS_PRIVATE_KEY || !kind || !k->pkey) return VXSX_E_WRONG_KEY;
    vexa::SecretBytes der;
    if (!vexa::EncodePrivateKeyInfo(k->pkey.get(), &der)) return VXSX_E_CRYPTO;
    VEXA_ATTRIBUTE &entry = tmpl[0];
    const uint32_t needed = static_cast<uint32_t>(der.size());
    if (entry.data == nullptr) {
      entry.length = needed;
      return VXSX_OK;
    }
    if (entry.length < needed) {
      entry.length = needed;
      return VXSX_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(entry.data, der.data(), needed);
    entry.length = needed;
    return VXSX_OK;
  });
}

}  // extern "C"
