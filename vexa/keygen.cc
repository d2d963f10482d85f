// Key-pair generation: RSA, EC on P-256, P-384 and P-521, Ed25519, Ed448.
#include <openssl/rsa.h>

#include "vexa/keys.h"
#include "vexa/state.h"

using vexa::Context;
using vexa::State;

namespace {

struct PairTemplate {
  int bits = 0;
  uint32_t usage = 0;
  vexa::Bytes subject;
  vexa::Bytes key_id;
};

// The key sizes of a kind: RSA 1024..16384; EC 256, 384 or 521 (the
// curve); EdDSA their one size, or none given.
bool SizeFits(uint32_t key_type, uint32_t bits) {
  switch (key_type) {
    case VEXA_KEY_TYPE_RSA:
      return bits >= static_cast<uint32_t>(vexa::kMinRsaBits) && bits <= static_cast<uint32_t>(vexa::kMaxRsaBits);
    case VEXA_KEY_TYPE_EC: return bits == 256 || bits == 384 || bits == 521;
    case VEXA_KEY_TYPE_ED25519: return bits == 256;
    case VEXA_KEY_TYPE_ED448: return bits == 456;
    default: return false;
  }
}

int32_t ReadPairTemplate(const VEXA_ATTRIBUTE *tmpl, uint32_t count, uint32_t key_type, PairTemplate *out) {
  bool have_bits = false;
  for (uint32_t i = 0; i < count; ++i) {
    const VEXA_ATTRIBUTE &a = tmpl[i];
    const auto bytes = vexa::EntryBytes(a);
    switch (a.type) {
      case VEXA_ATTR_KEY_BITS:
        if (!SizeFits(key_type, a.value)) return VXSX_E_KEY_SIZE;
        out->bits = static_cast<int>(a.value);
        have_bits = true;
        break;
      case VEXA_ATTR_USAGE: out->usage = a.value; break;
      case VEXA_ATTR_SUBJECT: out->subject.assign(bytes.begin(), bytes.end()); break;
      case VEXA_ATTR_KEY_ID:
        if (bytes.size() > vexa::kMaxKeyIdLength) return VXSX_E_BAD_ARGUMENT;
        out->key_id.assign(bytes.begin(), bytes.end());
        break;
      default: return VXSX_E_TEMPLATE;
    }
  }
  // EdDSA keys have one size: naming it is optional.
  if (!have_bits && (key_type == VEXA_KEY_TYPE_ED25519 || key_type == VEXA_KEY_TYPE_ED448)) return VXSX_OK;
  return have_bits ? VXSX_OK : VXSX_E_TEMPLATE;
}

// A new private key of the kind.
vexa::PkeyPtr Generate(uint32_t key_type, int bits) {
  EVP_PKEY *raw = nullptr;
  if (key_type == VEXA_KEY_TYPE_RSA) {
    vexa::PkeyCtxPtr gen(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!gen || EVP_PKEY_keygen_init(gen.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(gen.get(), bits) != 1 ||
        EVP_PKEY_generate(gen.get(), &raw) != 1)
      return nullptr;
    return vexa::PkeyPtr(raw);
  }
  if (key_type == VEXA_KEY_TYPE_EC) {
    const char *curve = bits == 256 ? "P-256" : bits == 384 ? "P-384" : "P-521";
    return vexa::PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
  }
  return vexa::PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, key_type == VEXA_KEY_TYPE_ED25519 ? "ED25519" : "ED448"));
}

}  // namespace

extern "C" {

VXSX_API int32_t VXSX_GenerateKeyPair(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm,
                                      const VEXA_ATTRIBUTE *tmpl, uint32_t count, unsigned char *outFlag,
                                      VEXA_HANDLE *outPublicKey, VEXA_HANDLE *outPrivateKey, uint32_t reserved) {
  if (outPublicKey == nullptr || outPrivateKey == nullptr || reserved != 0) return VXSX_E_BAD_ARGUMENT;
  *outPublicKey = VEXA_NO_HANDLE;
  *outPrivateKey = VEXA_NO_HANDLE;
  if (outFlag != nullptr) *outFlag = 0;
  if (const int32_t rc = vexa::CheckTemplate(tmpl, count); rc != VXSX_OK) return rc;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    uint32_t key_type = VEXA_KEY_TYPE_RSA;
    if (algorithm != nullptr && algorithm->oid != nullptr) {
      const vexa::KnownOid *k = vexa::FindOid(algorithm->oid);
      if (k == nullptr) return VXSX_E_UNKNOWN_ALGORITHM;
      if (k->role == vexa::OidRole::kRsaKey) key_type = VEXA_KEY_TYPE_RSA;
      else if (k->key_type == VEXA_KEY_TYPE_EC && k->role == vexa::OidRole::kPublicKey) key_type = VEXA_KEY_TYPE_EC;
      else if (k->role == vexa::OidRole::kEdSignature) key_type = k->key_type;  // the Ed25519/Ed448 key identifiers
      else return VXSX_E_UNKNOWN_ALGORITHM;
    }
    PairTemplate t;
    if (const int32_t rc = ReadPairTemplate(tmpl, count, key_type, &t); rc != VXSX_OK) return rc;

    vexa::PkeyPtr key = Generate(key_type, t.bits);
    if (!key) return VXSX_E_CRYPTO;

    // The public object holds only the public half.
    vexa::Bytes spki;
    vexa::PkeyPtr pub;
    if (key_type == VEXA_KEY_TYPE_RSA) {
      if (!vexa::EncodePublicKey(key.get(), &spki)) return VXSX_E_CRYPTO;
      const unsigned char *p = spki.data();
      pub.reset(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
    } else if (!vexa::PublicHalf(key.get(), key_type, &pub, &spki)) {
      return VXSX_E_CRYPTO;
    }
    int32_t made = VXSX_OK;
    auto pub_obj = vexa::MakeKeyObject(pub.get(), VEXA_CLASS_PUBLIC_KEY, ctx.handle, &spki, &made);
    auto priv_obj = vexa::MakeKeyObject(key.get(), VEXA_CLASS_PRIVATE_KEY, ctx.handle, nullptr, &made);
    if (!pub_obj || !priv_obj) return VXSX_E_CRYPTO;
    for (vexa::Object *o : {pub_obj.get(), priv_obj.get()}) {
      o->usage = t.usage;
      o->subject = t.subject;
      o->key_id = t.key_id;
    }
    VEXA_HANDLE pub_h = VEXA_NO_HANDLE, priv_h = VEXA_NO_HANDLE;
    if (const int32_t rc = state.AddObject(std::move(pub_obj), &pub_h); rc != VXSX_OK) return rc;
    if (const int32_t rc = state.AddObject(std::move(priv_obj), &priv_h); rc != VXSX_OK) {
      state.RemoveObject(pub_h);
      return rc;
    }
    *outPublicKey = pub_h;
    *outPrivateKey = priv_h;
    return VXSX_OK;
  });
}

}  // extern "C"
