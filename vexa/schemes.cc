/*
 * Maps a signature algorithm descriptor to a SignatureSetup, and signs or verifies with it.
 * ReadSignatureSetup fills the setup, CheckSchemeKey matches a key object to it, and SchemeVerify
 * and SchemeSign branch on the scheme, handing PKCS#1 v1.5 to the functions of rsa.h. Those two do
 * not compare key and scheme again, so the check belongs before them. ECDSA and DSA signatures
 * must pass a strict DER reader before libcrypto verifies them, and SchemeSign verifies its own
 * result before returning it. Certificates and requests are signed through libcrypto's X509 calls
 * instead.
 */
#include "vexa/schemes.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "vexa/rsa.h"

namespace vexa {
namespace {

// RSASSA-PSS-params with SHA-256/384/512, MGF1 over the same digest, salt of
// the digest's length: the form that libcrypto and most CAs write.
#define PSS_PARAMS(h, salt)                                                                                     \
  {0x30, 0x34, 0xA0, 0x0F, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, h,   0x05, \
   0x00, 0xA1, 0x1C, 0x30, 0x1A, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08, 0x30, 0x0D, \
   0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, h,    0x05, 0x00, 0xA2, 0x03, 0x02, 0x01, salt}
// The second argument is the salt length: 0x20, 0x30 and 0x40 are 32, 48 and 64, the same values
// DigestLength gives and CheckSchemeKey demands of a PSS signer. Change them together.
constexpr unsigned char kPssSha256[] = PSS_PARAMS(0x01, 0x20);
constexpr unsigned char kPssSha384[] = PSS_PARAMS(0x02, 0x30);
constexpr unsigned char kPssSha512[] = PSS_PARAMS(0x03, 0x40);
#undef PSS_PARAMS

int DigestLength(Digest d) {
  switch (d) {
    case Digest::kSha1: return 20;
    case Digest::kSha256: return 32;
    case Digest::kSha384: return 48;
    case Digest::kSha512: return 64;
    default: return 0;
  }
}

// The digests a PSS signature may name.
bool DigestOfObject(const ASN1_OBJECT *obj, Digest *out) {
  switch (OBJ_obj2nid(obj)) {
    case NID_sha1: *out = Digest::kSha1; return true;
    case NID_sha256: *out = Digest::kSha256; return true;
    case NID_sha384: *out = Digest::kSha384; return true;
    case NID_sha512: *out = Digest::kSha512; return true;
    default: return false;
  }
}

// An AlgorithmIdentifier of a digest: absent or NULL parameters.
bool DigestOfAlgorithm(const X509_ALGOR *alg, Digest *out) {
  if (alg == nullptr) {
    *out = Digest::kSha1;  // the default of RSASSA-PSS-params
    return true;
  }
  const ASN1_OBJECT *obj = nullptr;
  int ptype = 0;
  const void *pval = nullptr;
  X509_ALGOR_get0(&obj, &ptype, &pval, alg);
  if (ptype != V_ASN1_UNDEF && ptype != V_ASN1_NULL) return false;
  return DigestOfObject(obj, out);
}

struct PssParamsFree {
  void operator()(RSA_PSS_PARAMS *p) const { RSA_PSS_PARAMS_free(p); }
};
struct AlgorFree {
  void operator()(X509_ALGOR *p) const { X509_ALGOR_free(p); }
};

// A field left out of the encoding keeps its default: SHA-1 for both digests, a salt of 20 bytes,
// trailer 1. An empty SEQUENCE (30 00) is therefore valid and means all of these. `out` is written
// only after every field has passed.
int32_t ReadPssParameters(std::span<const unsigned char> der, SignatureSetup *out) {
  if (der.empty() || der.size() > INT32_MAX) return VXSX_E_BAD_PARAMETERS;
  const unsigned char *p = der.data();
  std::unique_ptr<RSA_PSS_PARAMS, PssParamsFree> params(
      d2i_RSA_PSS_PARAMS(nullptr, &p, static_cast<long>(der.size())));
  // d2i moves `p` past what it read, so the second test refuses bytes left over after the
  // structure.
  if (!params || p != der.data() + der.size()) return VXSX_E_BAD_PARAMETERS;
  Digest digest, mgf1 = Digest::kSha1;
  if (!DigestOfAlgorithm(params->hashAlgorithm, &digest)) return VXSX_E_BAD_PARAMETERS;
  if (params->maskGenAlgorithm != nullptr) {
    const ASN1_OBJECT *obj = nullptr;
    int ptype = 0;
    const void *pval = nullptr;
    X509_ALGOR_get0(&obj, &ptype, &pval, params->maskGenAlgorithm);
    if (OBJ_obj2nid(obj) != NID_mgf1 || ptype != V_ASN1_SEQUENCE) return VXSX_E_BAD_PARAMETERS;
    std::unique_ptr<X509_ALGOR, AlgorFree> hash(static_cast<X509_ALGOR *>(ASN1_TYPE_unpack_sequence(
        ASN1_ITEM_rptr(X509_ALGOR), params->maskGenAlgorithm->parameter)));
    if (!hash || !DigestOfAlgorithm(hash.get(), &mgf1)) return VXSX_E_BAD_PARAMETERS;
  }
  long salt = 20;
  if (params->saltLength != nullptr) {
    // ASN1_INTEGER_get gives -1 for a number it cannot return, which the test for a negative salt
    // catches too.
    salt = ASN1_INTEGER_get(params->saltLength);
    // Longer than any key the provider takes could hold.
    if (salt < 0 || salt > 2048) return VXSX_E_BAD_PARAMETERS;
  }
  if (params->trailerField != nullptr && ASN1_INTEGER_get(params->trailerField) != 1) return VXSX_E_BAD_PARAMETERS;
  out->scheme = Scheme::kRsaPss;
  out->digest = digest;
  out->mgf1 = mgf1;
  out->salt_length = static_cast<int>(salt);
  return VXSX_OK;
}

// An empty span may carry a null pointer; kEmpty gives libcrypto a readable address while the size
// stays 0.
bool Hash(const EVP_MD *md, std::span<const unsigned char> data, unsigned char *out, unsigned int *out_len) {
  static const unsigned char kEmpty = 0;
  return EVP_Digest(data.empty() ? &kEmpty : data.data(), data.size(), out, out_len, md, nullptr) == 1;
}

// The group order of a P-256, P-384 or P-521 key, big-endian without a
// leading zero; empty for any other key.
std::span<const unsigned char> CurveOrder(EVP_PKEY *key) {
  struct Order {
    int nid;
    std::vector<unsigned char> bytes;
  };
  // Filled once, on the first call, and not changed afterwards. The returned spans point into it,
  // so they stay valid after the call and threads can share them.
  static const std::vector<Order> kOrders = [] {
    std::vector<Order> v;
    for (int nid : {NID_X9_62_prime256v1, NID_secp384r1, NID_secp521r1}) {
      EC_GROUP *g = EC_GROUP_new_by_curve_name(nid);
      if (g == nullptr) continue;
      const BIGNUM *n = EC_GROUP_get0_order(g);
      std::vector<unsigned char> b(static_cast<std::size_t>(BN_num_bytes(n)));
      BN_bn2bin(n, b.data());
      v.push_back({nid, std::move(b)});
      EC_GROUP_free(g);
    }
    return v;
  }();
  char name[64] = {};
  std::size_t len = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &len) != 1) return {};
  const int nid = OBJ_sn2nid(name);
  for (const Order &o : kOrders)
    if (o.nid == nid) return o.bytes;
  // With an empty order StrictDsaSignature refuses every signature, so ECDSA on another curve ends
  // as VXSX_E_SIGNATURE_INVALID.
  return {};
}

// The subgroup order q of a DSA key, big-endian.
bool DsaOrder(EVP_PKEY *key, std::vector<unsigned char> *out) {
  // `q` starts null so that libcrypto allocates the number, which must then be freed here.
  // BN_num_bytes leaves out leading zeros, the form ReadScalar needs for its length comparison.
  BIGNUM *q = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_FFC_Q, &q) != 1 || q == nullptr) return false;
  out->resize(static_cast<std::size_t>(BN_num_bytes(q)));
  BN_bn2bin(q, out->data());
  BN_free(q);
  return true;
}

// Reads one DER length at `*p` in its minimal form.
bool ReadLength(const unsigned char **p, const unsigned char *end, std::size_t *out) {
  if (*p >= end) return false;
  const unsigned char first = *(*p)++;
  if (first < 0x80) {
    *out = first;
    return true;
  }
  // The low seven bits count the length octets that follow; 0 would be the indefinite form, which
  // DER does not allow. 81 88 reads as 136, the body of a full-length P-521 signature, while 81 45
  // and 82 00 90 are refused below because a shorter form exists.
  const int n = first & 0x7F;
  if (n == 0 || n > 2 || end - *p < n) return false;
  std::size_t len = 0;
  for (int i = 0; i < n; ++i) len = (len << 8) | *(*p)++;
  // Minimal: a long form only for 128 and up, no leading zero octet.
  if (len < 0x80 || (n == 2 && len < 0x100)) return false;
  *out = len;
  return true;
}

// One positive INTEGER below `order`, minimally encoded.
bool ReadScalar(const unsigned char **p, const unsigned char *end, std::span<const unsigned char> order) {
  // `*p` moves on even when a test fails, so a caller must stop at the first false, as
  // StrictDsaSignature does with its && chain.
  if (*p >= end || *(*p)++ != 0x02) return false;
  std::size_t len = 0;
  if (!ReadLength(p, end, &len) || len == 0 || static_cast<std::size_t>(end - *p) < len) return false;
  const unsigned char *v = *p;
  *p += len;
  if ((v[0] & 0x80) != 0) return false;                       // negative
  if (v[0] == 0 && len > 1 && (v[1] & 0x80) == 0) return false;  // a needless leading zero
  // A permitted leading zero only keeps a high first bit from reading as a sign. Without it, a
  // 33-byte P-256 value is 32 bytes long and can be compared with the order. The single byte 00
  // gets this far as well and ends with len 0.
  while (len > 0 && v[0] == 0) {
    ++v;
    --len;
  }
  if (len == 0) return false;  // zero
  // Neither side has leading zeros now, so fewer bytes means a smaller number and more bytes one
  // that is too large. At equal length, big-endian bytes compare in numeric order; a value equal
  // to the order is refused.
  if (len != order.size()) return len < order.size();
  return std::memcmp(v, order.data(), len) < 0;
}

int32_t VerifyHashed(const State &state, const SignatureSetup &setup, EVP_PKEY *key,
                     std::span<const unsigned char> data, std::span<const unsigned char> signature) {
  const EVP_MD *md = state.digest(setup.digest);
  if (md == nullptr) return VXSX_E_ALGORITHM_UNAVAILABLE;
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int hash_len = 0;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx || !Hash(md, data, hash, &hash_len) || EVP_PKEY_verify_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1)
    return VXSX_E_CRYPTO;
  if (setup.scheme == Scheme::kRsaPss) {
    const EVP_MD *mgf1 = state.digest(setup.mgf1);
    if (mgf1 == nullptr) return VXSX_E_ALGORITHM_UNAVAILABLE;
    // The padding mode goes first, as libcrypto accepts a PSS salt length only in that mode. MGF1
    // has its own digest here because a signature to verify may name SHA-256 for the message and
    // SHA-1 for the mask.
    if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), mgf1) != 1 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), setup.salt_length) != 1)
      return VXSX_E_CRYPTO;
  }
  // EVP_PKEY_verify gives 0 for a mismatch and a negative number for other failures; both count as
  // an invalid signature.
  return EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), hash, hash_len) == 1
             ? VXSX_OK
             : VXSX_E_SIGNATURE_INVALID;
}

// Ed25519 and Ed448 take the whole message and hash it inside the scheme, so no digest is named
// and the one-shot call is used.
int32_t VerifyWhole(EVP_PKEY *key, std::span<const unsigned char> data, std::span<const unsigned char> signature) {
  static const unsigned char kEmpty = 0;
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, key, nullptr) != 1)
    return VXSX_E_CRYPTO;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.empty() ? &kEmpty : data.data(),
                          data.size()) == 1
             ? VXSX_OK
             : VXSX_E_SIGNATURE_INVALID;
}

uint32_t SchemeKeyType(Scheme s) {
  switch (s) {
    case Scheme::kRsaPkcs1:
    case Scheme::kRsaPss: return VEXA_KEY_TYPE_RSA;
    case Scheme::kEcdsa: return VEXA_KEY_TYPE_EC;
    case Scheme::kEd25519: return VEXA_KEY_TYPE_ED25519;
    case Scheme::kEd448: return VEXA_KEY_TYPE_ED448;
    case Scheme::kDsa: return VEXA_KEY_TYPE_DSA;
  }
  return 0;
}

}  // namespace

SignatureSetup DefaultSetupFor(const Object &key) {
  SignatureSetup setup;
  switch (key.key_type) {
    case VEXA_KEY_TYPE_EC:
      setup.scheme = Scheme::kEcdsa;
      // Pairs the curve with a digest by size: 256 bits gives SHA-256, 384 gives SHA-384 and 521
      // gives SHA-512. Kinds without a case keep the defaults of SignatureSetup.
      setup.digest = key.key_bits > 384 ? Digest::kSha512 : key.key_bits > 256 ? Digest::kSha384 : Digest::kSha256;
      break;
    case VEXA_KEY_TYPE_ED25519: setup.scheme = Scheme::kEd25519; break;
    case VEXA_KEY_TYPE_ED448: setup.scheme = Scheme::kEd448; break;
    default: break;
  }
  return setup;
}

namespace {

// A digest-signing context set up for `setup`, for X509_sign_ctx and
// X509_REQ_sign_ctx.
MdCtxPtr SigningContext(const State &state, const SignatureSetup &setup, EVP_PKEY *key) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx) return nullptr;
  const bool whole = setup.scheme == Scheme::kEd25519 || setup.scheme == Scheme::kEd448;
  const EVP_MD *md = whole ? nullptr : state.digest(setup.digest);
  if (!whole && md == nullptr) return nullptr;
  // Belongs to `ctx` and is freed with it; freeing it here would free it twice.
  EVP_PKEY_CTX *pctx = nullptr;
  if (EVP_DigestSignInit(ctx.get(), &pctx, md, nullptr, key) != 1) return nullptr;
  // MGF1 runs over the signing digest and setup.mgf1 is not read. That fits setups which
  // CheckSchemeKey passed for signing, where the two are equal.
  if (setup.scheme == Scheme::kRsaPss &&
      (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
       EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, md) != 1 || EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, setup.salt_length) != 1))
    return nullptr;
  return ctx;
}

}  // namespace

bool SignCertificate(const State &state, const SignatureSetup &setup, EVP_PKEY *key, X509 *x) {
  if (setup.scheme == Scheme::kRsaPkcs1 || setup.scheme == Scheme::kEcdsa)
    return X509_sign(x, key, state.digest(setup.digest)) > 0;
  // PSS needs a context to carry its padding and salt, and EdDSA one without a digest.
  // X509_sign_ctx returns the signature's length, hence the test for more than 0.
  MdCtxPtr ctx = SigningContext(state, setup, key);
  return ctx && X509_sign_ctx(x, ctx.get()) > 0;
}

bool SignRequest(const State &state, const SignatureSetup &setup, EVP_PKEY *key, X509_REQ *req) {
  MdCtxPtr ctx = SigningContext(state, setup, key);
  return ctx && X509_REQ_sign_ctx(req, ctx.get()) > 0;
}

// The spans view constants and stay valid for the whole run. Another digest, such as SHA-1, gives
// an empty span, so callers must test for that.
std::span<const unsigned char> StandardPssParameters(Digest digest) {
  switch (digest) {
    case Digest::kSha256: return kPssSha256;
    case Digest::kSha384: return kPssSha384;
    case Digest::kSha512: return kPssSha512;
    default: return {};
  }
}

// Accepts one SEQUENCE of two INTEGERs, each from 1 to order - 1, with nothing after them, so a
// pair of numbers has a single accepted encoding. 30 06 02 01 05 02 01 07 passes: the length 6
// matches the bytes left, each ReadScalar takes three of them, and `p` lands on `end`.
bool StrictDsaSignature(std::span<const unsigned char> signature, std::span<const unsigned char> order) {
  if (order.empty()) return false;
  const unsigned char *p = signature.data();
  const unsigned char *end = p + signature.size();
  if (p >= end || *p++ != 0x30) return false;
  std::size_t len = 0;
  if (!ReadLength(&p, end, &len) || static_cast<std::size_t>(end - p) != len) return false;
  return ReadScalar(&p, end, order) && ReadScalar(&p, end, order) && p == end;
}

int32_t ReadSignatureSetup(const State &state, const VEXA_ALGORITHM *algorithm, SignatureSetup *out) {
  const KnownOid *k = (algorithm != nullptr && algorithm->oid != nullptr) ? FindOid(algorithm->oid) : nullptr;
  // A null `k` covers a missing descriptor, a missing OID and one that FindOid does not know;
  // SignatureDigest settles all three. Past this block `algorithm` is non-null, which the
  // dereference below relies on.
  if (k == nullptr || k->role == OidRole::kRsaSignature) {
    SignatureSetup setup;
    if (const int32_t rc = SignatureDigest(state, algorithm, &setup.digest); rc != VXSX_OK) return rc;
    *out = setup;
    return VXSX_OK;
  }
  std::span<const VEXA_PARAMETER> params;
  if (const int32_t rc = ReadParameters(*algorithm, &params); rc != VXSX_OK) return rc;
  SignatureSetup setup;
  switch (k->role) {
    case OidRole::kPssSignature: {
      if (params.size() != 1 || params[0].type != VEXA_PARAM_PSS_PARAMETERS || params[0].value == nullptr)
        return VXSX_E_BAD_PARAMETERS;
      const int32_t rc = ReadPssParameters(
          {static_cast<const unsigned char *>(params[0].value), params[0].length}, &setup);
      if (rc != VXSX_OK) return rc;
      break;
    }
    case OidRole::kEcdsaSignature:
    case OidRole::kDsaSignature:
      if (!params.empty()) return VXSX_E_BAD_ARGUMENT;
      setup.scheme = k->role == OidRole::kEcdsaSignature ? Scheme::kEcdsa : Scheme::kDsa;
      setup.digest = k->digest;
      break;
    case OidRole::kEdSignature:
      if (!params.empty()) return VXSX_E_BAD_ARGUMENT;
      setup.scheme = k->key_type == VEXA_KEY_TYPE_ED448 ? Scheme::kEd448 : Scheme::kEd25519;
      break;
    default: return VXSX_E_UNKNOWN_ALGORITHM;
  }
  // EdDSA takes no digest from the state, so a missing one must not block it.
  if (setup.scheme != Scheme::kEd25519 && setup.scheme != Scheme::kEd448) {
    if (state.digest(setup.digest) == nullptr || state.digest(setup.mgf1) == nullptr)
      return VXSX_E_ALGORITHM_UNAVAILABLE;
  }
  *out = setup;
  return VXSX_OK;
}

int32_t CheckSchemeKey(const Object *key, const SignatureSetup &setup, bool for_signing) {
  if (setup.scheme == Scheme::kRsaPkcs1) return CheckRsaKey(key, for_signing);
  if (key == nullptr) return VXSX_E_BAD_OBJECT;
  if (key->key_type != SchemeKeyType(setup.scheme) || !key->pkey) return VXSX_E_WRONG_KEY;
  if (for_signing) {
    if (setup.scheme == Scheme::kDsa) return VXSX_E_WRONG_KEY;
    // Verification takes other PSS mixes, but signing allows one form: the same digest for message
    // and MGF1, a salt as long as that digest, and no SHA-1. SHA-256 with a salt of 20 can be
    // verified, not signed.
    if (setup.scheme == Scheme::kRsaPss &&
        (setup.mgf1 != setup.digest || setup.salt_length != DigestLength(setup.digest) ||
         setup.digest == Digest::kSha1))
      return VXSX_E_BAD_PARAMETERS;
  }
  // A private key serves both directions, since it holds the public half too; a public key only
  // verifies.
  if (key->klass == VEXA_CLASS_PRIVATE_KEY) return VXSX_OK;
  if (key->klass == VEXA_CLASS_PUBLIC_KEY && !for_signing) return VXSX_OK;
  return VXSX_E_WRONG_KEY;
}

int32_t SchemeVerify(const State &state, const SignatureSetup &setup, EVP_PKEY *key,
                     std::span<const unsigned char> data, std::span<const unsigned char> signature) {
  switch (setup.scheme) {
    case Scheme::kRsaPkcs1: return RsaVerify(state, setup.digest, key, data, signature);
    case Scheme::kRsaPss: return VerifyHashed(state, setup, key, data, signature);
    case Scheme::kEcdsa:
      if (!StrictDsaSignature(signature, CurveOrder(key))) return VXSX_E_SIGNATURE_INVALID;
      return VerifyHashed(state, setup, key, data, signature);
    case Scheme::kDsa: {
      std::vector<unsigned char> q;
      // Read from the key on each call, because q differs between DSA keys, unlike the fixed
      // orders of the named curves.
      if (!DsaOrder(key, &q)) return VXSX_E_DSA_PARAMETERS;
      if (!StrictDsaSignature(signature, q)) return VXSX_E_SIGNATURE_INVALID;
      return VerifyHashed(state, setup, key, data, signature);
    }
    case Scheme::kEd25519:
    case Scheme::kEd448: return VerifyWhole(key, data, signature);
  }
  return VXSX_E_INTERNAL;
}

int32_t SchemeSign(const State &state, const SignatureSetup &setup, EVP_PKEY *key,
                   std::span<const unsigned char> data, unsigned char *out, uint32_t *inout_len) {
  if (setup.scheme == Scheme::kRsaPkcs1) return RsaSign(state, setup.digest, key, data, out, inout_len);
  if (setup.scheme == Scheme::kDsa) return VXSX_E_WRONG_KEY;
  // EVP_PKEY_get_size gives the longest signature, not the coming one. For P-256 that is 72 bytes,
  // though many signatures take 70 or 71; a buffer of 71 is still refused, so that signing never
  // starts without room for the worst case. *inout_len gets the true length at the end.
  const int size = EVP_PKEY_get_size(key);
  if (size <= 0) return VXSX_E_CRYPTO;
  const uint32_t longest = static_cast<uint32_t>(size);
  if (out == nullptr) {
    *inout_len = longest;
    return VXSX_OK;
  }
  if (*inout_len < longest) {
    *inout_len = longest;
    return VXSX_E_BUFFER_TOO_SMALL;
  }
  std::size_t sig_len = longest;
  if (setup.scheme == Scheme::kEd25519 || setup.scheme == Scheme::kEd448) {
    static const unsigned char kEmpty = 0;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, key, nullptr) != 1 ||
        EVP_DigestSign(ctx.get(), out, &sig_len, data.empty() ? &kEmpty : data.data(), data.size()) != 1)
      return VXSX_E_CRYPTO;
  } else {
    const EVP_MD *md = state.digest(setup.digest);
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hash_len = 0;
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (md == nullptr || !ctx || !Hash(md, data, hash, &hash_len) || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1)
      return VXSX_E_CRYPTO;
    // As in SigningContext, MGF1 uses the signing digest. The self-check below reads setup.mgf1,
    // so a setup with two different digests would fail there.
    if (setup.scheme == Scheme::kRsaPss &&
        (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) != 1 ||
         EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md) != 1 ||
         EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), setup.salt_length) != 1))
      return VXSX_E_CRYPTO;
    if (EVP_PKEY_sign(ctx.get(), out, &sig_len, hash, hash_len) != 1) return VXSX_E_CRYPTO;
  }
  if (sig_len > longest) return VXSX_E_CRYPTO;
  // A fault in signing shows here, not in a peer.
  if (SchemeVerify(state, setup, key, data, {out, sig_len}) != VXSX_OK) {
    // A signature made with a computing fault can reveal the private key, so its bytes are wiped
    // before the error is returned. *inout_len keeps the caller's capacity.
    OPENSSL_cleanse(out, sig_len);
    return VXSX_E_SELF_CHECK;
  }
  *inout_len = static_cast<uint32_t>(sig_len);
  return VXSX_OK;
}

}  // namespace vexa
