/*
 * Turns a caller's record of raw key parts into a libcrypto public key and keeps the result for
 * the next caller. A record that passes CheckRecord becomes a cache name in PublicKeyName or a key
 * in BuildKey, which loads the parts into a parameter builder and has FromParams make the key.
 * PublicKeyCache::Get looks the name up, builds on a miss and stores the result under the limit in
 * force at that moment. That limit is one atomic number shared by the process.
 */
#include "vexa/public_key_cache.h"

#include <atomic>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>

#include <cstring>
#include <vector>

#include "vexa/keys.h"

namespace vexa {
namespace {

// Relaxed order is enough: the number guards no other data, so a thread that still sees the old
// limit only stores one more key by the old bound.
constinit std::atomic<uint32_t> g_limit{VXSX_PUBLIC_KEY_CACHE_DEFAULT_ENTRIES};

// The longest part taken: a 16384-bit RSA modulus, the largest key the
// provider makes or libcrypto verifies with.
constexpr uint32_t kMaxPartLength = 2048;

using BnPtr = std::unique_ptr<BIGNUM, OsslDeleter<BIGNUM, BN_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, OsslDeleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, OsslDeleter<OSSL_PARAM, OSSL_PARAM_free>>;

// 0 stands for a kind without a known count. CheckRecord lets such a record pass, so that BuildKey
// can answer VXSX_E_UNSUPPORTED_KEY instead of a plain bad argument.
uint32_t PartsOf(uint32_t key_type) {
  switch (key_type) {
    case VEXA_KEY_TYPE_RSA: return 2;
    case VEXA_KEY_TYPE_EC:
    case VEXA_KEY_TYPE_ED25519:
    case VEXA_KEY_TYPE_ED448: return 1;
    case VEXA_KEY_TYPE_DSA: return 4;
    default: return 0;
  }
}

bool CheckRecord(const VEXA_PUBLIC_KEY_DATA &data) {
  if (data.size < sizeof(VEXA_PUBLIC_KEY_DATA) || data.count == 0 || data.count > VEXA_MAX_KEY_PARTS) return false;
  const uint32_t parts = PartsOf(data.keyType);
  if (parts != 0 && parts != data.count) return false;
  // A curve goes with EC and with nothing else: an RSA record with a curve set is refused, and so
  // is an EC record with curve 0.
  if ((data.keyType == VEXA_KEY_TYPE_EC) != (data.curve != 0)) return false;
  for (uint32_t i = 0; i < data.count; ++i)
    if (data.parts[i].length != 0 && data.parts[i].data == nullptr) return false;
  return true;
}

// A positive integer from big-endian bytes; null for zero or too long.
BnPtr Integer(const VEXA_KEY_PART &part) {
  // The upper bound also keeps the cast to int below in range.
  if (part.length == 0 || part.length > kMaxPartLength) return nullptr;
  BnPtr bn(BN_bin2bn(part.data, static_cast<int>(part.length), nullptr));
  if (!bn || BN_is_zero(bn.get())) return nullptr;
  return bn;
}

const char *CurveName(uint32_t curve) {
  switch (curve) {
    case VEXA_CURVE_P256: return "prime256v1";
    case VEXA_CURVE_P384: return "secp384r1";
    case VEXA_CURVE_P521: return "secp521r1";
    default: return nullptr;
  }
}

// The libcrypto key of `type` ("RSA", "EC", ...) from the parameters.
PkeyPtr FromParams(const char *type, OSSL_PARAM_BLD *bld) {
  ParamsPtr params(OSSL_PARAM_BLD_to_param(bld));
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  EVP_PKEY *key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return nullptr;
  return PkeyPtr(key);
}

// The builder holds pointers to the numbers and bytes pushed into it and copies them only in
// OSSL_PARAM_BLD_to_param. The BnPtr values must therefore outlive the FromParams call, so keep
// that call inside the scope that declares them.
int32_t BuildKey(const VEXA_PUBLIC_KEY_DATA &data, PkeyPtr *out) {
  ParamBldPtr bld(OSSL_PARAM_BLD_new());
  if (!bld) return VXSX_E_NO_MEMORY;
  const VEXA_KEY_PART *p = data.parts;
  switch (data.keyType) {
    case VEXA_KEY_TYPE_RSA: {
      BnPtr n = Integer(p[0]), e = Integer(p[1]);
      if (!n || !e) return VXSX_E_BAD_PUBLIC_KEY;
      if (OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
          OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return VXSX_E_CRYPTO;
      *out = FromParams("RSA", bld.get());
      break;
    }
    case VEXA_KEY_TYPE_EC: {
      const char *curve = CurveName(data.curve);
      if (curve == nullptr) return VXSX_E_UNSUPPORTED_CURVE;
      if (p[0].length == 0 || p[0].length > kMaxPartLength) return VXSX_E_BAD_PUBLIC_KEY;
      if (OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, curve, 0) != 1 ||
          OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, p[0].data, p[0].length) != 1)
        return VXSX_E_CRYPTO;
      // libcrypto refuses a point that is not on the curve here.
      *out = FromParams("EC", bld.get());
      break;
    }
    case VEXA_KEY_TYPE_ED25519:
    case VEXA_KEY_TYPE_ED448: {
      const bool ed25519 = data.keyType == VEXA_KEY_TYPE_ED25519;
      if (p[0].length != (ed25519 ? 32u : 57u)) return VXSX_E_BAD_PUBLIC_KEY;
      if (OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, p[0].data, p[0].length) != 1)
        return VXSX_E_CRYPTO;
      *out = FromParams(ed25519 ? "ED25519" : "ED448", bld.get());
      break;
    }
    case VEXA_KEY_TYPE_DSA: {
      BnPtr y = Integer(p[0]), dp = Integer(p[1]), dq = Integer(p[2]), dg = Integer(p[3]);
      if (!y || !dp || !dq || !dg) return VXSX_E_BAD_PUBLIC_KEY;
      if (OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, y.get()) != 1 ||
          OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_FFC_P, dp.get()) != 1 ||
          OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_FFC_Q, dq.get()) != 1 ||
          OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_FFC_G, dg.get()) != 1)
        return VXSX_E_CRYPTO;
      *out = FromParams("DSA", bld.get());
      break;
    }
    default: return VXSX_E_UNSUPPORTED_KEY;
  }
  return *out ? VXSX_OK : VXSX_E_BAD_PUBLIC_KEY;
}

// Four bytes, high byte first: 65537 becomes 00 01 00 01. The fixed width lets PublicKeyName set
// parts of varying length back to back without two different records sharing a name.
void PutLength(std::string *out, uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out->append(b, sizeof b);
}

}  // namespace

// An RSA key with a 256-byte modulus and a 3-byte exponent gets a name of 12 + 4 + 256 + 4 + 3 =
// 279 bytes. The name follows the raw bytes, so a modulus sent with an extra leading zero has its
// own entry, although Integer reads the same number. On false, `out` is untouched.
bool PublicKeyName(const VEXA_PUBLIC_KEY_DATA &data, std::string *out) {
  if (!CheckRecord(data)) return false;
  out->clear();
  PutLength(out, data.keyType);
  PutLength(out, data.curve);
  PutLength(out, data.count);
  for (uint32_t i = 0; i < data.count; ++i) {
    PutLength(out, data.parts[i].length);
    if (data.parts[i].length != 0)
      out->append(reinterpret_cast<const char *>(data.parts[i].data), data.parts[i].length);
  }
  return true;
}

int32_t BuildPublicKey(const VEXA_PUBLIC_KEY_DATA &data, std::shared_ptr<const Object> *out) {
  if (!CheckRecord(data)) return VXSX_E_BAD_ARGUMENT;
  PkeyPtr key;
  if (const int32_t rc = BuildKey(data, &key); rc != VXSX_OK) return rc;
  uint32_t type = 0, bits = 0;
  if (const int32_t rc = KeyKind(key.get(), &type, &bits); rc != VXSX_OK) return rc;
  if (type != data.keyType) return VXSX_E_BAD_PUBLIC_KEY;
  auto object = std::make_shared<Object>();
  object->klass = VEXA_CLASS_PUBLIC_KEY;
  object->key_type = type;
  object->key_bits = bits;
  object->usage = VEXA_USAGE_VERIFY;
  object->pkey = std::move(key);
  *out = std::move(object);
  return VXSX_OK;
}

uint32_t PublicKeyCacheLimit() { return g_limit.load(std::memory_order_relaxed); }
void SetPublicKeyCacheLimit(uint32_t entries) { g_limit.store(entries, std::memory_order_relaxed); }

// `name` must come from PublicKeyName on the same `data`, because a hit returns the stored key
// without looking at `data`. Two threads can miss on one name together and both build the key;
// each result is complete by itself. A failed build is not stored, so the next call tries again.
int32_t PublicKeyCache::Get(const VEXA_PUBLIC_KEY_DATA &data, const std::string &name,
                            std::shared_ptr<const Object> *out) {
  if (cache_.Find(name, out)) return VXSX_OK;
  std::shared_ptr<const Object> built;
  if (const int32_t rc = BuildPublicKey(data, &built); rc != VXSX_OK) return rc;
  cache_.Keep(name, &built, PublicKeyCacheLimit());
  *out = std::move(built);
  return VXSX_OK;
}

}  // namespace vexa
