// Certificates made and signed by CERTIFICATE against the openssl command
// line and libcrypto as reference peers: a three-level chain that passes
// `openssl verify -x509_strict`, every extension read back byte for byte and
// as openssl prints it, and a request made by `openssl req` signed as a CA.
#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>

#include "keys/keys_fixture.h"

namespace krynt::test {
namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// Issues certificates with CERTIFICATE and has openssl judge them, through its command line and
// through libcrypto. A test encodes extensions, copies them into an ExtensionList, makes a CA with
// Create and passes that CA to Sign together with a request; the DER that comes back goes to
// openssl as a file or through Parse to the field checks. Encoder results live in their
// CERTIFICATE object and list nodes in their ExtensionList, so the first are copied and the second
// kept until the signing call returns.
X509Ptr Parse(const Bytes &der) {
  // d2i_X509 moves the pointer it is given past the bytes read, so it gets a local one. Bad input
  // gives a null X509Ptr, which the callers assert against.
  const unsigned char *p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
}

// Every extension of the certificate, as DER, by its OID text.
std::map<std::string, Bytes> Extensions(X509 *x) {
  std::map<std::string, Bytes> out;
  for (int i = 0; i < X509_get_ext_count(x); ++i) {
    X509_EXTENSION *e = X509_get_ext(x, i);
    char oid[80];
    // The final 1 asks for dotted digits even where openssl knows a name, since the tests look
    // extensions up by keys such as 2.5.29.19.
    OBJ_obj2txt(oid, sizeof oid, X509_EXTENSION_get_object(e), 1);
    unsigned char *der = nullptr;
    // With der null, i2d allocates the buffer, which is copied and then released. It holds the
    // whole Extension with OID and critical flag, the form the encoders return, so the two compare
    // directly.
    const int len = i2d_X509_EXTENSION(e, &der);
    out[oid] = Bytes(der, der + len);
    OPENSSL_free(der);
  }
  return out;
}

// A missing identifier becomes empty bytes. Two missing ones would compare equal, so the chain
// test first asserts that the authority identifier is there.
Bytes KeyId(const ASN1_OCTET_STRING *s) {
  return s == nullptr ? Bytes() : Bytes(s->data, s->data + s->length);
}

class Interop : public KeysTest {
 protected:
  // A complete Extension made by one of the encoders.
  static Bytes Ext(const unsigned char *p, uint32_t n) { return Bytes(p, p + n); }

  // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
  // the caller finds out from an empty result or a failed Parse.
  Bytes Sign(const Made &ca, const Bytes &request, const KRYN_ASN1_Extensions *extensions, int64_t before,
             int64_t after) {
    CERTIFICATE c;
    EXPECT_EQ(c.SignCertificate(0, ca.wrapped.data(), static_cast<uint32_t>(ca.wrapped.size()),
                                ca.certificate.data(), static_cast<uint32_t>(ca.certificate.size()), request.data(),
                                static_cast<uint32_t>(request.size()), nullptr, before, after, extensions),
              0);
    return Span(c.Certificate(), c.CertificateSize());
  }

  // A first byte from 40 to 7F has its top bit clear, which keeps the DER INTEGER positive without
  // an extra zero octet, and its next bit set, so no leading zeros shorten it and the length stays
  // 16.
  void ExpectSerialRules(X509 *x) {
    const ASN1_INTEGER *serial = X509_get0_serialNumber(x);
    ASSERT_EQ(serial->length, 16);
    EXPECT_EQ(serial->type, V_ASN1_INTEGER);  // positive
    EXPECT_GE(serial->data[0], 0x40);
    EXPECT_LE(serial->data[0], 0x7F);
  }

  // ASN1_TIME_diff splits the difference into days and seconds, so both must be 0 for the times to
  // agree to the second. One ASN1_TIME serves both bounds: allocated for the first, set again for
  // the second, then freed.
  void ExpectValidity(X509 *x, int64_t before, int64_t after) {
    int day = 0, sec = 0;
    ASN1_TIME *t = ASN1_TIME_set(nullptr, static_cast<time_t>(before));
    ASSERT_EQ(ASN1_TIME_diff(&day, &sec, t, X509_get0_notBefore(x)), 1);
    EXPECT_EQ(day, 0);
    EXPECT_EQ(sec, 0);
    ASN1_TIME_set(t, static_cast<time_t>(after));
    ASSERT_EQ(ASN1_TIME_diff(&day, &sec, t, X509_get0_notAfter(x)), 1);
    EXPECT_EQ(day, 0);
    EXPECT_EQ(sec, 0);
    ASN1_TIME_free(t);
  }
};

TEST_F(Interop, ThreeLevelChainPassesStrictVerification) {
  // Create gives the root 30 days, this window has 90, so the validity checks below can tell a
  // time passed to Sign from one taken over from the issuer.
  const int64_t before = now_ - 3600, after = now_ + 90 * 86400;

  // Root: self-signed CA.
  CERTIFICATE enc;
  ASSERT_EQ(enc.EncodeBasicConstraints(KRYN_BC_CA_TRUE, KRYN_BC_NO_PATH_LENGTH, KRYN_EXT_FLAG_CRITICAL), 0);
  ASSERT_EQ(enc.EncodeKeyUsage(KRYN_KU_KEY_CERT_SIGN | KRYN_KU_CRL_SIGN, KRYN_EXT_FLAG_CRITICAL), 0);
  // Copied at once: the next EncodeBasicConstraints call on enc replaces the result, and ca_bc is
  // still compared at the end.
  const Bytes ca_bc = Ext(enc.EncodedBasicConstraintsExtension(), enc.EncodedBasicConstraintsExtensionSize());
  const Bytes ca_ku = Ext(enc.EncodedKeyUsageExtension(), enc.EncodedKeyUsageExtensionSize());
  ExtensionList root_ext;
  root_ext.Add(ca_bc);
  root_ext.Add(ca_ku);
  const Made root = Create(".CN=Interop Root CA.O=krynt tests.C=US", KRYN_CREATE_CERTIFICATE,
                           KRYN_SIG_ALG_SHA256_RSA, 1024, root_ext.Head());
  ASSERT_EQ(root.rc, 0);

  // Intermediate: its request under the standard identifier, signed by the
  // root with a path length of 0.
  const Made inter_req = Create(".CN=Interop Intermediate CA.O=krynt tests.C=US", KRYN_CREATE_REQUEST,
                                KRYN_SIG_ALG_SHA384_RSA | KRYN_SIG_ALG_STANDARD_IDS);
  ASSERT_EQ(inter_req.rc, 0);
  // Path length 0 lets this CA issue end-entity certificates but no further CA, which suffices for
  // the leaf directly below it.
  ASSERT_EQ(enc.EncodeBasicConstraints(KRYN_BC_CA_TRUE, 0, KRYN_EXT_FLAG_CRITICAL), 0);
  const Bytes inter_bc = Ext(enc.EncodedBasicConstraintsExtension(), enc.EncodedBasicConstraintsExtensionSize());
  ExtensionList inter_ext;
  inter_ext.Add(inter_bc);
  inter_ext.Add(ca_ku);
  // Keeps the wrapped key of the request and gains the certificate the root signs for it, so that
  // inter can itself be passed to Sign as issuer.
  Made inter = inter_req;
  inter.certificate = Sign(root, inter_req.request, inter_ext.Head(), before, after);
  ASSERT_FALSE(inter.certificate.empty());

  // Leaf: its request under the private-arc identifier, with every
  // alternative-name type.
  const Made leaf_req = Create(".CN=interop.example.test.O=krynt tests.C=US", KRYN_CREATE_REQUEST,
                               KRYN_SIG_ALG_SHA256_RSA);
  ASSERT_EQ(leaf_req.rc, 0);
  // enc holds a separate result for each kind of extension, so the four encoded from here on can
  // be read together afterwards. This call replaces the CA key usage, of which ca_ku is a copy.
  ASSERT_EQ(enc.EncodeKeyUsage(KRYN_KU_DIGITAL_SIGNATURE | KRYN_KU_KEY_ENCIPHERMENT, KRYN_EXT_FLAG_CRITICAL), 0);
  ASSERT_EQ(enc.EncodeExtendedKeyUsage(KRYN_EKU_SERVER_AUTH | KRYN_EKU_CLIENT_AUTH, 0), 0);
  ASSERT_EQ(enc.EncodeBasicConstraints(0, KRYN_BC_NO_PATH_LENGTH, 0), 0);
  // otherName: a UPN (1.3.6.1.4.1.311.20.2.3) with [0] { UTF8String "upn@example.test" }.
  const Bytes other = Hex("06 0A 2B 06 01 04 01 82 37 14 02 03 A0 12 0C 10 75 70 6E 40 65 78 61 6D 70 6C 65 2E 74 65 73 74");
  const Bytes x400 = Hex("30 00");
  const Bytes edi = Hex("A1 05 0C 03 65 64 69");
  const Bytes ip4 = Hex("7F 00 00 01"), ip6 = Hex("20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01");
  const Bytes rid = Hex("2A 03 04");
  const auto email = Uni("mail@example.test"), dns = Uni("interop.example.test"), uri = Uni("https://example.test/x"),
             dir = Uni(".CN=Directory Name.O=krynt tests");
  // Text rows give length 0, and the encoder then has to take the string up to its terminating
  // zero; byte rows give their exact size. Type 7 appears twice, with 4 octets for IPv4 and 16 for
  // IPv6.
  KRYN_ExtAltName alts[] = {
      {0, static_cast<uint16_t>(other.size()), const_cast<unsigned char *>(other.data())},
      {1, 0, const_cast<unicode *>(email.data())},
      {2, 0, const_cast<unicode *>(dns.data())},
      {3, static_cast<uint16_t>(x400.size()), const_cast<unsigned char *>(x400.data())},
      {4, 0, const_cast<unicode *>(dir.data())},
      {5, static_cast<uint16_t>(edi.size()), const_cast<unsigned char *>(edi.data())},
      {6, 0, const_cast<unicode *>(uri.data())},
      {7, 4, const_cast<unsigned char *>(ip4.data())},
      {7, 16, const_cast<unsigned char *>(ip6.data())},
      {8, static_cast<uint16_t>(rid.size()), const_cast<unsigned char *>(rid.data())},
  };
  KRYN_ExtAltNames names{0, static_cast<uint16_t>(std::size(alts)), alts};
  ASSERT_EQ(enc.EncodeSubjectAltNames(&names, 0), 0);
  const Bytes leaf_ku = Ext(enc.EncodedKeyUsageExtension(), enc.EncodedKeyUsageExtensionSize());
  const Bytes leaf_eku = Ext(enc.EncodedExtendedKeyUsageExtension(), enc.EncodedExtendedKeyUsageExtensionSize());
  const Bytes leaf_bc = Ext(enc.EncodedBasicConstraintsExtension(), enc.EncodedBasicConstraintsExtensionSize());
  const Bytes leaf_san = Ext(enc.EncodedSubjectAltNamesExtension(), enc.EncodedSubjectAltNamesExtensionSize());
  ExtensionList leaf_ext;
  for (const Bytes *b : {&leaf_ku, &leaf_eku, &leaf_bc, &leaf_san}) leaf_ext.Add(*b);
  const Bytes leaf = Sign(inter, leaf_req.request, leaf_ext.Head(), before, after);
  ASSERT_FALSE(leaf.empty());

  // openssl verifies the chain strictly, and the root on its own.
  const std::string root_pem = ToPem(root.certificate, "root"), inter_pem = ToPem(inter.certificate, "inter"),
                    leaf_pem = ToPem(leaf, "leaf");
  std::string out;
  // -untrusted offers the intermediate for building the chain without making it a trust anchor, so
  // the root's signature on it counts.
  EXPECT_EQ(Openssl("verify -x509_strict -CAfile " + root_pem + " -untrusted " + inter_pem + " " + leaf_pem, &out), 0)
      << out;
  EXPECT_NE(out.find(leaf_pem + ": OK"), std::string::npos) << out;
  EXPECT_EQ(Openssl("verify -x509_strict -CAfile " + root_pem + " " + inter_pem, &out), 0) << out;
  EXPECT_EQ(Openssl("verify -x509_strict -CAfile " + root_pem + " " + root_pem, &out), 0) << out;
  // Without the intermediate the leaf does not verify: the chain is real.
  EXPECT_NE(Openssl("verify -x509_strict -CAfile " + root_pem + " " + leaf_pem, &out), 0) << out;

  // Each certificate carries exactly the extensions asked for, byte for
  // byte, then the key identifiers; issued ones name the issuer's key.
  X509Ptr r = Parse(root.certificate), i = Parse(inter.certificate), l = Parse(leaf);
  ASSERT_TRUE(r && i && l);
  struct Expect {
    X509 *x;
    X509 *issuer;
    std::vector<std::pair<const char *, const Bytes *>> asked;
  };
  const Expect expects[] = {
      {r.get(), nullptr, {{"2.5.29.19", &ca_bc}, {"2.5.29.15", &ca_ku}}},
      {i.get(), r.get(), {{"2.5.29.19", &inter_bc}, {"2.5.29.15", &ca_ku}}},
      {l.get(), i.get(),
       {{"2.5.29.15", &leaf_ku}, {"2.5.29.37", &leaf_eku}, {"2.5.29.19", &leaf_bc}, {"2.5.29.17", &leaf_san}}},
  };
  for (const Expect &e : expects) {
    const auto ext = Extensions(e.x);
    // A subject key identifier is added to what was asked for, and an authority key identifier too
    // when there is an issuer: the root has 2 + 1 = 3 extensions, the leaf 4 + 2 = 6.
    EXPECT_EQ(ext.size(), e.asked.size() + (e.issuer != nullptr ? 2 : 1));
    for (std::size_t k = 0; k < e.asked.size(); ++k) {
      ASSERT_EQ(ext.count(e.asked[k].first), 1u) << e.asked[k].first;
      EXPECT_EQ(ToHex(ext.at(e.asked[k].first)), ToHex(*e.asked[k].second)) << e.asked[k].first;
      // In the order asked.
      char oid[80];
      // The map has lost the order, so the position is read from the certificate. Index k works
      // because the added identifiers come after the requested extensions.
      OBJ_obj2txt(oid, sizeof oid, X509_EXTENSION_get_object(X509_get_ext(e.x, static_cast<int>(k))), 1);
      EXPECT_STREQ(oid, e.asked[k].first);
    }
    EXPECT_EQ(ext.count("2.5.29.14"), 1u);
    if (e.issuer != nullptr) {
      const ASN1_OCTET_STRING *akid = X509_get0_authority_key_id(e.x);
      ASSERT_NE(akid, nullptr);
      EXPECT_EQ(KeyId(akid), KeyId(X509_get0_subject_key_id(e.issuer)));
    }
    ExpectSerialRules(e.x);
    ExpectValidity(e.x, e.x == r.get() ? now_ - 3600 : before, e.x == r.get() ? now_ + 30 * 86400 : after);
    // The intermediate's request was signed with SHA-384, yet its certificate has SHA-256: the
    // request's algorithm does not carry over. The standard identifier appears even though the
    // root was created without KRYN_SIG_ALG_STANDARD_IDS.
    EXPECT_EQ(X509_get_signature_nid(e.x), NID_sha256WithRSAEncryption);
  }

  // As openssl prints them.
  const std::string text = CertText(leaf, "leaf-text");
  // RFC2253 style prints a name from its last part to its first, so a leading C=US means the parts
  // are stored as typed: CN, O, C. DirName is printed in stored order.
  for (const char *want : {"Subject: C=US,O=krynt tests,CN=interop.example.test",
                           "Issuer: C=US,O=krynt tests,CN=Interop Intermediate CA",
                           "X509v3 Key Usage: critical", "Digital Signature, Key Encipherment",
                           "TLS Web Server Authentication, TLS Web Client Authentication",
                           "X509v3 Basic Constraints: \n                CA:FALSE", "email:mail@example.test",
                           "DNS:interop.example.test", "DirName:/CN=Directory Name/O=krynt tests", "X400Name:", "EdiPartyName:",
                           "URI:https://example.test/x", "IP Address:127.0.0.1", "IP Address:2001:DB8:0:0:0:0:0:1",
                           "Registered ID:1.2.3.4", "UPN::upn@example.test"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
  const std::string inter_text = CertText(inter.certificate, "inter-text");
  EXPECT_NE(inter_text.find("CA:TRUE, pathlen:0"), std::string::npos) << inter_text;
  EXPECT_NE(inter_text.find("Certificate Sign, CRL Sign"), std::string::npos) << inter_text;
}

TEST_F(Interop, KeyIdentifiersOfTheCallerAreKept) {
  // subjectKeyIdentifier 01 02 03 04 AA BB; authorityKeyIdentifier [0] 05 06 07 08 CC DD.
  const Bytes ski = Hex("30 0F 06 03 55 1D 0E 04 08 04 06 01 02 03 04 AA BB");
  // This identifier differs from the CA's own, so a copied value can be told from a derived one.
  // The certificate carrying it is read back but not verified against the CA.
  const Bytes aki = Hex("30 11 06 03 55 1D 23 04 0A 30 08 80 06 05 06 07 08 CC DD");
  ExtensionList own;
  own.Add(ski);
  const Made ca = Create(".CN=Own Identifiers", KRYN_CREATE_CERTIFICATE, KRYN_SIG_ALG_SHA256_RSA, 1024, own.Head());
  ASSERT_EQ(ca.rc, 0);
  X509Ptr x = Parse(ca.certificate);
  ASSERT_TRUE(x);
  auto ext = Extensions(x.get());
  // A single extension means the given identifier took the place of the computed one instead of
  // joining it.
  EXPECT_EQ(ext.size(), 1u);
  EXPECT_EQ(ext["2.5.29.14"], ski);

  const Made leaf = Create(".CN=Own Authority Identifier", KRYN_CREATE_REQUEST);
  ASSERT_EQ(leaf.rc, 0);
  ExtensionList with_aki;
  with_aki.Add(aki);
  const Bytes cert = Sign(ca, leaf.request, with_aki.Head(), now_, now_ + 60);
  x = Parse(cert);
  ASSERT_TRUE(x);
  ext = Extensions(x.get());
  EXPECT_EQ(ext.size(), 2u);
  EXPECT_EQ(ext["2.5.29.35"], aki);
  EXPECT_EQ(ext.count("2.5.29.14"), 1u);
  // Without one of the caller's, the issuer's own identifier is named.
  const Bytes plain = Sign(ca, leaf.request, nullptr, now_, now_ + 60);
  x = Parse(plain);
  ASSERT_TRUE(x);
  // The value is read from the CA certificate's extension; an identifier computed from the CA key
  // would differ.
  EXPECT_EQ(KeyId(X509_get0_authority_key_id(x.get())), Hex("01 02 03 04 AA BB"));
}

TEST_F(Interop, OpensslRequestIsSignedAndVerifies) {
  CERTIFICATE enc;
  ASSERT_EQ(enc.EncodeBasicConstraints(KRYN_BC_CA_TRUE, KRYN_BC_NO_PATH_LENGTH, KRYN_EXT_FLAG_CRITICAL), 0);
  ASSERT_EQ(enc.EncodeKeyUsage(KRYN_KU_KEY_CERT_SIGN | KRYN_KU_CRL_SIGN, KRYN_EXT_FLAG_CRITICAL), 0);
  ExtensionList ext;
  ext.Add(Ext(enc.EncodedBasicConstraintsExtension(), enc.EncodedBasicConstraintsExtensionSize()));
  ext.Add(Ext(enc.EncodedKeyUsageExtension(), enc.EncodedKeyUsageExtensionSize()));
  const Made ca = Create(".CN=Interop Request CA", KRYN_CREATE_CERTIFICATE, KRYN_SIG_ALG_SHA256_RSA, 1024, ext.Head());
  ASSERT_EQ(ca.rc, 0);

  std::string out;
  const std::string req = dir_.File("ossl.req.der");
  // -nodes leaves the new key unencrypted, so its modulus can be read later without a passphrase.
  ASSERT_EQ(Openssl("req -new -newkey rsa:1024 -nodes -keyout " + dir_.File("ossl.key") +
                        " -subj '/CN=From OpenSSL/O=krynt tests' -sha256 -outform DER -out " + req,
                    &out),
            0)
      << out;
  const Bytes request = ReadFile(req);
  // The start lies a minute back, so the certificate is already valid when openssl checks it.
  const Bytes cert = Sign(ca, request, nullptr, now_ - 60, now_ + 86400);
  ASSERT_FALSE(cert.empty());
  const std::string ca_pem = ToPem(ca.certificate, "reqca"), leaf_pem = ToPem(cert, "reqleaf");
  EXPECT_EQ(Openssl("verify -x509_strict -CAfile " + ca_pem + " " + leaf_pem, &out), 0) << out;
  EXPECT_NE(CertText(cert, "reqleaf-text").find("Subject: O=krynt tests,CN=From OpenSSL"), std::string::npos);
  // The certificate holds the request's key.
  std::string key_mod, cert_mod;
  // Both commands print the modulus in the same form, so equal text shows that the certified key
  // is the one openssl generated.
  ASSERT_EQ(Openssl("rsa -in " + dir_.File("ossl.key") + " -noout -modulus", &key_mod), 0);
  ASSERT_EQ(Openssl("x509 -in " + leaf_pem + " -noout -modulus", &cert_mod), 0);
  EXPECT_EQ(key_mod, cert_mod);

  // The same request, PEM-decoded by openssl, is the same input.
  EXPECT_EQ(Openssl("req -inform DER -in " + req + " -noout -verify", &out), 0) << out;
}

}  // namespace
}  // namespace krynt::test
