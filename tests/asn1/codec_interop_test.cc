// The codec against OpenSSL: DER that OpenSSL writes decodes with the
// shipped templates to the values OpenSSL reports, and what the codec
// encodes, OpenSSL's decoders read back.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asn1/dasn1.h"
#include "support/test_support.h"

namespace {

using krynt::test::Bytes;
using krynt::test::DataPath;
using krynt::test::Hex;
using krynt::test::ReadFile;
using krynt::test::ToHex;

// A functor type, not a function pointer, as deleter keeps the unique_ptr aliases
// default-constructible; the fixture needs that, since cert_ exists before SetUp fills it.
struct X509Free {
  void operator()(X509 *p) const { X509_free(p); }
};
struct PkeyFree {
  void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct AlgorFree {
  void operator()(X509_ALGOR *p) const { X509_ALGOR_free(p); }
};
struct BnFree {
  void operator()(BIGNUM *p) const { BN_free(p); }
};
struct ObjFree {
  void operator()(ASN1_OBJECT *p) const { ASN1_OBJECT_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using AlgorPtr = std::unique_ptr<X509_ALGOR, AlgorFree>;
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;
using ObjPtr = std::unique_ptr<ASN1_OBJECT, ObjFree>;

// Sends an expected value through the same Hex and ToHex pair as the actual one, so both sides of
// a comparison are spelled alike.
std::string H(const char *hex) { return ToHex(Hex(hex)); }
std::string SlotHex(const DASN1_entryBlock &s) { return ToHex(s.data, s.length); }

// Starting from a null pointer makes the OpenSSL i2d function allocate the buffer itself, which is
// why it is released here. A result of zero or less gives an empty string, and OPENSSL_free
// accepts the null pointer left behind in that case.
template <typename T, typename F>
std::string I2dHex(const T *obj, F i2d) {
  unsigned char *der = nullptr;
  const int n = i2d(obj, &der);
  std::string hex = n > 0 ? ToHex(der, static_cast<std::size_t>(n)) : "";
  OPENSSL_free(der);
  return hex;
}

X509Ptr ParseCert(const Bytes &der) {
  // d2i functions advance the pointer they are given, so they get a local copy. A parse error
  // yields a null X509Ptr, which the caller has to check.
  const unsigned char *p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

std::string BnHex(const BIGNUM *bn) {
  // BN_num_bytes gives the shortest length that holds the value, so the result has no leading zero
  // octet. That is why INTEGER slots go through Magnitude before they are compared with it.
  std::vector<unsigned char> b(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, b.data());
  return ToHex(b);
}

// An INTEGER's contents as an unsigned magnitude (without a leading 00).
std::string Magnitude(const DASN1_entryBlock &s) {
  // DER puts 00 in front of a magnitude whose top bit is set: contents 00 80 become 80. The length
  // test keeps a lone 00, the value zero, and avoids reading data[0] of an empty slot.
  std::size_t skip = (s.length > 1 && s.data[0] == 0) ? 1 : 0;
  return ToHex(s.data + skip, s.length - skip);
}

std::string RsaParam(EVP_PKEY *pkey, const char *name) {
  // A null BIGNUM pointer tells EVP_PKEY_get_bn_param to allocate one, which then belongs to this
  // function. A parameter the key does not have gives an empty string.
  BIGNUM *bn = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) return "";
  BnPtr owned(bn);
  return BnHex(bn);
}

// Calls the encoder twice: with a null buffer to learn the length, then with a buffer of exactly
// that size. len goes in as the capacity and comes back as the encoded length, so the last check
// catches the two calls disagreeing.
Bytes Encode(const DASN1_entryBlock *values, const DASN1_fieldSpec *tmpl) {
  uint32_t len = 0;
  EXPECT_EQ(DASN1_encode(values, nullptr, &len, tmpl), 0);
  Bytes out(len);
  EXPECT_EQ(DASN1_encode(values, out.data(), &len, tmpl), 0);
  EXPECT_EQ(len, out.size());
  return out;
}

// Walks a SEQUENCE OF: calls `each` with every member element.
template <typename F>
void ForEachMember(const DASN1_entryBlock &contents, F each) {
  std::size_t pos = 0;
  while (pos < contents.length) {
    const std::size_t n = DASN1_lengthBER(contents.data + pos, contents.length - pos);
    // A length of 0 means a malformed member, and pos would then stop advancing and the loop would
    // not end. A fatal failure returns from this helper, not from the test that called it.
    ASSERT_NE(n, 0u);
    each(contents.data + pos, n);
    pos += n;
  }
}

// Holds one certificate in two forms: the raw bytes for the codec and OpenSSL's parse of them as
// the reference. The slots decoded from der_ point into it, so it must stay unchanged while a test
// uses them.
class CodecInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    der_ = ReadFile(DataPath("asn1/cert.der"));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use der_ and
    // cert_ without checking them again.
    ASSERT_FALSE(der_.empty());
    cert_ = ParseCert(der_);
    ASSERT_TRUE(cert_);
  }
  Bytes der_;
  X509Ptr cert_;
};

// Goes down the certificate one level at a time, with a slot of one decode as the input of the
// next. Components with template tag 0 come out as whole elements, header included, while tagged
// ones come out as contents alone; the expected values differ accordingly.
TEST_F(CodecInterop, OpenSslCertificateDecodesLevelByLevel) {
  // Certificate: tbsCertificate, signatureAlgorithm, signature.
  DASN1_entryBlock signed_[3] = {};
  ASSERT_EQ(DASN1_decodePtrLen(der_.data(), der_.size(), signed_, DASN1_CertificateField), 0);
  unsigned char *tbs = nullptr;
  // i2d_re_X509_tbs encodes the parsed fields afresh instead of handing back the cached bytes, so
  // the slot is compared with OpenSSL's own encoding. It allocates the buffer, which has to be
  // freed below.
  const int tbs_len = i2d_re_X509_tbs(cert_.get(), &tbs);
  ASSERT_GT(tbs_len, 0);
  EXPECT_EQ(SlotHex(signed_[0]), ToHex(tbs, static_cast<std::size_t>(tbs_len)));
  OPENSSL_free(tbs);
  const ASN1_BIT_STRING *sig = nullptr;
  const X509_ALGOR *sig_alg = nullptr;
  // The get0 call lends pointers into cert_, so neither of them is freed. OpenSSL keeps the BIT
  // STRING data without the unused-bits octet, just as the slot does, and the two can be compared
  // directly.
  X509_get0_signature(&sig, &sig_alg, cert_.get());
  EXPECT_EQ(SlotHex(signed_[1]), I2dHex(sig_alg, i2d_X509_ALGOR));
  EXPECT_EQ(SlotHex(signed_[2]), ToHex(ASN1_STRING_get0_data(sig), static_cast<std::size_t>(ASN1_STRING_length(sig))));

  // AlgorithmIdentifier: sha256WithRSAEncryption, NULL parameters.
  DASN1_entryBlock alg[2] = {};
  ASSERT_EQ(DASN1_decodePtrLen(signed_[1].data, signed_[1].length, alg, DASN1_AlgorithmIdentifierField), 0);
  EXPECT_EQ(SlotHex(alg[0]), ToHex(DASN1_oid_sha256WithRSAEncryption.der, DASN1_oid_sha256WithRSAEncryption.len));
  // The parameters are a raw component, so an explicit NULL shows up as the two octets 05 00. An
  // empty slot would mean that the parameters were absent.
  EXPECT_EQ(SlotHex(alg[1]), H("0500"));

  // TBSCertificate.
  DASN1_entryBlock t[10] = {};
  ASSERT_EQ(DASN1_decodePtrLen(signed_[0].data, signed_[0].length, t, DASN1_TBSCertificateField), 0);
  EXPECT_EQ(SlotHex(t[0]), H("020102"));  // [0] { INTEGER 2 }: version 3
  EXPECT_EQ(SlotHex(t[1]), H("0123456789ABCDEF"));
  const ASN1_INTEGER *serial = X509_get0_serialNumber(cert_.get());
  // OpenSSL stores the magnitude of an INTEGER. The raw comparison works because this serial
  // begins with 01; one with its top bit set would carry a leading 00 in the slot and would need
  // Magnitude.
  EXPECT_EQ(SlotHex(t[1]), ToHex(ASN1_STRING_get0_data(serial), static_cast<std::size_t>(ASN1_STRING_length(serial))));
  EXPECT_EQ(SlotHex(t[2]), I2dHex(X509_get0_tbs_sigalg(cert_.get()), i2d_X509_ALGOR));
  EXPECT_EQ(SlotHex(t[3]), I2dHex(X509_get_issuer_name(cert_.get()), i2d_X509_NAME));
  EXPECT_EQ(SlotHex(t[5]), I2dHex(X509_get_subject_name(cert_.get()), i2d_X509_NAME));
  EXPECT_EQ(SlotHex(t[6]), I2dHex(X509_get_X509_PUBKEY(cert_.get()), i2d_X509_PUBKEY));
  // Slots 7 and 8 are the optional [1] and [2] components, which this certificate does not have;
  // absence shows as length 0.
  EXPECT_EQ(t[7].length, 0u);
  EXPECT_EQ(t[8].length, 0u);
  ASSERT_NE(t[9].length, 0u);

  // Validity.
  DASN1_entryBlock validity[2] = {};
  ASSERT_EQ(DASN1_decodePtrLen(t[4].data, t[4].length, validity, DASN1_ValidityField), 0);
  // The template accepts any tag for the two times, so the slots keep their headers and the
  // comparison also covers which time type was used.
  EXPECT_EQ(SlotHex(validity[0]), I2dHex(X509_get0_notBefore(cert_.get()), i2d_ASN1_TIME));
  EXPECT_EQ(SlotHex(validity[1]), I2dHex(X509_get0_notAfter(cert_.get()), i2d_ASN1_TIME));

  // Names: the first attribute of the first RDN of the issuer (C=US).
  DASN1_entryBlock rdns{};
  // Two single-element decodes take off the SEQUENCE and then the SET header, leaving atv at the
  // first attribute. DASN1_NameField describes one type-and-value pair, not a whole Name, so it
  // can be applied only at this depth.
  ASSERT_EQ(DASN1_decodeBERPtrLen(t[3].data, t[3].length, &rdns), 0);
  DASN1_entryBlock atv{};
  ASSERT_EQ(DASN1_decodeBERPtrLen(rdns.data, rdns.length, &atv), 0);  // SET OF
  DASN1_entryBlock attr[2] = {};
  ASSERT_EQ(DASN1_decodePtrLen(atv.data, atv.length, attr, DASN1_NameField), 0);
  EXPECT_EQ(SlotHex(attr[0]), H("0603550406"));
  EXPECT_EQ(SlotHex(attr[1]), ToHex(Hex("13 02 55 53")));

  // SubjectPublicKeyInfo, then RSAPublicKey inside its BIT STRING.
  DASN1_entryBlock spki[2] = {};
  ASSERT_EQ(DASN1_decodePtrLen(t[6].data, t[6].length, spki, DASN1_SubjectPublicKeyInfoField), 0);
  DASN1_entryBlock key_alg[2] = {};
  ASSERT_EQ(DASN1_decodePtrLen(spki[0].data, spki[0].length, key_alg, DASN1_AlgorithmIdentifierField), 0);
  EXPECT_EQ(SlotHex(key_alg[0]), ToHex(DASN1_oid_rsaEncryption.der, DASN1_oid_rsaEncryption.len));
  // The BIT STRING slot starts after the unused-bits octet, so it is exactly the DER of the
  // RSAPublicKey and can go straight into the next decode.
  EXPECT_EQ(SlotHex(spki[1]), ToHex(ReadFile(DataPath("asn1/rsa_pub.der"))));
  DASN1_entryBlock rsa[2] = {};
  ASSERT_EQ(DASN1_decodePtrLen(spki[1].data, spki[1].length, rsa, DASN1_RSAPublicKeyField), 0);
  EVP_PKEY *pkey = X509_get0_pubkey(cert_.get());
  ASSERT_NE(pkey, nullptr);
  EXPECT_EQ(Magnitude(rsa[0]), RsaParam(pkey, OSSL_PKEY_PARAM_RSA_N));
  EXPECT_EQ(Magnitude(rsa[1]), RsaParam(pkey, OSSL_PKEY_PARAM_RSA_E));
}

// Walks the extension list with the codec while i steps through OpenSSL's list, relying on both
// having the same order. Known extensions are then decoded one level further.
TEST_F(CodecInterop, ExtensionsMatchOpenSsl) {
  DASN1_entryBlock signed_[3] = {}, t[10] = {};
  ASSERT_EQ(DASN1_decodePtrLen(der_.data(), der_.size(), signed_, DASN1_SignedField), 0);
  ASSERT_EQ(DASN1_decodePtrLen(signed_[0].data, signed_[0].length, t, DASN1_TBSCertificateField), 0);
  DASN1_entryBlock list{};  // [3] { SEQUENCE OF Extension }
  // The slot of the explicit [3] holds a whole SEQUENCE. Taking off that header leaves the run of
  // Extension elements that ForEachMember expects.
  ASSERT_EQ(DASN1_decodeBERPtrLen(t[9].data, t[9].length, &list), 0);
  int i = 0;
  bool saw_bc = false, saw_aki = false, saw_cdp = false, saw_aia = false;
  ForEachMember(list, [&](const unsigned char *p, std::size_t n) {
    // i is advanced before anything can fail, so it counts members even when an assertion leaves
    // the lambda early; such a return ends the work on this member, not the walk.
    X509_EXTENSION *ext = X509_get_ext(cert_.get(), i++);
    ASSERT_NE(ext, nullptr);
    DASN1_entryBlock e[3] = {};
    ASSERT_EQ(DASN1_decodePtrLen(p, n, e, DASN1_ExtensionField), 0);
    EXPECT_EQ(SlotHex(e[0]), I2dHex(X509_EXTENSION_get_object(ext), i2d_ASN1_OBJECT));
    // An omitted critical field means FALSE and has length 0. The length is tested first so that
    // data[0] is not read from an absent component.
    EXPECT_EQ(e[1].length != 0 && e[1].data[0] != 0, X509_EXTENSION_get_critical(ext) != 0);
    const ASN1_OCTET_STRING *value = X509_EXTENSION_get_data(ext);
    EXPECT_EQ(SlotHex(e[2]), ToHex(ASN1_STRING_get0_data(value), static_cast<std::size_t>(ASN1_STRING_length(value))));
    // The lookup takes the complete OID element and returns the address of a shipped object, so
    // the branches below compare pointers rather than bytes.
    const DASN1_oid *oid = DASN1_findOid(e[0].data, e[0].length);
    ASSERT_NE(oid, nullptr) << SlotHex(e[0]);
    if (oid == &DASN1_oid_basicConstraints) {
      saw_bc = true;
      DASN1_entryBlock bc[2] = {};
      ASSERT_EQ(DASN1_decodePtrLen(e[2].data, e[2].length, bc, DASN1_BasicConstraintsField), 0);
      EXPECT_EQ(SlotHex(bc[0]), H("FF"));
      EXPECT_EQ(SlotHex(bc[1]), H("01"));
    } else if (oid == &DASN1_oid_authorityKeyIdentifier) {
      saw_aki = true;
      DASN1_entryBlock aki[3] = {};
      ASSERT_EQ(DASN1_decodePtrLen(e[2].data, e[2].length, aki, DASN1_AuthorityKeyIdentifierField), 0);
      const ASN1_OCTET_STRING *keyid = X509_get0_authority_key_id(cert_.get());
      ASSERT_NE(keyid, nullptr);
      // keyIdentifier is implicitly tagged [0], so the slot contents are the identifier octets
      // themselves, with no inner OCTET STRING header to remove.
      EXPECT_EQ(SlotHex(aki[0]), ToHex(ASN1_STRING_get0_data(keyid), static_cast<std::size_t>(ASN1_STRING_length(keyid))));
      EXPECT_EQ(aki[1].length, 0u);
      EXPECT_EQ(aki[2].length, 0u);
    } else if (oid == &DASN1_oid_cRLDistributionPoints) {
      saw_cdp = true;
      DASN1_entryBlock points{};
      ASSERT_EQ(DASN1_decodeBERPtrLen(e[2].data, e[2].length, &points), 0);
      DASN1_entryBlock dp[3] = {};
      ASSERT_EQ(DASN1_decodePtrLen(points.data, points.length, dp, DASN1_DistributionPointField), 0);
      ASSERT_NE(dp[0].length, 0u);
      // The name is nested inside two more tagged elements, so its octets are searched for as hex
      // text in the slot instead of being unwrapped level by level.
      const std::string url = "http://crl.example.test/ca.crl";
      // [0] { [0] { [6] URI } }
      EXPECT_NE(SlotHex(dp[0]).find(ToHex(reinterpret_cast<const unsigned char *>(url.data()), url.size())),
                std::string::npos);
    } else if (oid == &DASN1_oid_authorityInfoAccess) {
      saw_aia = true;
      DASN1_entryBlock descs{};
      ASSERT_EQ(DASN1_decodeBERPtrLen(e[2].data, e[2].length, &descs), 0);
      DASN1_entryBlock ad[2] = {};
      ASSERT_EQ(DASN1_decodePtrLen(descs.data, descs.length, ad, DASN1_AccessDescriptionField), 0);
      EXPECT_EQ(SlotHex(ad[0]), ToHex(DASN1_oid_ocsp.der, DASN1_oid_ocsp.len));
      // This component is raw, so its first octet is the identifier: 0x80 for the context class
      // plus tag number 6 gives 0x86.
      EXPECT_EQ(ad[1].data[0], 0x86);  // [6] uniformResourceIdentifier
    }
  });
  EXPECT_EQ(i, X509_get_ext_count(cert_.get()));
  // The checks above sit in branches that a certificate without the extension would skip silently;
  // the flags make a skipped branch fail.
  EXPECT_TRUE(saw_bc && saw_aki && saw_cdp && saw_aia);
}

TEST_F(CodecInterop, ReencodingTheSlotsGivesTheSameBytes) {
  DASN1_entryBlock signed_[3] = {}, t[10] = {};
  ASSERT_EQ(DASN1_decodePtrLen(der_.data(), der_.size(), signed_, DASN1_SignedField), 0);
  ASSERT_EQ(DASN1_decodePtrLen(signed_[0].data, signed_[0].length, t, DASN1_TBSCertificateField), 0);
  // The slots can be fed back as they came out: absent optional components have length 0 and are
  // left out again, and the raw ones still carry their headers.
  const Bytes tbs = Encode(t, DASN1_TBSCertificateField);
  EXPECT_EQ(ToHex(tbs), SlotHex(signed_[0]));
  // The signature BIT STRING's slot holds the bits only; the encoder writes
  // the slot as the contents, so the caller puts the unused-bits octet back.
  Bytes sig = {0x00};
  sig.insert(sig.end(), signed_[2].data, signed_[2].data + signed_[2].length);
  // The first two components are raw and pass through whole. The third slot merely points at sig,
  // which must outlive the Encode call.
  DASN1_entryBlock out[3] = {signed_[0], signed_[1], {sig.data(), static_cast<uint32_t>(sig.size())}};
  EXPECT_EQ(ToHex(Encode(out, DASN1_SignedField)), ToHex(der_));
}

TEST_F(CodecInterop, PrivateKeyFormsDecode) {
  const Bytes pkcs1 = ReadFile(DataPath("asn1/rsa_key.der"));
  const Bytes pkcs8 = ReadFile(DataPath("asn1/pkcs8.der"));
  DASN1_entryBlock k[9] = {};
  ASSERT_EQ(DASN1_decodePtrLen(pkcs1.data(), pkcs1.size(), k, DASN1_RSAPrivateKeyField), 0);
  EXPECT_EQ(SlotHex(k[0]), H("00"));
  const unsigned char *p = pkcs1.data();
  PkeyPtr key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(pkcs1.size())));
  ASSERT_TRUE(key);
  // The order must follow the components of RSAPrivateKey after the version, because names[i] is
  // paired with slot i + 1.
  const char *names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,         OSSL_PKEY_PARAM_RSA_D,
                         OSSL_PKEY_PARAM_RSA_FACTOR1,   OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                         OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Magnitude(k[i + 1]), RsaParam(key.get(), names[i])) << names[i];

  DASN1_entryBlock info[4] = {};
  ASSERT_EQ(DASN1_decodePtrLen(pkcs8.data(), pkcs8.size(), info, DASN1_PrivateKeyInfoField), 0);
  EXPECT_EQ(SlotHex(info[0]), H("00"));
  EXPECT_EQ(SlotHex(info[1]), ToHex(Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00")));
  // The OCTET STRING of the PKCS#8 file wraps the same PKCS#1 encoding that the other file holds,
  // so the two files must contain the same key.
  EXPECT_EQ(SlotHex(info[2]), ToHex(pkcs1));
  EXPECT_EQ(info[3].length, 0u);
}

TEST_F(CodecInterop, VersionOneCertificateMadeByLibcrypto) {
  // A v1 certificate has no version and no extensions: the optional
  // components come out empty.
  const Bytes pkcs1 = ReadFile(DataPath("asn1/rsa_key.der"));
  const unsigned char *p = pkcs1.data();
  PkeyPtr key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(pkcs1.size())));
  ASSERT_TRUE(key);
  X509Ptr x(X509_new());
  ASSERT_TRUE(x);
  ASSERT_EQ(X509_set_version(x.get(), X509_VERSION_1), 1);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 4242);
  // The times are offsets in seconds from the current time, here 0 and one day. The certificate
  // differs from run to run, so only fields with fixed values are checked below.
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
  // This is the certificate's own name object, so adding an entry changes the subject in place.
  // Using it as issuer too is what makes slots 3 and 5 equal later.
  X509_NAME *name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("v1"), -1, -1, 0);
  X509_set_issuer_name(x.get(), name);
  X509_set_pubkey(x.get(), key.get());
  // Signing has to come last, since it covers the fields set above and fills in the signature
  // algorithm. Success returns the signature size, not 1.
  ASSERT_GT(X509_sign(x.get(), key.get(), EVP_sha256()), 0);
  unsigned char *der = nullptr;
  const int n = i2d_X509(x.get(), &der);
  ASSERT_GT(n, 0);
  Bytes cert(der, der + n);
  OPENSSL_free(der);

  DASN1_entryBlock s[3] = {}, t[10] = {};
  ASSERT_EQ(DASN1_decodePtrLen(cert.data(), cert.size(), s, DASN1_SignedField), 0);
  ASSERT_EQ(DASN1_decodePtrLen(s[0].data, s[0].length, t, DASN1_TBSCertificateField), 0);
  EXPECT_EQ(t[0].length, 0u);
  // 4242 = 16 * 256 + 146, hence 10 92. The top bit of 10 is clear, so no leading 00 is added.
  EXPECT_EQ(SlotHex(t[1]), H("1092"));  // 4242
  EXPECT_EQ(t[9].length, 0u);
  EXPECT_EQ(SlotHex(t[3]), SlotHex(t[5]));
  EXPECT_EQ(DASN1_compareBERLen(t[3].data, t[3].length, t[5].data, t[5].length), 0);
  // A result of 1 says that both elements are well formed but differ; a malformed one would give
  // -1.
  EXPECT_EQ(DASN1_compareBERLen(t[2].data, t[2].length, t[3].data, t[3].length), 1);
}

TEST(CodecInteropEncode, AlgorithmIdentifierReadByOpenSsl) {
  const unsigned char null_params[] = {0x05, 0x00};
  for (bool with_params : {true, false}) {
    SCOPED_TRACE(with_params);
    // A length of 0 for the second slot drops the optional parameters from the encoding, while 2
    // writes the ready-made NULL element.
    DASN1_entryBlock v[2] = {
        {const_cast<unsigned char *>(DASN1_oid_sha1WithRSAEncryption.der),
         static_cast<uint32_t>(DASN1_oid_sha1WithRSAEncryption.len)},
        {const_cast<unsigned char *>(null_params), with_params ? 2u : 0u}};
    const Bytes der = Encode(v, DASN1_AlgorithmIdentifierField);
    const unsigned char *p = der.data();
    AlgorPtr alg(d2i_X509_ALGOR(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_TRUE(alg);
    // d2i stops after one element, so reaching the end shows that the encoder wrote nothing extra.
    EXPECT_EQ(p, der.data() + der.size());
    const ASN1_OBJECT *obj = nullptr;
    int ptype = 0;
    const void *pval = nullptr;
    X509_ALGOR_get0(&obj, &ptype, &pval, alg.get());
    EXPECT_EQ(OBJ_obj2nid(obj), NID_sha1WithRSAEncryption);
    // V_ASN1_UNDEF is how OpenSSL reports absent parameters, as distinct from an explicit NULL.
    EXPECT_EQ(ptype, with_params ? V_ASN1_NULL : V_ASN1_UNDEF);
  }
}

TEST(CodecInteropEncode, RsaPublicKeyReadByOpenSsl) {
  const Bytes ref = ReadFile(DataPath("asn1/rsa_pub.der"));
  DASN1_entryBlock rsa[2] = {};
  ASSERT_EQ(DASN1_decodePtrLen(ref.data(), ref.size(), rsa, DASN1_RSAPublicKeyField), 0);
  // Re-encode from copies of the INTEGER contents.
  Bytes n(rsa[0].data, rsa[0].data + rsa[0].length), e(rsa[1].data, rsa[1].data + rsa[1].length);
  // The encoder writes INTEGER contents as given, so a leading 00 must stay in the copies; without
  // it a modulus with its top bit set would read as negative.
  DASN1_entryBlock v[2] = {{n.data(), static_cast<uint32_t>(n.size())}, {e.data(), static_cast<uint32_t>(e.size())}};
  const Bytes der = Encode(v, DASN1_RSAPublicKeyField);
  EXPECT_EQ(ToHex(der), ToHex(ref));
  const unsigned char *p = der.data();
  PkeyPtr key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
  ASSERT_TRUE(key);
  EXPECT_EQ(RsaParam(key.get(), OSSL_PKEY_PARAM_RSA_N), Magnitude(rsa[0]));
  EXPECT_EQ(RsaParam(key.get(), OSSL_PKEY_PARAM_RSA_E), H("010001"));

  // And a SubjectPublicKeyInfo around it, read by d2i_PUBKEY.
  unsigned char alg_der[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
  Bytes bits = {0x00};
  bits.insert(bits.end(), der.begin(), der.end());
  // The algorithm slot is raw and holds a full element: 11 octets of OID and 2 of NULL make the
  // 0x0D in its header. The key slot needs the unused-bits octet in front.
  DASN1_entryBlock spki[2] = {{alg_der, sizeof alg_der}, {bits.data(), static_cast<uint32_t>(bits.size())}};
  const Bytes spki_der = Encode(spki, DASN1_SubjectPublicKeyInfoField);
  p = spki_der.data();
  PkeyPtr pub(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki_der.size())));
  ASSERT_TRUE(pub);
  // EVP_PKEY_eq returns 0 or a negative value when the keys do not match, so the result is
  // compared with 1 and not used as a boolean.
  EXPECT_EQ(EVP_PKEY_eq(pub.get(), key.get()), 1);
}

TEST(CodecInteropEncode, ShippedOidsMatchTheirDottedText) {
  ASSERT_GE(DASN1_oidTableSize, 30u);
  for (std::size_t i = 0; i < DASN1_oidTableSize; ++i) {
    const DASN1_oidEntry &entry = DASN1_oidTable[i];
    SCOPED_TRACE(entry.name);
    const unsigned char *p = entry.oid->der;
    ObjPtr obj(d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(entry.oid->len)));
    ASSERT_TRUE(obj);
    EXPECT_EQ(p, entry.oid->der + entry.oid->len);
    char text[128];
    // The final argument 1 asks for dotted numbers even where OpenSSL knows a name for the OID.
    OBJ_obj2txt(text, sizeof text, obj.get(), 1);
    EXPECT_STREQ(text, entry.dotted);
    // The lookup must return this very object, so two table entries with equal bytes but different
    // objects could not both pass.
    EXPECT_EQ(DASN1_findOid(entry.oid->der, entry.oid->len), entry.oid);
    EXPECT_EQ(DASN1_lengthBER(entry.oid->der, entry.oid->len), entry.oid->len);
  }
  EXPECT_STREQ(DASN1_oidTable[3].name, "sha1WithRSAEncryption");
  EXPECT_EQ(ToHex(DASN1_oid_sha1WithRSAEncryption.der, DASN1_oid_sha1WithRSAEncryption.len),
            H("06092A864886F70D010105"));
  EXPECT_EQ(ToHex(DASN1_oid_sha1.der, DASN1_oid_sha1.len), H("06052B0E03021A"));
  EXPECT_EQ(DASN1_findOid(Hex("06 03 55 1D 63").data(), 5), nullptr);
}

TEST(CodecInteropDecode, IndefiniteLengthSampleMatchesOpenSslParse) {
  // OpenSSL's parser agrees on the sample's structure; the codec decodes it.
  const Bytes in = ReadFile(DataPath("asn1/indef.ber"));
  ASSERT_EQ(in.size(), 18u);
  // The octets add up as 2 for the outer header, 3 for the INTEGER, 7 for the [0] element, 4 for
  // the BIT STRING and 2 for the closing end-of-contents.
  EXPECT_EQ(DASN1_lengthBER(in.data(), in.size()), 18u);
  constexpr DASN1_fieldSpec tmpl[] = {{0, 0x02, 0}, {1, 0xA0, 0}, {2, 0x03, 0}, {0, 0x30, -1}};
  DASN1_entryBlock v[3] = {};
  ASSERT_EQ(DASN1_decodePtrLen(in.data(), in.size(), v, tmpl), 0);
  EXPECT_EQ(SlotHex(v[0]), H("05"));
  // The contents of an indefinite component include its own end-of-contents octets, so the slot
  // has five octets and not three.
  EXPECT_EQ(SlotHex(v[1]), ToHex(Hex("04 01 AB 00 00")));
  EXPECT_EQ(SlotHex(v[2]), H("A0"));
  DASN1_entryBlock inner{};
  ASSERT_EQ(DASN1_decodeBERPtrLen(v[1].data, v[1].length, &inner), 0);
  EXPECT_EQ(SlotHex(inner), H("AB"));
  // OpenSSL reads the same bytes as one complete element of 18 octets.
  const unsigned char *p = in.data();
  long len = 0;
  int tag = 0, cls = 0;
  // The return value is a set of bits: 0x20 for constructed, 0x01 for indefinite length and 0x80
  // for an error, so 0x21 also rules out an error.
  const int ret = ASN1_get_object(&p, &len, &tag, &cls, static_cast<long>(in.size()));
  EXPECT_EQ(ret, 0x21);  // constructed, indefinite
  EXPECT_EQ(tag, V_ASN1_SEQUENCE);
}

}  // namespace
