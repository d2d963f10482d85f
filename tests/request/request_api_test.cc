// The exported request calls (krynt_request.h) against OpenSSL's reading of
// the same requests: the signed octets, subject and key elements, the
// signature, every attribute in order with its value count, and every
// requested extension in order with its criticality and value.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_decode.h"
#include "krynt_request.h"
#include "krynt_x509.h"
#include "names/openssl_names.h"
#include "support/test_support.h"
#include "vexa/vxsx.h"

namespace krynt::test {
namespace {

// Lets unique_ptr release the request through OpenSSL's own free function, so a failed ASSERT,
// which returns from the test at once, does not leak it.
struct ReqFree {
  void operator()(X509_REQ *r) const { X509_REQ_free(r); }
};
using ReqPtr = std::unique_ptr<X509_REQ, ReqFree>;

std::string BraceText(const ASN1_OBJECT *obj) {
  std::string text = "{" + DottedOID(obj) + "}";
  for (char &c : text)
    if (c == '.') c = ' ';
  return text;
}

// Encodes an OpenSSL object with its i2d function. Given a null output pointer, i2d allocates the
// buffer itself, which is why it is released with OPENSSL_free after the copy. An encoding failure
// gives a length of zero or less and so empty Bytes, which then fail the comparison against a part
// that is not empty.
template <typename T, typename F>
Bytes Der(T *object, F i2d) {
  unsigned char *out = nullptr;
  const int n = i2d(object, &out);
  Bytes b(out, out + (n > 0 ? n : 0));
  OPENSSL_free(out);
  return b;
}

// Copies a pointer and length pair out of a record. A null pointer becomes empty Bytes whatever
// the length says, so an absent part compares equal to an empty one.
Bytes Span(const unsigned char *p, uint32_t n) { return p != nullptr ? Bytes(p, p + n) : Bytes{}; }

// Gives each test a request context of its own, so nothing decoded by one test can be seen by the
// next.
class RequestApi : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(KRYNT_RequestCreateContext(&h_), 0); }
  void TearDown() override { KRYNT_RequestFreeContext(h_); }
  uint32_t h_ = 0;
};

TEST_F(RequestApi, EveryPartAsOpenSSLReadsIt) {
  TempDir dir;
  // A request with extensions of several kinds, one critical, beside the
  // test data's own attribute request.
  ASSERT_EQ(krynt::test::Run("openssl req -new -newkey rsa:2048 -nodes -keyout " + dir.File("k.pem") + " -outform DER -out " +
                dir.File("ext.der") +
                " -subj '/CN=ext.example/O=Example' -addext 'basicConstraints=critical,CA:TRUE'"
                " -addext 'subjectAltName=DNS:a.example,IP:192.0.2.7' -addext 'keyUsage=digitalSignature'"
                " -addext '1.2.3.4=DER:0500' 2>/dev/null"),
            0);
  // Counts the files that had extensions at all. Without the check after the loop, requests that
  // had lost theirs would leave the extension comparison with nothing to do and the test would
  // still pass.
  int with_extensions = 0;
  for (const std::string &file : {DataPath("requests/rsa2048_attrs.der"), DataPath("requests/rsa2048_sha256.der"),
                                  DataPath("requests/rsa4096_sha512.der"), dir.File("ext.der")}) {
    SCOPED_TRACE(file);
    Bytes der = ReadFile(file);
    ASSERT_FALSE(der.empty());
    // d2i moves the pointer it is given past what it read, so it gets a copy and der.data() stays
    // usable for the decode below.
    const unsigned char *p = der.data();
    ReqPtr req(d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_NE(req, nullptr);

    KRYN_RequestInfo info{};
    // The caller states the size of its record before the call. A size that is too small is
    // refused, as RefusalsAndRecords shows, so each record in these tests is zeroed and sized
    // first.
    info.size = sizeof info;
    ASSERT_EQ(KRYNT_RequestDecode(h_, der.data(), static_cast<uint32_t>(der.size()), &info), 0);
    // The context holds its own copy: the caller's buffer may change.
    std::fill(der.begin(), der.end(), 0);

    // From here on the caller's buffer holds only zeros. The pointers in info therefore have to
    // lead into the context's own copy, or these comparisons fail. The expected octets are encoded
    // afresh by OpenSSL from its parsed request.
    EXPECT_EQ(Span(info.signedInfo, info.signedInfoLength), Der(req.get(), i2d_re_X509_REQ_tbs));
    EXPECT_EQ(Span(info.subjectName, info.subjectNameLength), Der(X509_REQ_get_subject_name(req.get()), i2d_X509_NAME));
    EXPECT_EQ(Span(info.publicKeyInfo, info.publicKeyInfoLength),
              Der(X509_REQ_get_X509_PUBKEY(req.get()), i2d_X509_PUBKEY));
    // The get0 call lends pointers into req, so neither is freed here and both are valid only
    // while req lives.
    const ASN1_BIT_STRING *sig = nullptr;
    const X509_ALGOR *alg = nullptr;
    X509_REQ_get0_signature(req.get(), &sig, &alg);
    EXPECT_EQ(Span(info.signature, info.signatureLength), Bytes(sig->data, sig->data + sig->length));
    // RSA signatures are whole octets, so no bits of the BIT STRING are left over.
    // SignatureCheckRefusals covers a count other than zero.
    EXPECT_EQ(info.signatureUnusedBits, 0u);
    EXPECT_EQ(Span(info.signatureAlgorithm, info.signatureAlgorithmLength), Der(alg, i2d_X509_ALGOR));
    EXPECT_EQ(info.keyAlgorithmType, 1u);
    EXPECT_EQ(static_cast<int>(info.keySize), EVP_PKEY_get_bits(X509_REQ_get0_pubkey(req.get())));

    // An ASSERT, because the loop below uses this count to index OpenSSL's list as well as ours;
    // with different counts the comparison would run off the shorter one.
    ASSERT_EQ(static_cast<int>(info.attributeCount), X509_REQ_get_attr_count(req.get()));
    EXPECT_EQ(info.attributesPresent, 1u);  // openssl always writes the field
    for (uint32_t i = 0; i < info.attributeCount; ++i) {
      SCOPED_TRACE(i);
      KRYN_RequestAttribute a{};
      a.size = sizeof a;
      ASSERT_EQ(KRYNT_RequestAttributeAt(h_, i, &a), 0);
      X509_ATTRIBUTE *theirs = X509_REQ_get_attr(req.get(), static_cast<int>(i));
      EXPECT_EQ(Utf8(a.oid), BraceText(X509_ATTRIBUTE_get0_object(theirs)));
      EXPECT_EQ(static_cast<int>(a.valueCount), X509_ATTRIBUTE_count(theirs));
    }
    // The index equal to the count is the first one out of range, and has to be reported as not
    // present. For a request without attributes this is index 0.
    KRYN_RequestAttribute past{};
    past.size = sizeof past;
    EXPECT_EQ(KRYNT_RequestAttributeAt(h_, info.attributeCount, &past), KRYN_E_NOT_PRESENT);

    // This list belongs to the caller and is freed at the end of the loop body. It can be null for
    // a request that asks for no extensions, which counts as 0 here; the free call accepts null
    // too.
    STACK_OF(X509_EXTENSION) *exts = X509_REQ_get_extensions(req.get());
    const int count = exts != nullptr ? sk_X509_EXTENSION_num(exts) : 0;
    ASSERT_EQ(static_cast<int>(info.extensionCount), count);
    // Expected for the requests without extensions as well: having none counts as well formed.
    EXPECT_EQ(info.extensionsWellFormed, 1u);
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      KRYN_ExtensionInfo x{};
      x.size = sizeof x;
      ASSERT_EQ(KRYNT_RequestExtensionAt(h_, static_cast<uint32_t>(i), &x), 0);
      X509_EXTENSION *theirs = sk_X509_EXTENSION_value(exts, i);
      EXPECT_EQ(Utf8(x.oid), BraceText(X509_EXTENSION_get_object(theirs)));
      // Both sides are reduced to a bool first, so the test ties neither library to one particular
      // value for true.
      EXPECT_EQ(x.critical != 0, X509_EXTENSION_get_critical(theirs) != 0);
      const ASN1_OCTET_STRING *value = X509_EXTENSION_get_data(theirs);
      // Two views of one extension are checked: value is the content of its OCTET STRING, while
      // encoding is the whole extension element with identifier and criticality.
      EXPECT_EQ(Span(x.value, x.valueLength), Bytes(value->data, value->data + value->length));
      EXPECT_EQ(Span(x.encoding, x.encodingLength), Der(theirs, i2d_X509_EXTENSION));
      const int nid = OBJ_obj2nid(X509_EXTENSION_get_object(theirs));
      const uint32_t expected = nid == NID_basic_constraints ? KRYN_EXT_BASIC_CONSTRAINTS
                                : nid == NID_subject_alt_name ? KRYN_EXT_SUBJECT_ALT_NAME
                                : nid == NID_key_usage        ? KRYN_EXT_KEY_USAGE
                                : nid == NID_ext_key_usage    ? KRYN_EXT_EXTENDED_KEY_USAGE
                                                              : KRYN_EXT_UNKNOWN;
      EXPECT_EQ(x.type, expected);
      EXPECT_EQ(x.kind, expected);
    }
    if (count > 0) ++with_extensions;
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
  }
  // The request made above and one from the test data.
  EXPECT_EQ(with_extensions, 2);
}

// A refused request leaves what the decoder read (the algorithm OIDs) and
// no parts; records that are too small and foreign handles are refused.
TEST_F(RequestApi, RefusalsAndRecords) {
  // The request is refused for its algorithm and not for its form, yet the outcome for the caller
  // is the same: no pointer to the signed octets and no extension at index 0.
  const Bytes sha224 = ReadFile(DataPath("requests/rsa2048_sha224.der"));
  KRYN_RequestInfo info{};
  info.size = sizeof info;
  EXPECT_EQ(KRYNT_RequestDecode(h_, sha224.data(), static_cast<uint32_t>(sha224.size()), &info),
            KRYN_E_UNSUPPORTED_ALGORITHM);
  EXPECT_EQ(info.signedInfo, nullptr);
  KRYN_ExtensionInfo x{};
  x.size = sizeof x;
  EXPECT_EQ(KRYNT_RequestExtensionAt(h_, 0, &x), KRYN_E_NOT_PRESENT);

  const Bytes ok = ReadFile(DataPath("requests/rsa2048_sha256.der"));
  // One octet short, so the outer length runs past the end of the input.
  EXPECT_EQ(KRYNT_RequestDecode(h_, ok.data(), static_cast<uint32_t>(ok.size() - 1), &info), KRYN_E_DECODE);
  EXPECT_EQ(KRYNT_RequestDecode(h_, nullptr, 0, &info), KRYN_E_NO_DATA);
  // From here the same input is good and only the record varies: four octets too small is refused,
  // while a null record is allowed and decodes the request without reporting its parts.
  info.size = sizeof info - 4;
  EXPECT_EQ(KRYNT_RequestDecode(h_, ok.data(), static_cast<uint32_t>(ok.size()), &info), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_RequestDecode(h_, ok.data(), static_cast<uint32_t>(ok.size()), nullptr), 0);
  x.size = sizeof x - 4;
  EXPECT_EQ(KRYNT_RequestExtensionAt(h_, 0, &x), KRYN_E_BAD_PARAMETER);
  // A live handle of another kind must be refused like an unknown one. The record's size is put
  // right again first, so that the handle is the only thing wrong with the call.
  uint32_t cert = 0;
  ASSERT_EQ(KRYNT_x509CreateContext(&cert), 0);
  info.size = sizeof info;
  EXPECT_EQ(KRYNT_RequestDecode(cert, ok.data(), static_cast<uint32_t>(ok.size()), &info), KRYN_E_BAD_HANDLE);
  KRYNT_x509FreeContext(cert);
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// The proof of possession: KRYNT_RequestVerifySignature agrees with
// `openssl req -verify` on every request of the test data (RSA, EC, Ed25519), as made and
// with one octet of its signature changed.
TEST_F(RequestApi, SignatureVerdictAsOpenSSLGivesIt) {
  TempDir dir;
  const char *files[] = {"rsa512_sha1.der",     "rsa1023_md5.der",     "rsa1024_sha1.der",    "rsa2048_attrs.der",
                         "rsa2048_longname.der", "rsa2048_pss.der",     "rsa2048_sha224.der",  "rsa2048_sha256.der",
                         "rsa3072_sha384.der",  "rsa4096_sha512.der",  "ec_p256_sha256.der",  "ed25519.der"};
  // Twelve files in two forms make 24 possible checks. Requests the decoder refuses are passed
  // over, as the SHA-224 one is, and the lower bound of 20 leaves room for four such skips while
  // keeping the loop from passing on nothing.
  int checked = 0;
  for (const char *file : files) {
    SCOPED_TRACE(file);
    const Bytes made = ReadFile(DataPath(std::string("requests/") + file));
    Bytes changed = made;
    ASSERT_GT(changed.size(), 10u);
    // Flipping one bit keeps every length intact, so the request still parses and only the
    // signature's value is wrong. The size check above keeps the subtraction from wrapping on an
    // empty file.
    changed[changed.size() - 5] ^= 0x01;  // inside the signature, which ends the request
    // The cast gives both list entries the type const Bytes *, without which the list's element
    // type cannot be deduced.
    for (const Bytes *der : {&made, static_cast<const Bytes *>(&changed)}) {
      KRYN_RequestInfo info{};
      info.size = sizeof info;
      if (KRYNT_RequestDecode(h_, der->data(), static_cast<uint32_t>(der->size()), &info) != 0) continue;
      const std::string path = dir.File("r.der");
      // The stream is a temporary and closes at the end of this statement, so the file is complete
      // before openssl opens it.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(der->data()),
                                                 static_cast<std::streamsize>(der->size()));
      std::string out;
      // openssl exits with 0 either way and says which.
      krynt::test::Run("openssl req -verify -noout -inform DER -in " + path + " 2>&1", &out);
      // Any other output, an error message included, counts as a refusal by openssl.
      const bool theirs = out.find("self-signature verify OK") != std::string::npos;
      const int32_t ours = KRYNT_RequestVerifySignature(h_);
      EXPECT_EQ(ours == 0, theirs) << ours << " " << out;
      if (der == &changed) {
        // Agreement on failure is not enough for the changed form: the call has to name the
        // signature as the reason, not a decoding or algorithm error.
        EXPECT_EQ(ours, VXSX_E_SIGNATURE_INVALID);
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, 20);
}

// Covers the verdicts that are not about the signature's value: no request, no context, and a
// signature whose encoding cannot be used.
TEST_F(RequestApi, SignatureCheckRefusals) {
  // Nothing decoded yet, and a handle of nothing.
  EXPECT_EQ(KRYNT_RequestVerifySignature(h_), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(KRYNT_RequestVerifySignature(0), KRYN_E_BAD_HANDLE);
  // A signature BIT STRING that claims unused bits: its unused-bits octet
  // is the one after the signature's length octets, 257 octets from the end.
  Bytes der = ReadFile(DataPath("requests/rsa2048_sha256.der"));
  // Counted from the end, an RSA-2048 signature takes 256 octets, with the unused-bits octet
  // before them at 257. The length 257 is written in three octets, 82 01 01, at 260 to 258, which
  // puts the BIT STRING tag 03 at 261. Both asserts make sure the right octet is about to be
  // changed.
  ASSERT_EQ(der[der.size() - 261], 0x03);
  ASSERT_EQ(der[der.size() - 257], 0x00);
  der[der.size() - 257] = 0x01;
  KRYN_RequestInfo info{};
  info.size = sizeof info;
  // Decoding accepts the odd bit count and merely reports it; it is the signature check that
  // refuses, with a decode error and not an invalid signature.
  ASSERT_EQ(KRYNT_RequestDecode(h_, der.data(), static_cast<uint32_t>(der.size()), &info), 0);
  ASSERT_EQ(info.signatureUnusedBits, 1u);
  EXPECT_EQ(KRYNT_RequestVerifySignature(h_), KRYN_E_DECODE);
  // A failed decode leaves nothing to check.
  EXPECT_NE(KRYNT_RequestDecode(h_, der.data(), 20, &info), 0);
  EXPECT_EQ(KRYNT_RequestVerifySignature(h_), KRYN_E_NOT_PRESENT);
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

// What the certificate queries report for one decoded extension.
std::string Results(uint32_t x, uint32_t type) {
  std::ostringstream s;
  s << "type " << type;
  if (type == KRYN_EXT_BASIC_CONSTRAINTS) {
    const unsigned char *ca = nullptr;
    const uint32_t *path = nullptr;
    KRYNT_x509BasicConstraintsInfo(x, &ca, &path);
    // Null pointers are printed as -1. Widening the path length to int64_t keeps that -1 apart
    // from every possible uint32_t value.
    s << " ca " << (ca != nullptr ? int{*ca} : -1) << " path " << (path != nullptr ? int64_t{*path} : -1);
  } else if (type == KRYN_EXT_KEY_USAGE) {
    uint16_t bits = 0;
    KRYNT_x509KeyUsageInfo(x, &bits);
    s << " bits " << bits;
  } else if (type == KRYN_EXT_SUBJECT_ALT_NAME) {
    uint32_t n = 0;
    KRYNT_x509SubjectAltNamesInfo(x, &n);
    for (uint32_t i = 0; i < n; ++i) {
      unsigned char t = 0;
      const unsigned char *raw = nullptr;
      uint32_t len = 0;
      const unicode *text = nullptr;
      // The call's result is streamed first and t and len after it. This relies on the
      // left-to-right order that C++17 guarantees for <<, since the call fills both. The text is
      // read in the next statement, and a null text prints as nothing.
      s << " [" << KRYNT_x509SubjectAltName(x, i, &t, &raw, &len, &text) << " " << int{t} << " " << len << " ";
      for (const unicode *u = text; u != nullptr && *u != 0; ++u) s << static_cast<char>(*u);
      s << "]";
    }
  } else if (type == KRYN_EXT_EXTENDED_KEY_USAGE) {
    uint32_t n = 0;
    KRYNT_x509ExtendedKeyUsageInfo(x, &n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t bit = 0;
      const unicode *oid = nullptr;
      KRYNT_x509ExtendedKeyUsage(x, i, &bit, &oid);
      s << " " << bit;
    }
  }
  return s.str();
}

// A request's extensions read through the certificate decoders: each
// reports what the same extension reports in a certificate openssl issues
// from the request with its extensions copied; a value the decoders refuse
// is a decode error there too.
TEST_F(RequestApi, RequestedExtensionsDecodeAsInACertificate) {
  TempDir dir;
  // The order of the extensions matters below: index 0 is the only critical one and index 2 holds
  // the alternative names. The key usage sets the first, fifth and ninth bits, so its BIT STRING
  // needs a second octet. Backslashes are doubled so that Python, not C++, reads the escapes.
  const std::string py =
      "from cryptography import x509\n"
      "from cryptography.x509.oid import NameOID, ObjectIdentifier, ExtendedKeyUsageOID as E\n"
      "from cryptography.hazmat.primitives import hashes, serialization\n"
      "from cryptography.hazmat.primitives.asymmetric import rsa\n"
      "k = rsa.generate_private_key(public_exponent=65537, key_size=1024)\n"
      "open('" + dir.File("k.pem") + "', 'wb').write(k.private_bytes(serialization.Encoding.PEM, "
      "serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))\n"
      "b = x509.CertificateSigningRequestBuilder().subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, 'r')]))\n"
      "b = b.add_extension(x509.BasicConstraints(ca=True, path_length=3), critical=True)\n"
      "b = b.add_extension(x509.KeyUsage(True, False, False, False, True, False, False, False, True), critical=False)\n"
      "b = b.add_extension(x509.SubjectAlternativeName([x509.DNSName('a.example'), x509.IPAddress(__import__('ipaddress')"
      ".ip_address('2001:db8::1')), x509.UniformResourceIdentifier('http://a/\\x00b'), x509.DNSName('#x')]), critical=False)\n"
      "b = b.add_extension(x509.ExtendedKeyUsage([E.SERVER_AUTH, ObjectIdentifier('1.2.3.99')]), critical=False)\n"
      "open('" + dir.File("r.der") + "', 'wb').write(b.sign(k, hashes.SHA256()).public_bytes(serialization.Encoding.DER))\n"
      // The same request with a key usage that is not a BIT STRING.
      "b = x509.CertificateSigningRequestBuilder().subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, 'r')]))\n"
      "b = b.add_extension(x509.UnrecognizedExtension(ObjectIdentifier('2.5.29.15'), b'\\x04\\x00'), critical=False)\n"
      "open('" + dir.File("bad.der") + "', 'wb').write(b.sign(k, hashes.SHA256()).public_bytes(serialization.Encoding.DER))\n";
  std::ofstream(dir.File("make.py")) << py;
  std::string out;
  ASSERT_EQ(krynt::test::Run("python3 '" + dir.File("make.py") + "' 2>&1", &out), 0) << out;
  // Issues a certificate from the request under the request's own key, with the extensions copied,
  // to give the certificate decoders the same values to read.
  ASSERT_EQ(krynt::test::Run("openssl x509 -req -inform DER -in " + dir.File("r.der") + " -key " + dir.File("k.pem") +
                                 " -copy_extensions copy -days 2 -outform DER -out " + dir.File("c.der") + " 2>&1",
                             &out),
            0)
      << out;
  const Bytes request = ReadFile(dir.File("r.der")), cert = ReadFile(dir.File("c.der"));
  KRYN_RequestInfo info{};
  info.size = sizeof info;
  ASSERT_EQ(KRYNT_RequestDecode(h_, request.data(), static_cast<uint32_t>(request.size()), &info), 0);
  ASSERT_EQ(info.extensionCount, 4u);
  // x is a certificate context that receives one request extension at a time, c holds the decoded
  // certificate, and count receives its number of extensions.
  uint32_t x = 0, c = 0, count = 0;
  ASSERT_EQ(KRYNT_x509CreateContext(&x), 0);
  ASSERT_EQ(KRYNT_x509CreateContext(&c), 0);
  ASSERT_EQ(KRYNT_x509DecodeCertificate(c, cert.data(), static_cast<uint32_t>(cert.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr),
            0);
  for (uint32_t i = 0; i < info.extensionCount; ++i) {
    SCOPED_TRACE(i);
    KRYN_ExtensionInfo ours{};
    ours.size = sizeof ours;
    ASSERT_EQ(KRYNT_RequestDecodeExtension(h_, i, x, &ours), 0);
    // The same extension in the certificate, found by its identifier.
    KRYN_ExtensionInfo theirs{};
    theirs.size = sizeof theirs;
    bool found = false;
    // Matching on kind makes the position in the certificate irrelevant. The loop stops at the
    // match, so theirs still describes that extension when the results are compared.
    for (uint32_t k = 0; k < count && !found; ++k) {
      ASSERT_EQ(KRYNT_x509ExtensionAt(c, k, &theirs), 0);
      found = theirs.kind == ours.kind;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(Results(x, ours.type), Results(c, theirs.type));
    EXPECT_EQ(Bytes(ours.encoding, ours.encoding + ours.encodingLength),
              Bytes(theirs.encoding, theirs.encoding + theirs.encodingLength));
    EXPECT_EQ(ours.critical, i == 0 ? 1u : 0u);
  }
  // The name with a 0 octet reads as its element, not as a shorter name.
  KRYN_ExtensionInfo san{};
  san.size = sizeof san;
  ASSERT_EQ(KRYNT_RequestDecodeExtension(h_, 2, x, &san), 0);
  EXPECT_NE(Results(x, san.type).find("#860B687474703A2F2F612F0062"), std::string::npos) << Results(x, san.type);

  // A known identifier whose value is refused.
  const Bytes bad = ReadFile(dir.File("bad.der"));
  ASSERT_EQ(KRYNT_RequestDecode(h_, bad.data(), static_cast<uint32_t>(bad.size()), &info), 0);
  KRYN_ExtensionInfo refused{};
  refused.size = sizeof refused;
  // A refused value is no failure of the call: it returns 0, type carries the decode error, and
  // kind still says which extension it was.
  ASSERT_EQ(KRYNT_RequestDecodeExtension(h_, 0, x, &refused), 0);
  EXPECT_EQ(refused.type, static_cast<uint32_t>(KRYN_EXT_DECODE_ERROR));
  EXPECT_EQ(refused.kind, static_cast<uint32_t>(KRYN_EXT_KEY_USAGE));

  // Refusals.
  EXPECT_EQ(KRYNT_RequestDecodeExtension(h_, 1, x, &refused), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(KRYNT_RequestDecodeExtension(h_, 0, 0, &refused), KRYN_E_BAD_HANDLE);
  EXPECT_EQ(KRYNT_RequestDecodeExtension(h_, 0, h_, &refused), KRYN_E_BAD_HANDLE);  // a request handle
  EXPECT_EQ(KRYNT_RequestDecodeExtension(h_, 0, x, nullptr), KRYN_E_BAD_PARAMETER);
  refused.size = sizeof refused - 1;
  EXPECT_EQ(KRYNT_RequestDecodeExtension(h_, 0, x, &refused), KRYN_E_BAD_PARAMETER);
  KRYNT_x509FreeContext(c);
  KRYNT_x509FreeContext(x);
}

}  // namespace
}  // namespace krynt::test
