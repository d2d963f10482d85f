// Our reading of every request in tests/data/requests against OpenSSL's
// reading of the same file: version, subject attribute by attribute, key
// algorithm, RSA modulus, exponent and size, signature algorithm.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "core/decode/pkcs10_csr.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "names/openssl_names.h"
#include "decode/openssl_reference.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Reads each request file twice, once with OpenSSL and once with PKCS10CSR, and compares the two
// field by field. The helpers bring OpenSSL's objects into the decoder's forms: brace-style OID
// text, signature constants and big-endian octets without leading zeros. Files whose signature
// algorithm or subject the decoder must refuse are checked for the right code and then left, and a
// final count proves that the full comparison ran for the rest.
struct ReqFree {
  void operator()(X509_REQ *r) const { X509_REQ_free(r); }
};
struct BnFree {
  void operator()(BIGNUM *b) const { BN_free(b); }
};
using ReqPtr = std::unique_ptr<X509_REQ, ReqFree>;
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// OpenSSL's dotted OID as our OID text: "{1 2 840 113549 1 1 1}".
std::string BraceText(const ASN1_OBJECT *obj) {
  // 1.2.840.113549.1.1.11 becomes "{1 2 840 113549 1 1 11}": only the dots change, and the braces
  // go on first.
  std::string text = "{" + DottedOID(obj) + "}";
  for (char &c : text)
    if (c == '.') c = ' ';
  return text;
}

// The big-endian octets of an RSA key parameter, without leading zeros.
Bytes RsaParam(const EVP_PKEY *key, const char *name) {
  BIGNUM *raw = nullptr;
  // With raw null on entry OpenSSL allocates the number, so it is handed to BnPtr at once to be
  // freed.
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return {};
  BnPtr bn(raw);
  Bytes out(static_cast<std::size_t>(BN_num_bytes(bn.get())));
  BN_bn2bin(bn.get(), out.data());
  return out;
}

// A DER INTEGER carries a 00 octet in front when its top bit is set, which BN_bn2bin does not
// write. A 1024-bit modulus thus shrinks from 129 octets to 128 before the comparison; all zeros
// give an empty result.
Bytes WithoutLeadingZeros(const unsigned char *p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && p[i] == 0) ++i;
  return Bytes(p + i, p + n);
}

TEST(PKCS10CSROpenSSL, EveryFieldAsOpenSSLReadsIt) {
  const char *const files[] = {"rsa512_sha1.der",    "rsa1023_md5.der",    "rsa1024_sha1.der",
                               "rsa2048_sha256.der", "rsa2048_attrs.der",  "rsa3072_sha384.der",
                               "rsa4096_sha512.der", "rsa2048_sha224.der", "rsa2048_pss.der",
                               "ec_p256_sha256.der", "ed25519.der",        "rsa2048_longname.der"};
  int decoded = 0;
  for (const char *file : files) {
    SCOPED_TRACE(file);
    const Bytes der = ReadFile(DataPath(std::string("requests/") + file));
    ASSERT_FALSE(der.empty());
    const unsigned char *p = der.data();
    ReqPtr req(d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_NE(req, nullptr);
    ASSERT_EQ(p, der.data() + der.size());

    PKCS10CSR csr;
    const int32_t rc = csr.DecodeCSR(der.data(), der.size());

    // The signature algorithm is read first, whatever the outcome.
    const ASN1_BIT_STRING *sig = nullptr;
    const X509_ALGOR *sig_alg = nullptr;
    X509_REQ_get0_signature(req.get(), &sig, &sig_alg);
    const ASN1_OBJECT *sig_obj = nullptr;
    X509_ALGOR_get0(&sig_obj, nullptr, nullptr, sig_alg);
    EXPECT_EQ(Utf8(csr.GetSignatureAlgorithmOID()), BraceText(sig_obj));
    const uint32_t sig_type = reference::ReferenceSignatureType(sig_alg);
    EXPECT_EQ(csr.GetSignatureAlgorithmType(), sig_type);
    if (sig_type == KRYN_SIG_ALG_UNKNOWN) {
      EXPECT_EQ(rc, KRYN_E_UNSUPPORTED_ALGORITHM);
      continue;
    }

    // The subject: our text, or a refusal exactly when it does not fit.
    std::vector<unicode> expected_subject;
    ASSERT_TRUE(ExpectedText(X509_REQ_get_subject_name(req.get()), &expected_subject));
    if (expected_subject.size() > PKCS10CSR::kNameUnits) {
      EXPECT_EQ(rc, KRYN_E_DECODE);
      continue;
    }
    ASSERT_EQ(rc, 0);
    ++decoded;
    EXPECT_EQ(static_cast<long>(csr.GetVersionNumber()), X509_REQ_get_version(req.get()));
    std::vector<unicode> ours;
    for (const unicode *u = csr.GetSubjectName(); *u != 0; ++u) ours.push_back(*u);
    ours.push_back(0);
    EXPECT_EQ(ours, expected_subject) << Utf8(csr.GetSubjectName());

    ASN1_OBJECT *key_obj = nullptr;
    ASSERT_EQ(X509_PUBKEY_get0_param(&key_obj, nullptr, nullptr, nullptr, X509_REQ_get_X509_PUBKEY(req.get())), 1);
    EXPECT_EQ(Utf8(csr.GetKeyAlgorithmOID()), BraceText(key_obj));
    const EVP_PKEY *key = X509_REQ_get0_pubkey(req.get());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(static_cast<int>(csr.GetKeySize()), EVP_PKEY_get_id(key) == EVP_PKEY_ED25519 ? 256 : EVP_PKEY_get_bits(key));
    if (OBJ_obj2nid(key_obj) != NID_rsaEncryption) {
      // EC and Ed25519 keys: the point or key octets as libcrypto encodes them.
      unsigned char pub[200];
      std::size_t pub_len = 0;
      ASSERT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof pub, &pub_len), 1);
      EXPECT_EQ(Bytes(csr.GetKeyPoint(), csr.GetKeyPoint() + csr.GetKeyPointLen()), Bytes(pub, pub + pub_len));
      EXPECT_EQ(csr.GetKeyAlgorithmType(), EVP_PKEY_get_id(key) == EVP_PKEY_EC ? KRYN_KEY_ALG_EC : KRYN_KEY_ALG_ED25519);
      continue;
    }
    EXPECT_EQ(csr.GetKeyAlgorithmType(), 1u);
    EXPECT_EQ(WithoutLeadingZeros(csr.GetKeyModulus(), csr.GetKeyModulusLen()), RsaParam(key, OSSL_PKEY_PARAM_RSA_N));
    EXPECT_EQ(WithoutLeadingZeros(csr.GetKeyExponent(), csr.GetKeyExponentLen()),
              RsaParam(key, OSSL_PKEY_PARAM_RSA_E));
  }
  // Every request but the one with SHA-224 and the one whose subject is too long.
  EXPECT_EQ(decoded, 10);
}

}  // namespace
}  // namespace krynt::test
