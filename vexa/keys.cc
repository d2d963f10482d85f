/*
 * Turns libcrypto keys into the provider's objects and converts keys to and from DER. KeyKind
 * decides which keys are accepted, and MakeKeyObject and DecodePrivateKeyInfo both rely on it. A
 * public object normally holds its SubjectPublicKeyInfo and a counted reference to the key. For
 * freshly generated EC and EdDSA pairs, PublicHalfLater writes that encoding by hand and leaves
 * the key out, so EnsureKey has to run before `pkey` is used. Private keys are read and written as
 * PKCS#8 PrivateKeyInfo.
 */
#include "vexa/keys.h"

#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstring>

#include "vexa/algorithms.h"
#include "vexa/der.h"

namespace vexa {

bool EncodePublicKey(EVP_PKEY *key, Bytes *out) {
  const int len = i2d_PUBKEY(key, nullptr);
  if (len <= 0) return false;
  out->resize(static_cast<std::size_t>(len));
  unsigned char *p = out->data();
  return i2d_PUBKEY(key, &p) == len;
}

// Builds the object for an RSA key and returns null for another kind. `spki` matters only for a
// public object: it is stored unchecked, so it must be the encoding of this same key; null has it
// encoded here.
std::unique_ptr<Object> MakeRsaKeyObject(EVP_PKEY *key, uint32_t klass, VEXA_HANDLE owner, const Bytes *spki) {
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return nullptr;
  auto o = std::make_unique<Object>();
  o->owner = owner;
  o->klass = klass;
  o->key_type = VEXA_KEY_TYPE_RSA;
  o->key_bits = static_cast<uint32_t>(EVP_PKEY_get_bits(key));
  o->algorithm.assign(kOidRsaEncryption.begin(), kOidRsaEncryption.end());
  if (klass == VEXA_CLASS_PUBLIC_KEY) {
    if (spki != nullptr) o->spki = *spki;
    else if (!EncodePublicKey(key, &o->spki)) return nullptr;
  }
  // The caller keeps its reference. The count goes up before `pkey` takes the pointer, or the key
  // would be freed once too often.
  if (EVP_PKEY_up_ref(key) != 1) return nullptr;
  o->pkey.reset(key);
  return o;
}

namespace {

// Appends one DER element with the shortest length form: 66 octets give the length 42 (hex), 200
// give 81 C8, 300 give 82 01 2C. Contents must not exceed 0xFFFF octets, as higher length bits
// would be lost.
void AppendElement(unsigned char tag, std::span<const unsigned char> contents, Bytes *out) {
  out->push_back(tag);
  const std::size_t n = contents.size();
  if (n < 0x80) {
    out->push_back(static_cast<unsigned char>(n));
  } else if (n < 0x100) {
    out->push_back(0x81);
    out->push_back(static_cast<unsigned char>(n));
  } else {
    out->push_back(0x82);
    out->push_back(static_cast<unsigned char>(n >> 8));
    out->push_back(static_cast<unsigned char>(n));
  }
  out->insert(out->end(), contents.begin(), contents.end());
}

}  // namespace

// Rebuilds a DSA SubjectPublicKeyInfo whose algorithm holds only the identifier, putting
// `parameters` after it. The key's bit string is copied as it is, header included. `out` is
// changed only once every check has passed.
bool WithDsaParameters(std::span<const unsigned char> spki, std::span<const unsigned char> parameters, Bytes *out) {
  const unsigned char *p = spki.data();
  const unsigned char *end = p + spki.size();
  DerElement outer, alg, key, oid, params;
  if (!ReadDer(&p, end, &outer) || p != end || outer.tag != V_ASN1_SEQUENCE) return false;
  p = outer.contents;
  end = outer.contents + outer.contents_length;
  if (!ReadDer(&p, end, &alg) || !ReadDer(&p, end, &key) || p != end || alg.tag != V_ASN1_SEQUENCE) return false;
  const unsigned char *q = alg.contents;
  const unsigned char *alg_end = alg.contents + alg.contents_length;
  // An algorithm that already has parameters leaves octets over here and is refused, so none are
  // replaced or doubled.
  if (!ReadDer(&q, alg_end, &oid) || oid.tag != V_ASN1_OBJECT || q != alg_end) return false;
  const unsigned char *r = parameters.data();
  if (!ReadDer(&r, parameters.data() + parameters.size(), &params) || r != parameters.data() + parameters.size() ||
      params.tag != V_ASN1_SEQUENCE || parameters.size() > 0xFFFF - 64)
    return false;
  Bytes alg_contents(oid.start, oid.start + oid.length);
  alg_contents.insert(alg_contents.end(), parameters.begin(), parameters.end());
  Bytes contents;
  AppendElement(0x30, alg_contents, &contents);
  contents.insert(contents.end(), key.start, key.start + key.length);
  // Keeps the outer length within the two octets AppendElement can write. The algorithm element is
  // part of `contents`, so an oversized one is caught here as well.
  if (contents.size() > 0xFFFF) return false;
  out->clear();
  AppendElement(0x30, contents, out);
  return true;
}

// Prepares a public object without making a libcrypto key. `out` must already have its class and
// key type, which EnsureKey reads later.
bool PublicHalfLater(EVP_PKEY *key, uint32_t key_type, Object *out) {
  // An uncompressed P-521 point takes 1 + 2 * 66 = 133 octets, and the EdDSA keys are shorter.
  unsigned char point[160];
  std::size_t point_len = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &point_len) != 1)
    return false;
  char group[64] = {};
  std::size_t group_len = 0;
  const bool ec = key_type == VEXA_KEY_TYPE_EC;
  if (ec && EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &group_len) != 1)
    return false;
  // SubjectPublicKeyInfo: the algorithm (with the curve for EC), the point.
  Bytes alg;
  const std::span<const unsigned char> oid = KeyAlgorithmOid(key_type);
  // Nothing wraps these octets before they enter the SEQUENCE, so KeyAlgorithmOid has to supply
  // the identifier with its tag and length.
  alg.assign(oid.begin(), oid.end());
  if (ec) {
    const int nid = OBJ_sn2nid(group);
    const ASN1_OBJECT *curve = OBJ_nid2obj(nid);
    const int len = i2d_ASN1_OBJECT(curve, nullptr);
    if (curve == nullptr || len <= 0) return false;
    const std::size_t at = alg.size();
    alg.resize(at + static_cast<std::size_t>(len));
    unsigned char *q = alg.data() + at;
    if (i2d_ASN1_OBJECT(curve, &q) != len) return false;
  }
  // A BIT STRING starts with its number of unused bits, which is zero for whole octets.
  Bytes bits = {0x00};
  bits.insert(bits.end(), point, point + point_len);
  Bytes contents;
  // For P-256 the algorithm comes to 21 octets and the bit string to 68, so the outer header is 30
  // 59 and the whole is 91 octets.
  AppendElement(0x30, alg, &contents);
  AppendElement(0x03, bits, &contents);
  out->spki.clear();
  AppendElement(0x30, contents, &out->spki);
  out->public_point.assign(point, point + point_len);
  out->public_group.assign(group, group_len);
  out->pkey.reset();
  return true;
}

// Builds the key of a public object on first use and keeps it, so later calls return at once. It
// fails for an object that has neither a key nor a stored point.
bool EnsureKey(Object *o) {
  if (o == nullptr) return false;
  if (o->pkey) return true;
  if (o->klass != VEXA_CLASS_PUBLIC_KEY || o->public_point.empty()) return false;
  const bool ec = o->key_type == VEXA_KEY_TYPE_EC;
  // Room for the curve name, the point and the end marker. The first two refer to the object's own
  // buffers, which must stay unchanged until fromdata returns.
  OSSL_PARAM params[3];
  std::size_t n = 0;
  if (ec)
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, o->public_group.data(),
                                                   o->public_group.size());
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, o->public_point.data(),
                                                  o->public_point.size());
  params[n] = OSSL_PARAM_construct_end();
  const char *name = ec ? "EC" : o->key_type == VEXA_KEY_TYPE_ED25519 ? "ED25519" : "ED448";
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr));
  EVP_PKEY *pub = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &pub, EVP_PKEY_PUBLIC_KEY, params) != 1)
    return false;
  o->pkey.reset(pub);
  return true;
}

// Sorts a key into the provider's types and gives its size. The outputs are written only when the
// key is accepted.
int32_t KeyKind(EVP_PKEY *key, uint32_t *out_type, uint32_t *out_bits) {
  if (key == nullptr) return VXSX_E_UNSUPPORTED_KEY;
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
      *out_type = VEXA_KEY_TYPE_RSA;
      break;
    case EVP_PKEY_EC: {
      char text[64] = {};
      std::size_t len = 0;
      // A curve spelled out by its parameters is refused even if they equal a known curve's. When
      // libcrypto does not report the encoding, the group name below decides.
      if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_EC_ENCODING, text, sizeof text, &len) == 1 &&
          std::strcmp(text, OSSL_PKEY_EC_ENCODING_GROUP) != 0)
        return VXSX_E_EXPLICIT_CURVE;
      if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, text, sizeof text, &len) != 1)
        return VXSX_E_EXPLICIT_CURVE;
      const int nid = OBJ_sn2nid(text);
      if (nid != NID_X9_62_prime256v1 && nid != NID_secp384r1 && nid != NID_secp521r1)
        return VXSX_E_UNSUPPORTED_CURVE;
      *out_type = VEXA_KEY_TYPE_EC;
      break;
    }
    case EVP_PKEY_ED25519:
      *out_type = VEXA_KEY_TYPE_ED25519;
      *out_bits = 256;
      return VXSX_OK;
    case EVP_PKEY_ED448:
      *out_type = VEXA_KEY_TYPE_ED448;
      *out_bits = 456;
      return VXSX_OK;
    case EVP_PKEY_DSA:
      *out_type = VEXA_KEY_TYPE_DSA;
      break;
    default: return VXSX_E_UNSUPPORTED_KEY;
  }
  const int bits = EVP_PKEY_get_bits(key);
  *out_bits = bits > 0 ? static_cast<uint32_t>(bits) : 0;
  return VXSX_OK;
}

// Makes an object for a key of a kind KeyKind accepts, with RSA handed on to MakeRsaKeyObject. As
// there, a given `spki` is stored as it is and the object takes its own reference.
std::unique_ptr<Object> MakeKeyObject(EVP_PKEY *key, uint32_t klass, VEXA_HANDLE owner, const Bytes *spki,
                                      int32_t *out_rc) {
  uint32_t type = 0, bits = 0;
  *out_rc = KeyKind(key, &type, &bits);
  if (*out_rc != VXSX_OK) return nullptr;
  *out_rc = VXSX_E_BAD_ENCODING;
  if (type == VEXA_KEY_TYPE_RSA) return MakeRsaKeyObject(key, klass, owner, spki);
  auto o = std::make_unique<Object>();
  o->owner = owner;
  o->klass = klass;
  o->key_type = type;
  o->key_bits = bits;
  const std::span<const unsigned char> oid = KeyAlgorithmOid(type);
  o->algorithm.assign(oid.begin(), oid.end());
  if (klass == VEXA_CLASS_PUBLIC_KEY) {
    if (spki != nullptr) o->spki = *spki;
    else if (!EncodePublicKey(key, &o->spki)) return nullptr;
  }
  if (EVP_PKEY_up_ref(key) != 1) return nullptr;
  o->pkey.reset(key);
  *out_rc = VXSX_OK;
  return o;
}

namespace {

// Any key of a DER PrivateKeyInfo that fills `der` exactly.
PkeyPtr ReadWholePrivateKeyInfo(const unsigned char *der, std::size_t len) {
  if (der == nullptr || len == 0 || len > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  const unsigned char *p = der;
  Pkcs8Ptr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(len)));
  // d2i stops at the end of the structure, so the pointer shows whether octets follow it; trailing
  // data is refused.
  if (!info || p != der + len) return nullptr;
  return PkeyPtr(EVP_PKCS82PKEY(info.get()));
}

}  // namespace

// Accepts the kinds KeyKind knows except DSA, so EC keys are held to the three named curves here
// too.
PkeyPtr DecodePrivateKeyInfo(const unsigned char *der, std::size_t len) {
  PkeyPtr key = ReadWholePrivateKeyInfo(der, len);
  uint32_t type = 0, bits = 0;
  if (!key || KeyKind(key.get(), &type, &bits) != VXSX_OK || type == VEXA_KEY_TYPE_DSA) return nullptr;
  return key;
}

// Takes RSA only, and a key of another kind gives null just as unreadable input does.
PkeyPtr DecodeRsaPrivateKeyInfo(const unsigned char *der, std::size_t len) {
  PkeyPtr key = ReadWholePrivateKeyInfo(der, len);
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  return key;
}

bool EncodePrivateKeyInfo(EVP_PKEY *key, SecretBytes *out) {
  Pkcs8Ptr info(EVP_PKEY2PKCS8(key));
  if (!info) return false;
  const int len = i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr);
  if (len <= 0) return false;
  // Encoded into a local buffer of the secret type first, so `out` keeps its old value if the
  // encoding fails.
  SecretBytes der(static_cast<std::size_t>(len));
  unsigned char *p = der.data();
  if (i2d_PKCS8_PRIV_KEY_INFO(info.get(), &p) != len) return false;
  *out = std::move(der);
  return true;
}

}  // namespace vexa
