// RSA key-pair generation.
#include <openssl/rsa.h>

#include "vexa/keys.h"
#include "vexa/state.h"

using vexa::Context;
using vexa::State;

namespace {

// What the caller's template asks for, applied to both halves of the pair. Attributes left out
// keep these defaults: usage 0, empty subject and empty key id.
struct PairTemplate {
  int bits = 0;
  uint32_t usage = 0;
  vexa::Bytes subject;
  vexa::Bytes key_id;
};

// Accepts four attribute types and refuses any other. Only the key size is required, and a
// repeated attribute overwrites the earlier one: key bits of 2048 and then 4096 give 4096.
int32_t ReadPairTemplate(const VEXA_ATTRIBUTE *tmpl, uint32_t count, PairTemplate *out) {
  bool have_bits = false;
  for (uint32_t i = 0; i < count; ++i) {
    const VEXA_ATTRIBUTE &a = tmpl[i];
    const auto bytes = vexa::EntryBytes(a);
    switch (a.type) {
      case VEXA_ATTR_KEY_BITS:
        // Compared as unsigned before the cast, so the value surely fits an int. Both bounds are
        // allowed: 1024 passes, 1023 gives VXSX_E_KEY_SIZE.
        if (a.value < static_cast<uint32_t>(vexa::kMinRsaBits) || a.value > static_cast<uint32_t>(vexa::kMaxRsaBits))
          return VXSX_E_KEY_SIZE;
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
  return have_bits ? VXSX_OK : VXSX_E_TEMPLATE;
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
    // A null algorithm, or one without an oid, selects RSA; an oid that is given must be known in
    // the RSA key role.
    if (algorithm != nullptr && algorithm->oid != nullptr &&
        vexa::FindOid(algorithm->oid, vexa::OidRole::kRsaKey) == nullptr)
      return VXSX_E_UNKNOWN_ALGORITHM;
    PairTemplate t;
    // Read before generation, so a bad template fails without the cost of making a key.
    if (const int32_t rc = ReadPairTemplate(tmpl, count, &t); rc != VXSX_OK) return rc;

    vexa::PkeyCtxPtr gen(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *raw = nullptr;
    if (!gen || EVP_PKEY_keygen_init(gen.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(gen.get(), t.bits) != 1 ||
        EVP_PKEY_generate(gen.get(), &raw) != 1)
      return VXSX_E_CRYPTO;
    vexa::PkeyPtr key(raw);

    // The public object holds only the public half.
    vexa::Bytes spki;
    if (!vexa::EncodePublicKey(key.get(), &spki)) return VXSX_E_CRYPTO;
    const unsigned char *p = spki.data();
    // Going through the encoding gives a second EVP_PKEY without the private numbers.
    // MakeRsaKeyObject shares the key it is given, so passing the generated one twice would put
    // the private half in the public object. If decoding fails, pub is null, MakeRsaKeyObject
    // returns null and the check below catches it.
    vexa::PkeyPtr pub(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
    auto pub_obj = vexa::MakeRsaKeyObject(pub.get(), VEXA_CLASS_PUBLIC_KEY, ctx.handle);
    auto priv_obj = vexa::MakeRsaKeyObject(key.get(), VEXA_CLASS_PRIVATE_KEY, ctx.handle);
    if (!pub_obj || !priv_obj) return VXSX_E_CRYPTO;
    for (vexa::Object *o : {pub_obj.get(), priv_obj.get()}) {
      o->usage = t.usage;
      o->subject = t.subject;
      o->key_id = t.key_id;
    }
    VEXA_HANDLE pub_h = VEXA_NO_HANDLE, priv_h = VEXA_NO_HANDLE;
    if (const int32_t rc = state.AddObject(std::move(pub_obj), &pub_h); rc != VXSX_OK) return rc;
    // As both objects or none must remain, a failure here takes the public one out again. The
    // output handles are set only after both are in.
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
