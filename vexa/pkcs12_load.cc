// Loading the keys and certificates of a PFX: its MAC checked with the
// password, its safes decrypted in the provider's PKCS#12 library context.
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "vexa/der.h"
#include "vexa/keys.h"
#include "vexa/pkcs12_libctx.h"
#include "vexa/state.h"
#include "vexa/vxsx_pkcs12.h"

using vexa::Bytes;
using vexa::Context;
using vexa::SecretBytes;
using vexa::State;

namespace {

// Safes nested in safeContents bags deeper than this are refused.
constexpr int kMaxNesting = 4;
// A PFX holds at most this many bags in all (each may cost a decryption).
constexpr std::size_t kMaxBags = 1024;

struct PfxKey {
  vexa::PkeyPtr key;
  Bytes key_id;
};
struct PfxCertificate {
  Bytes der;
  Bytes key_id;
};
struct PfxContents {
  std::vector<PfxKey> keys;
  std::vector<PfxCertificate> certificates;
  // Counts the bags of all safes and nesting levels together, which is what makes kMaxBags a limit
  // for the whole PFX.
  std::size_t bags = 0;
  // Stays false for a PFX without a MAC, which can still be loaded but whose certificates are not
  // kept in LastPfx.
  bool mac_checked = false;
};

// Every key derivation a load starts (the MAC's, each decryption's).
std::atomic<uint64_t> g_derivations{0};
void Deriving() { g_derivations.fetch_add(1, std::memory_order_relaxed); }

// The work a file may cost: the iteration counts of its MAC and of every
// password-based encryption, summed. Counted before the derivations they
// price; a count that cannot be read is priced as the whole budget.
class WorkBudget {
 public:
  explicit WorkBudget(uint64_t budget) : budget_(budget) {}
  // False once the sum passes the budget.
  bool Spend(uint64_t iterations) {
    spent_ = iterations > UINT64_MAX - spent_ ? UINT64_MAX : spent_ + iterations;
    return spent_ <= budget_;
  }

 private:
  uint64_t budget_;
  uint64_t spent_ = 0;
};

constexpr uint64_t kUnreadable = UINT64_MAX;

uint64_t CountOf(const ASN1_INTEGER *n) {
  if (n == nullptr) return 1;  // an absent count is one iteration
  uint64_t v = 0;
  return ASN1_INTEGER_get_uint64(&v, n) == 1 ? v : kUnreadable;
}

// The iterations a password-based algorithm identifier asks for: PBES2 with
// PBKDF2 (its count) or scrypt (cost times parallelization), or the
// single-count parameters of the PKCS#12 and PKCS#5 v1 schemes.
uint64_t IterationsOf(const X509_ALGOR *algorithm) {
  const ASN1_OBJECT *oid = nullptr;
  int param_type = 0;
  const void *param = nullptr;
  X509_ALGOR_get0(&oid, &param_type, &param, algorithm);
  if (param_type != V_ASN1_SEQUENCE) return kUnreadable;
  ASN1_TYPE wrapped{};
  wrapped.type = V_ASN1_SEQUENCE;
  wrapped.value.sequence = static_cast<ASN1_STRING *>(const_cast<void *>(param));
  if (OBJ_obj2nid(oid) != NID_pbes2) {
    PBEPARAM *pbe = static_cast<PBEPARAM *>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), &wrapped));
    if (pbe == nullptr) return kUnreadable;
    const uint64_t n = CountOf(pbe->iter);
    PBEPARAM_free(pbe);
    return n;
  }
  PBE2PARAM *pbe2 = static_cast<PBE2PARAM *>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), &wrapped));
  if (pbe2 == nullptr || pbe2->keyfunc == nullptr || pbe2->keyfunc->parameter == nullptr) {
    PBE2PARAM_free(pbe2);
    return kUnreadable;
  }
  uint64_t n = kUnreadable;
  const ASN1_TYPE *kdf = pbe2->keyfunc->parameter;
  switch (OBJ_obj2nid(pbe2->keyfunc->algorithm)) {
    case NID_id_pbkdf2:
      if (auto *p = static_cast<PBKDF2PARAM *>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), kdf))) {
        n = CountOf(p->iter);
        PBKDF2PARAM_free(p);
      }
      break;
    case NID_id_scrypt:
      if (auto *p = static_cast<SCRYPT_PARAMS *>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(SCRYPT_PARAMS), kdf))) {
        const uint64_t cost = CountOf(p->costParameter), parallel = CountOf(p->parallelizationParameter);
        n = (cost != 0 && parallel > UINT64_MAX / cost) ? kUnreadable : cost * parallel;
        SCRYPT_PARAMS_free(p);
      }
      break;
    default: break;
  }
  PBE2PARAM_free(pbe2);
  return n;
}

// Prices the shrouded keys among `bags` (and in the safes nested in them).
bool PriceBags(const STACK_OF(PKCS12_SAFEBAG) * bags, int depth, WorkBudget *work) {
  if (depth > kMaxNesting) return true;  // refused by the read that follows
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    const PKCS12_SAFEBAG *bag = sk_PKCS12_SAFEBAG_value(bags, i);
    if (PKCS12_SAFEBAG_get_nid(bag) == NID_pkcs8ShroudedKeyBag) {
      const X509_ALGOR *alg = nullptr;
      X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &alg, nullptr);
      if (!work->Spend(alg == nullptr ? kUnreadable : IterationsOf(alg))) return false;
    } else if (PKCS12_SAFEBAG_get_nid(bag) == NID_safeContentsBag) {
      if (!PriceBags(PKCS12_SAFEBAG_get0_safes(bag), depth + 1, work)) return false;
    }
  }
  return true;
}

using Pkcs12Ptr = std::unique_ptr<PKCS12, vexa::OsslDeleter<PKCS12, PKCS12_free>>;

// Frees the bags along with the stack; freeing the stack alone would leak them.
struct BagsFree {
  void operator()(STACK_OF(PKCS12_SAFEBAG) * s) const { sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free); }
};
struct Pkcs7sFree {
  void operator()(STACK_OF(PKCS7) * s) const { sk_PKCS7_pop_free(s, PKCS7_free); }
};
using BagsPtr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), BagsFree>;
using Pkcs7sPtr = std::unique_ptr<STACK_OF(PKCS7), Pkcs7sFree>;

// Copies the bag's localKeyID, the value that ties a certificate to its private key. A missing
// attribute, another ASN.1 type, an empty value or one above kMaxKeyIdLength gives an empty
// result; the bag is then still loaded, only without an identifier.
Bytes LocalKeyId(const PKCS12_SAFEBAG *bag) {
  const ASN1_TYPE *id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
  if (id == nullptr || id->type != V_ASN1_OCTET_STRING) return {};
  const ASN1_OCTET_STRING *s = id->value.octet_string;
  if (s->length <= 0 || static_cast<uint32_t>(s->length) > vexa::kMaxKeyIdLength) return {};
  return Bytes(s->data, s->data + s->length);
}

// Whether this build can run the protection `algorithm` names.
bool CanRun(const X509_ALGOR *algorithm) {
  // Called after a failed decryption to tell the two causes apart: true means the algorithm is
  // there, so the data or password is at fault, and false means the PFX needs something this build
  // lacks.
  const ASN1_OBJECT *oid = nullptr;
  X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
  const int nid = OBJ_obj2nid(oid);
  if (nid == NID_pbes2) return true;  // its cipher is checked by the decryption itself
  int cipher_nid = 0, md_nid = 0;
  EVP_PBE_KEYGEN *keygen = nullptr;
  if (EVP_PBE_find(EVP_PBE_TYPE_OUTER, nid, &cipher_nid, &md_nid, &keygen) != 1) return false;
  // A scheme found in the table without a cipher of its own leaves nothing to probe here.
  if (cipher_nid == NID_undef) return true;
  // The fetch is only a probe: a legacy cipher such as RC2 can be in the table and still have no
  // provider that implements it.
  EVP_CIPHER *c = EVP_CIPHER_fetch(vexa::Pkcs12LibraryContext(), OBJ_nid2sn(cipher_nid), nullptr);
  EVP_CIPHER_free(c);
  return c != nullptr;
}

// The certificate of a certificate bag as its bytes: the bag written out
// again (a copy of what was read) and walked down to its certValue, whose
// first element, a SEQUENCE of definite length, is taken as it is. Every
// certificate is parsed when its object is made (VXSX_LoadUnverifiedCertificate
// refuses one that does not parse, with the same code); parsing it here too,
// only to write the same bytes out again, cost a second parse of each,
// public key included. A bag of any other shape goes through libcrypto's
// parse and encoding as before.
bool CertificateOctets(const PKCS12_SAFEBAG *bag, Bytes *out) {
  unsigned char *written = nullptr;
  const int n = i2d_PKCS12_SAFEBAG(bag, &written);
  if (n > 0) {
    struct Free {
      unsigned char *p;
      ~Free() { OPENSSL_free(p); }
    } free_written{written};
    // Each step: the next element inside `outer`, of the wanted kind.
    const auto inside = [](const vexa::DerElement &outer, const unsigned char **p, int tag_class, int tag,
                           bool constructed, vexa::DerElement *out_element) {
      return vexa::ReadDer(p, outer.contents + outer.contents_length, out_element) &&
             out_element->tag_class == tag_class && out_element->tag == tag &&
             out_element->constructed == constructed;
    };
    const unsigned char *p = written;
    vexa::DerElement safe_bag, bag_id, wrapper, cert_bag, cert_id, value, octets, certificate;
    const unsigned char *in_bag = nullptr, *in_wrapper = nullptr, *in_cert_bag = nullptr, *in_value = nullptr,
                        *in_octets = nullptr;
    if (vexa::ReadDer(&p, written + n, &safe_bag) && safe_bag.tag == V_ASN1_SEQUENCE && safe_bag.constructed &&
        (in_bag = safe_bag.contents, inside(safe_bag, &in_bag, V_ASN1_UNIVERSAL, V_ASN1_OBJECT, false, &bag_id)) &&
        inside(safe_bag, &in_bag, V_ASN1_CONTEXT_SPECIFIC, 0, true, &wrapper) &&
        (in_wrapper = wrapper.contents,
         inside(wrapper, &in_wrapper, V_ASN1_UNIVERSAL, V_ASN1_SEQUENCE, true, &cert_bag)) &&
        (in_cert_bag = cert_bag.contents,
         inside(cert_bag, &in_cert_bag, V_ASN1_UNIVERSAL, V_ASN1_OBJECT, false, &cert_id)) &&
        inside(cert_bag, &in_cert_bag, V_ASN1_CONTEXT_SPECIFIC, 0, true, &value) &&
        (in_value = value.contents, inside(value, &in_value, V_ASN1_UNIVERSAL, V_ASN1_OCTET_STRING, false, &octets)) &&
        (in_octets = octets.contents,
         inside(octets, &in_octets, V_ASN1_UNIVERSAL, V_ASN1_SEQUENCE, true, &certificate))) {
      out->assign(certificate.start, certificate.start + certificate.length);
      return true;
    }
  }
  vexa::X509Ptr x(PKCS12_SAFEBAG_get1_cert(bag));
  if (!x) return false;
  unsigned char *der = nullptr;
  const int length = i2d_X509(x.get(), &der);
  if (length <= 0) return false;
  out->assign(der, der + length);
  OPENSSL_free(der);
  return true;
}

int32_t ReadBags(const STACK_OF(PKCS12_SAFEBAG) * bags, const SecretBytes &password, int depth, PfxContents *out) {
  if (depth > kMaxNesting) return VXSX_E_BAD_ENCODING;
  const char *pass = reinterpret_cast<const char *>(password.data());
  const int pass_length = static_cast<int>(password.size() - 1);
  OSSL_LIB_CTX *libctx = vexa::Pkcs12LibraryContext();
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    if (++out->bags > kMaxBags) return VXSX_E_BAD_ENCODING;
    const PKCS12_SAFEBAG *bag = sk_PKCS12_SAFEBAG_value(bags, i);
    switch (PKCS12_SAFEBAG_get_nid(bag)) {
      case NID_keyBag:
      case NID_pkcs8ShroudedKeyBag: {
        vexa::Pkcs8Ptr owned;
        const PKCS8_PRIV_KEY_INFO *p8 = nullptr;
        if (PKCS12_SAFEBAG_get_nid(bag) == NID_keyBag) {
          p8 = PKCS12_SAFEBAG_get0_p8inf(bag);
        } else {
          const X509_SIG *sig = PKCS12_SAFEBAG_get0_pkcs8(bag);
          Deriving();
          owned.reset(PKCS8_decrypt_ex(sig, pass, pass_length, libctx, nullptr));
          if (!owned) {
            const X509_ALGOR *alg = nullptr;
            X509_SIG_get0(sig, &alg, nullptr);
            return CanRun(alg) ? VXSX_E_BAD_ENCODING : VXSX_E_PFX_UNSUPPORTED;
          }
          p8 = owned.get();
        }
        if (p8 == nullptr) return VXSX_E_BAD_ENCODING;
        PfxKey key;
        key.key.reset(EVP_PKCS82PKEY_ex(p8, libctx, nullptr));
        if (!key.key) return VXSX_E_BAD_ENCODING;
        key.key_id = LocalKeyId(bag);
        out->keys.push_back(std::move(key));
        break;
      }
      case NID_certBag: {
        if (PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate) break;  // other certificate kinds
        PfxCertificate c;
        if (!CertificateOctets(bag, &c.der)) return VXSX_E_BAD_ENCODING;
        c.key_id = LocalKeyId(bag);
        out->certificates.push_back(std::move(c));
        break;
      }
      case NID_safeContentsBag:
        if (const int32_t rc = ReadBags(PKCS12_SAFEBAG_get0_safes(bag), password, depth + 1, out); rc != VXSX_OK)
          return rc;
        break;
      default: break;  // CRL and secret bags carry nothing the library keeps
    }
  }
  return VXSX_OK;
}

// With a null `out` only the MAC is checked. The whole file is priced
// against `budget` before its first derivation; the keys of an encrypted
// safe, which only its decryption shows, are priced before theirs.
int32_t ParsePfx(const unsigned char *pfx, uint32_t length, const unsigned char *password,
                 uint32_t password_length, uint64_t budget, PfxContents *out) {
  if (pfx == nullptr || length == 0 || length > INT32_MAX || password == nullptr || password_length < 2 ||
      password_length % 2 != 0 || password_length > 2048)
    return VXSX_E_BAD_ARGUMENT;
  SecretBytes utf8;
  if (!vexa::BmpPasswordToUtf8({password, password_length}, &utf8)) return VXSX_E_BAD_ARGUMENT;
  if (vexa::Pkcs12LibraryContext() == nullptr) return VXSX_E_CRYPTO;

  const unsigned char *p = pfx;
  Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(length)));
  if (!p12 || p != pfx + length) return VXSX_E_BAD_ENCODING;

  WorkBudget work(budget);
  if (PKCS12_mac_present(p12.get())) {
    const ASN1_INTEGER *mac_iterations = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &mac_iterations, p12.get());
    if (!work.Spend(CountOf(mac_iterations))) return VXSX_E_PFX_WORK_BUDGET;
  }
  Pkcs7sPtr safes;
  if (out != nullptr) {
    // Unpacking the safes derives nothing; the data safes' keys and the
    // encrypted safes' own counts are priced here.
    safes.reset(PKCS12_unpack_authsafes(p12.get()));
    if (!safes) return VXSX_E_BAD_ENCODING;
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
      PKCS7 *p7 = sk_PKCS7_value(safes.get(), i);
      if (OBJ_obj2nid(p7->type) == NID_pkcs7_data) {
        const BagsPtr bags(PKCS12_unpack_p7data(p7));
        if (bags && !PriceBags(bags.get(), 0, &work)) return VXSX_E_PFX_WORK_BUDGET;
      } else if (OBJ_obj2nid(p7->type) == NID_pkcs7_encrypted && p7->d.encrypted != nullptr &&
                 p7->d.encrypted->enc_data != nullptr) {
        if (!work.Spend(IterationsOf(p7->d.encrypted->enc_data->algorithm))) return VXSX_E_PFX_WORK_BUDGET;
      }
    }
  }

  if (PKCS12_mac_present(p12.get())) {
    Deriving();
    if (PKCS12_verify_mac(p12.get(), reinterpret_cast<const char *>(utf8.data()),
                          static_cast<int>(utf8.size() - 1)) != 1)
      return VXSX_E_PFX_INTEGRITY;
    if (out != nullptr) out->mac_checked = true;
  } else if (out == nullptr) {
    return VXSX_E_PFX_INTEGRITY;  // nothing to check a password with
  }
  if (out == nullptr) return VXSX_OK;
  const char *pass = reinterpret_cast<const char *>(utf8.data());
  const int pass_length = static_cast<int>(utf8.size() - 1);
  for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
    PKCS7 *p7 = sk_PKCS7_value(safes.get(), i);
    BagsPtr bags;
    switch (OBJ_obj2nid(p7->type)) {
      case NID_pkcs7_data: bags.reset(PKCS12_unpack_p7data(p7)); break;
      case NID_pkcs7_encrypted: {
        if (p7->d.encrypted == nullptr || p7->d.encrypted->enc_data == nullptr ||
            p7->d.encrypted->enc_data->enc_data == nullptr)
          return VXSX_E_BAD_ENCODING;
        const X509_ALGOR *alg = p7->d.encrypted->enc_data->algorithm;
        Deriving();
        bags.reset(static_cast<STACK_OF(PKCS12_SAFEBAG) *>(
            PKCS12_item_decrypt_d2i_ex(alg, ASN1_ITEM_rptr(PKCS12_SAFEBAGS), pass, pass_length,
                                       p7->d.encrypted->enc_data->enc_data, 1, vexa::Pkcs12LibraryContext(),
                                       nullptr)));
        if (!bags) return CanRun(alg) ? VXSX_E_BAD_ENCODING : VXSX_E_PFX_UNSUPPORTED;
        break;
      }
      default: return VXSX_E_PFX_UNSUPPORTED;  // public-key protected safes
    }
    if (!bags) return VXSX_E_BAD_ENCODING;
    if (OBJ_obj2nid(p7->type) == NID_pkcs7_encrypted && !PriceBags(bags.get(), 0, &work))
      return VXSX_E_PFX_WORK_BUDGET;
    if (const int32_t rc = ReadBags(bags.get(), utf8, 0, out); rc != VXSX_OK) return rc;
  }
  return VXSX_OK;
}

// The certificates of the PFX whose key was loaded last, kept (they are
// public) for the certificate load that usually follows on the same
// context, so that the safes are decrypted once. That load still checks the
// MAC with its own password.
class LastPfx {
 public:
  // There is a single slot for the whole process: a later key load, on whatever context, replaces
  // what was kept.
  void Keep(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length, std::vector<PfxCertificate> certificates) {
    std::lock_guard<std::mutex> lock(mutex_);
    context_ = context;
    // The whole PFX is copied so that Take can compare every byte; a match on length alone could
    // hand out the certificates of another file.
    pfx_.assign(pfx, pfx + length);
    certificates_ = std::move(certificates);
  }
  // The kept certificates when `pfx` is the same PFX loaded on `context`.
  bool Take(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length, std::vector<PfxCertificate> *out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The lengths are compared first, which keeps memcmp within both buffers.
    if (context_ != context || pfx_.size() != length || std::memcmp(pfx_.data(), pfx, length) != 0) return false;
    *out = std::move(certificates_);
    // The certificates were moved out, so the slot is marked empty and a second Take for the same
    // PFX must miss.
    context_ = VEXA_NO_HANDLE;
    pfx_.clear();
    return true;
  }

 private:
  std::mutex mutex_;
  VEXA_HANDLE context_ = VEXA_NO_HANDLE;
  Bytes pfx_;
  std::vector<PfxCertificate> certificates_;
};

LastPfx &Last() {
  static LastPfx last;
  return last;
}

// The first key of `contents` as a private key object of the context.
int32_t MakeKey(State &state, Context &ctx, PfxContents &contents, VEXA_HANDLE *out_key, uint32_t *out_key_count) {
  if (contents.keys.empty()) return VXSX_OK;
  PfxKey &first = contents.keys.front();
  // RSA, EC (P-256, P-384, P-521), Ed25519 and Ed448 keys; no others.
  int32_t made = VXSX_OK;
  auto obj = vexa::MakeKeyObject(first.key.get(), VEXA_CLASS_PRIVATE_KEY, ctx.handle, nullptr, &made);
  if (!obj || obj->key_type == VEXA_KEY_TYPE_DSA) return VXSX_E_WRONG_KEY;
  obj->key_id = first.key_id;
  if (const int32_t rc = state.AddObject(std::move(obj), out_key); rc != VXSX_OK) return rc;
  *out_key_count = static_cast<uint32_t>(contents.keys.size());
  return VXSX_OK;
}

// Each certificate as VXSX_LoadUnverifiedCertificate makes it; on a
// failure the objects made so far are destroyed again.
int32_t MakeCertificates(VEXA_HANDLE context, const std::vector<PfxCertificate> &list, VEXA_HANDLE *certificates,
                         VEXA_HANDLE *public_keys, uint32_t *out_count) {
  uint32_t made = 0;
  int32_t rc = VXSX_OK;
  for (const PfxCertificate &c : list) {
    rc = VXSX_LoadUnverifiedCertificate(context, c.der.data(), static_cast<uint32_t>(c.der.size()), 0, 0,
                                        &certificates[made], &public_keys[made]);
    if (rc != VXSX_OK) break;
    ++made;
    if (!c.key_id.empty()) {
      VEXA_ATTRIBUTE id{VEXA_ATTR_KEY_ID, const_cast<unsigned char *>(c.key_id.data()),
                        static_cast<uint32_t>(c.key_id.size()), 0};
      if ((rc = VXSX_SetAttributeValue(context, certificates[made - 1], &id, 1)) != VXSX_OK ||
          (rc = VXSX_SetAttributeValue(context, public_keys[made - 1], &id, 1)) != VXSX_OK)
        break;
    }
  }
  if (rc != VXSX_OK) {
    for (uint32_t i = 0; i < made; ++i) {
      VXSX_DestroyObject(context, certificates[i]);
      VXSX_DestroyObject(context, public_keys[i]);
    }
    return rc;
  }
  *out_count = made;
  return VXSX_OK;
}

}  // namespace

extern "C" {

VXSX_API int32_t VXSX_LoadPFXPrivateKeyWithPassword(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length,
                                                    const unsigned char *password, uint32_t passwordLength,
                                                    VEXA_HANDLE *outKey, uint32_t *outKeyCount) {
  if (outKey == nullptr || outKeyCount == nullptr) return VXSX_E_BAD_ARGUMENT;
  *outKey = VEXA_NO_HANDLE;
  *outKeyCount = 0;
  PfxContents contents;
  if (const int32_t rc = ParsePfx(pfx, length, password, passwordLength, VXSX_PFX_DEFAULT_WORK_BUDGET, &contents); rc != VXSX_OK) return rc;
  // Only a PFX with a MAC: the next load checks its password with it.
  if (contents.mac_checked) Last().Keep(context, pfx, length, std::move(contents.certificates));
  return vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
    return MakeKey(state, ctx, contents, outKey, outKeyCount);
  });
}

VXSX_API int32_t VXSX_LoadPFXCertificateWithPassword(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length,
                                                     const unsigned char *password, uint32_t passwordLength,
                                                     VEXA_HANDLE *certificates, VEXA_HANDLE *publicKeys,
                                                     uint32_t *inoutCount) {
  if (inoutCount == nullptr || certificates == nullptr || publicKeys == nullptr) return VXSX_E_BAD_ARGUMENT;
  const uint32_t capacity = *inoutCount;
  *inoutCount = 0;
  PfxContents contents;
  if (Last().Take(context, pfx, length, &contents.certificates)) {
    if (const int32_t rc = ParsePfx(pfx, length, password, passwordLength, VXSX_PFX_DEFAULT_WORK_BUDGET, nullptr); rc != VXSX_OK) return rc;
  } else if (const int32_t rc = ParsePfx(pfx, length, password, passwordLength, VXSX_PFX_DEFAULT_WORK_BUDGET, &contents); rc != VXSX_OK) {
    return rc;
  }
  if (contents.certificates.size() > capacity) {
    *inoutCount = static_cast<uint32_t>(contents.certificates.size());
    return VXSX_E_BUFFER_TOO_SMALL;
  }
  return MakeCertificates(context, contents.certificates, certificates, publicKeys, inoutCount);
}

struct VXSX_PFX {
  PfxContents contents;
};

VXSX_API int32_t VXSX_ParsePFX(const unsigned char *pfx, uint32_t length, const unsigned char *password,
                               uint32_t passwordLength, uint64_t workBudget, VXSX_PFX **outParsed) {
  if (outParsed == nullptr) return VXSX_E_BAD_ARGUMENT;
  *outParsed = nullptr;
  try {
    auto parsed = std::make_unique<VXSX_PFX>();
    if (const int32_t rc = ParsePfx(pfx, length, password, passwordLength, workBudget, &parsed->contents);
        rc != VXSX_OK)
      return rc;
    *outParsed = parsed.release();
    return VXSX_OK;
  } catch (const std::bad_alloc &) {
    return VXSX_E_NO_MEMORY;
  } catch (...) {
    return VXSX_E_INTERNAL;
  }
}

VXSX_API int32_t VXSX_LoadParsedPFX(VEXA_HANDLE context, VXSX_PFX *parsed, VEXA_HANDLE *outKey,
                                    uint32_t *outKeyCount, VEXA_HANDLE *certificates, VEXA_HANDLE *publicKeys,
                                    uint32_t *inoutCount) {
  if (parsed == nullptr || outKey == nullptr || outKeyCount == nullptr || inoutCount == nullptr ||
      certificates == nullptr || publicKeys == nullptr)
    return VXSX_E_BAD_ARGUMENT;
  *outKey = VEXA_NO_HANDLE;
  *outKeyCount = 0;
  const uint32_t capacity = *inoutCount;
  *inoutCount = 0;
  PfxContents &contents = parsed->contents;
  if (contents.certificates.size() > capacity) {
    *inoutCount = static_cast<uint32_t>(contents.certificates.size());
    return VXSX_E_BUFFER_TOO_SMALL;
  }
  VEXA_HANDLE key = VEXA_NO_HANDLE;
  uint32_t key_count = 0;
  if (const int32_t rc = vexa::RunInContext(context, [&](State &state, Context &ctx) -> int32_t {
        return MakeKey(state, ctx, contents, &key, &key_count);
      });
      rc != VXSX_OK)
    return rc;
  if (const int32_t rc = MakeCertificates(context, contents.certificates, certificates, publicKeys, inoutCount);
      rc != VXSX_OK) {
    if (key != VEXA_NO_HANDLE) VXSX_DestroyObject(context, key);
    return rc;
  }
  *outKey = key;
  *outKeyCount = key_count;
  return VXSX_OK;
}

VXSX_API void VXSX_FreePFX(VXSX_PFX *parsed) { delete parsed; }

VXSX_API uint64_t VXSX_PFXDerivationCount(void) { return g_derivations.load(std::memory_order_relaxed); }

}  // extern "C"
