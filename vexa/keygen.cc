// Key-pair generation: RSA, EC on P-256, P-384 and P-521, Ed25519, Ed448.
#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include "vexa/keys.h"
#include "vexa/state.h"

using vexa::Context;
using vexa::State;

namespace {

// What the caller's template asks for. `bits` stays 0 when no size was given, which
// ReadPairTemplate accepts for EdDSA alone.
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

// Collects the template entries into `out`. An attribute not listed here fails the whole call
// instead of being ignored, and `out` may then be partly filled.
int32_t ReadPairTemplate(const VEXA_ATTRIBUTE *tmpl, uint32_t count, uint32_t key_type, PairTemplate *out) {
  bool have_bits = false;
  for (uint32_t i = 0; i < count; ++i) {
    const VEXA_ATTRIBUTE &a = tmpl[i];
    const auto bytes = vexa::EntryBytes(a);
    switch (a.type) {
      case VEXA_ATTR_KEY_BITS:
        // The size is checked against the key type before the cast to int, so later code can rely
        // on it: RSA with 521 bits fails here, EC with 521 passes.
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
  // RSA and EC have no default size, so a template without one is incomplete.
  return have_bits ? VXSX_OK : VXSX_E_TEMPLATE;
}

// The generation contexts kept ready: EC on P-256, P-384, P-521, then
// Ed25519 and Ed448.
std::size_t GeneratorKind(uint32_t key_type, int bits) {
  // The last branch means 521, as SizeFits has let no other EC size through. For EdDSA `bits` is
  // not looked at, so 0 does no harm.
  if (key_type == VEXA_KEY_TYPE_EC) return bits == 256 ? 0 : bits == 384 ? 1 : 2;
  return key_type == VEXA_KEY_TYPE_ED25519 ? 3 : 4;
}

// Makes a generation context for an index from GeneratorKind. The order of `kCurves` must match
// that function, or a request for one curve would yield a key on another.
vexa::PkeyCtxPtr NewGenerator(std::size_t kind) {
  static constexpr const char *kCurves[] = {"P-256", "P-384", "P-521"};
  vexa::PkeyCtxPtr gen(EVP_PKEY_CTX_new_from_name(nullptr, kind < 3 ? "EC" : kind == 3 ? "ED25519" : "ED448", nullptr));
  if (!gen || EVP_PKEY_keygen_init(gen.get()) != 1) return nullptr;
  // EC needs its curve set after keygen_init and before the first generation; the EdDSA names
  // already fix the curve.
  if (kind < 3) {
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char *>(kCurves[kind]), 0),
        OSSL_PARAM_construct_end()};
    if (EVP_PKEY_CTX_set_params(gen.get(), params) != 1) return nullptr;
  }
  return gen;
}

// A new private key of the kind.
vexa::PkeyPtr Generate(State &state, uint32_t key_type, int bits) {
  EVP_PKEY *raw = nullptr;
  // RSA gets a fresh context each time, as its size varies and GeneratorKind has no index for it.
  if (key_type == VEXA_KEY_TYPE_RSA) {
    vexa::PkeyCtxPtr gen(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!gen || EVP_PKEY_keygen_init(gen.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(gen.get(), bits) != 1 ||
        EVP_PKEY_generate(gen.get(), &raw) != 1)
      return nullptr;
    return vexa::PkeyPtr(raw);
  }
  const std::size_t kind = GeneratorKind(key_type, bits);
  // Takes a kept context if there is one and makes one otherwise. It is given back only after a
  // successful generation; a context that failed is freed with `gen`.
  vexa::PkeyCtxPtr gen = state.generators.Take(kind);
  if (!gen) gen = NewGenerator(kind);
  if (!gen || EVP_PKEY_generate(gen.get(), &raw) != 1) return nullptr;
  state.generators.Give(kind, std::move(gen));
  return vexa::PkeyPtr(raw);
}

}  // namespace

extern "C" {

VXSX_API int32_t VXSX_GenerateKeyPair(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm,
                                      const VEXA_ATTRIBUTE *tmpl, uint32_t count, unsigned char *outFlag,
                                      VEXA_HANDLE *outPublicKey, VEXA_HANDLE *outPrivateKey, uint32_t reserved) {
  // These checks come before the handles are cleared, so this failure leaves them as they were;
  // later ones leave VEXA_NO_HANDLE.
  if (outPublicKey == nullptr || outPrivateKey == nullptr || reserved != 0) return VXSX_E_BAD_ARGUMENT;
  *outPublicKey = VEXA_NO_HANDLE;
  *outPrivateKey = VEXA_NO_HANDLE;
  if (outFlag != nullptr) *outFlag = 0;
  if (const int32_t rc = vexa::CheckTemplate(tmpl, count); rc != VXSX_OK) return rc;
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    uint32_t key_type = VEXA_KEY_TYPE_RSA;
    // No algorithm, or one without an identifier, means RSA.
    if (algorithm != nullptr && algorithm->oid != nullptr) {
      const vexa::KnownOid *k = vexa::FindOid(algorithm->oid);
      if (k == nullptr) return VXSX_E_UNKNOWN_ALGORITHM;
      if (k->role == vexa::OidRole::kRsaKey) key_type = VEXA_KEY_TYPE_RSA;
      else if (k->key_type == VEXA_KEY_TYPE_EC && k->role == vexa::OidRole::kPublicKey) key_type = VEXA_KEY_TYPE_EC;
      else if (k->role == vexa::OidRole::kEdSignature) key_type = k->key_type;  // the Ed25519/Ed448 key identifiers
      else return VXSX_E_UNKNOWN_ALGORITHM;
    }
    PairTemplate t;
    // Read after the algorithm is settled, because the sizes allowed depend on the key type.
    if (const int32_t rc = ReadPairTemplate(tmpl, count, key_type, &t); rc != VXSX_OK) return rc;

    vexa::PkeyPtr key = Generate(state, key_type, t.bits);
    if (!key) return VXSX_E_CRYPTO;

    // The public object holds only the public half.
    int32_t made = VXSX_OK;
    // The object takes its own reference to the key, so `key` can still be used below for the
    // public half.
    auto priv_obj = vexa::MakeKeyObject(key.get(), VEXA_CLASS_PRIVATE_KEY, ctx.handle, nullptr, &made);
    if (!priv_obj) return VXSX_E_CRYPTO;
    std::unique_ptr<vexa::Object> pub_obj;
    if (key_type == VEXA_KEY_TYPE_RSA) {
      vexa::Bytes spki;
      // Encoding the public part and decoding it again gives a separate libcrypto key without the
      // private numbers. Should decoding fail, MakeKeyObject turns the null key down.
      if (!vexa::EncodePublicKey(key.get(), &spki)) return VXSX_E_CRYPTO;
      const unsigned char *p = spki.data();
      vexa::PkeyPtr pub(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
      pub_obj = vexa::MakeKeyObject(pub.get(), VEXA_CLASS_PUBLIC_KEY, ctx.handle, &spki, &made);
      if (!pub_obj) return VXSX_E_CRYPTO;
    } else {
      // The point and its encoding now, the libcrypto key on first use.
      pub_obj = std::make_unique<vexa::Object>();
      pub_obj->owner = ctx.handle;
      pub_obj->klass = VEXA_CLASS_PUBLIC_KEY;
      pub_obj->key_type = priv_obj->key_type;
      pub_obj->key_bits = priv_obj->key_bits;
      pub_obj->algorithm = priv_obj->algorithm;
      // Fills in the encoding, the point and the curve name but no libcrypto key; EnsureKey builds
      // that from them when it is needed.
      if (!vexa::PublicHalfLater(key.get(), key_type, pub_obj.get())) return VXSX_E_CRYPTO;
    }
    // Both halves get the same usage, subject and key identifier, so a search on the latter two
    // matches the pair.
    for (vexa::Object *o : {pub_obj.get(), priv_obj.get()}) {
      o->usage = t.usage;
      o->subject = t.subject;
      o->key_id = t.key_id;
    }
    VEXA_HANDLE pub_h = VEXA_NO_HANDLE, priv_h = VEXA_NO_HANDLE;
    if (const int32_t rc = state.AddObject(std::move(pub_obj), &pub_h); rc != VXSX_OK) return rc;
    if (const int32_t rc = state.AddObject(std::move(priv_obj), &priv_h); rc != VXSX_OK) {
      // The public object is already registered, so it is taken out again: the caller gets a whole
      // pair or nothing.
      state.RemoveObject(pub_h);
      return rc;
    }
    *outPublicKey = pub_h;
    *outPrivateKey = priv_h;
    return VXSX_OK;
  });
}

}  // extern "C"
