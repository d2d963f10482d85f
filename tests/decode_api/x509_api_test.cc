// The exported certificate calls, through their handles, on certificates
// written by the openssl CLI (tests/data/certlist); every field is compared
// with libcrypto's reading of the same file.
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "certlist/certlist_data.h"
#include "core/decode/cx509.h"
#include "core/handles/handle_table.h"
#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test::certlist {
namespace {

// Calls the exported certificate functions through handles and compares what they return with
// libcrypto's parse of the same file, or with values known from the test certificates. Context
// owns one handle for the length of a scope, while Drellin and PointOut bundle the many outputs of
// two calls and preset them with markers. Much of the behaviour depends on call order: a decode
// fills the context, choosing a policy comes before reading its qualifiers, and choosing a
// qualifier comes before reading its notice numbers. The last tests deal with the handles
// themselves, covering stale values, handles of another kind and the count of live entries.
constexpr uint32_t kUntouched = 0xA5A5A5A5u;
// A pointer value no call hands out, to see which outputs were written.
const unsigned char *const kMark = reinterpret_cast<const unsigned char *>(&kUntouched);
// The same address as kMark with the type of a text output; tests compare the pointer with it to
// see whether an output was written.
const unicode *const kMarkText = reinterpret_cast<const unicode *>(&kUntouched);

// A null text becomes a visible "(null)", so a missing output shows up as a readable mismatch
// instead of a crash.
std::string Text(const unicode *s) { return s == nullptr ? "(null)" : Utf8(s); }
// Copies the range so that it can be compared by value. A null pointer gives an empty result
// whatever the length says.
Bytes Span(const unsigned char *p, uint32_t n) { return p == nullptr ? Bytes() : Bytes(p, p + n); }

// A certificate context holding one decoded file; freed with the object.
class Context {
 public:
  // If creation fails, the failure is recorded and handle_ stays 0, a value the API refuses.
  Context() { EXPECT_EQ(KRYNT_x509CreateContext(&handle_), 0); }
  // Delegates to the constructor above, so the handle exists before the decode starts and a failed
  // decode still leaves an object that frees it.
  explicit Context(const Bytes &der) : Context() { EXPECT_EQ(Decode(der), 0); }
  ~Context() { KRYNT_x509FreeContext(handle_); }
  // Copying is disabled because two objects would otherwise free the same handle.
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;

  // All 21 outputs are null, which the call accepts. It may be called again on the same object,
  // and the new certificate then replaces the old one.
  int32_t Decode(const Bytes &der) {
    return KRYNT_x509DecodeCertificate(handle_, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
  }
  uint32_t handle() const { return handle_; }

 private:
  uint32_t handle_ = 0;
};

// "1.2.840.113549.1.1.1" as "{1 2 840 113549 1 1 1}".
std::string Braced(const ASN1_OBJECT *obj) {
  char dotted[128] = {};
  // The final 1 asks for the numeric form; without it libcrypto would give a name for the OIDs it
  // knows.
  OBJ_obj2txt(dotted, sizeof dotted, obj, 1);
  std::string s = std::string("{") + dotted + "}";
  for (char &c : s)
    if (c == '.') c = ' ';
  return s;
}

// Gives the contents octets without tag and length. For a BIT STRING the count of unused bits is
// not included either.
Bytes AsnBytes(const ASN1_STRING *s) { return Bytes(ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + ASN1_STRING_length(s)); }

TEST(X509Api, DecodeCertificateAgreesWithOpenSSL) {
  for (const char *file : {"ee.der", "ca.der", "root.der", "plain.der", "other.der"}) {
    SCOPED_TRACE(file);
    const Bytes der = Load(file);
    X509Ptr ref = OpenSSLCert(der);
    ASSERT_NE(ref, nullptr);
    Context ctx;

    // These have no starting values: the ASSERT below leaves the test if the call fails, so they
    // are read after a successful decode.
    const unsigned char *tbs, *sig, *serial, *modulus, *exponent;
    uint32_t tbs_len, sig_len, serial_len, modulus_len, exponent_len, extensions, version, key_size;
    const unicode *key_oid, *sig_oid, *subject, *issuer;
    const struct tm *start_date, *end_date;
    const int32_t *start_time, *end_time;
    ASSERT_EQ(KRYNT_x509DecodeCertificate(ctx.handle(), der.data(), static_cast<uint32_t>(der.size()), &tbs,
                                          &tbs_len, &sig, &sig_len, &serial, &serial_len, &modulus, &modulus_len,
                                          &exponent, &exponent_len, &key_oid, &sig_oid, &subject, &issuer,
                                          &start_date, &end_date, &start_time, &end_time, &extensions, &version,
                                          &key_size),
              0);

    unsigned char *ref_tbs = nullptr;
    // With a null target pointer, libcrypto allocates the buffer itself, which is why it is
    // released with OPENSSL_free below.
    const int ref_tbs_len = i2d_re_X509_tbs(ref.get(), &ref_tbs);
    EXPECT_EQ(Span(tbs, tbs_len), Bytes(ref_tbs, ref_tbs + ref_tbs_len));
    OPENSSL_free(ref_tbs);
    const ASN1_BIT_STRING *ref_sig = nullptr;
    const X509_ALGOR *ref_alg = nullptr;
    // A get0 call lends pointers into ref, so neither of them is freed here.
    X509_get0_signature(&ref_sig, &ref_alg, ref.get());
    EXPECT_EQ(Span(sig, sig_len), AsnBytes(ref_sig));
    EXPECT_EQ(Text(sig_oid), Braced(ref_alg->algorithm));

    // Serial number contents as encoded: libcrypto's value with DER's sign octet.
    const ASN1_INTEGER *ref_serial = X509_get0_serialNumber(ref.get());
    unsigned char *serial_der = nullptr;
    const int serial_der_len = i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER *>(ref_serial), &serial_der);
    // Skips the tag and a one-octet length, which is enough for contents shorter than 128 octets.
    // An encoding 02 02 00 9A would leave 00 9A, with the sign octet still in place.
    EXPECT_EQ(Span(serial, serial_len), Bytes(serial_der + 2, serial_der + serial_der_len));
    OPENSSL_free(serial_der);

    EVP_PKEY *key = X509_get0_pubkey(ref.get());
    EXPECT_EQ(key_size, static_cast<uint32_t>(EVP_PKEY_get_bits(key)));
    BIGNUM *n = nullptr, *e = nullptr;
    // Each of these calls allocates a BIGNUM, and both are freed once their bytes have been copied
    // out.
    ASSERT_TRUE(EVP_PKEY_get_bn_param(key, "n", &n));
    ASSERT_TRUE(EVP_PKEY_get_bn_param(key, "e", &e));
    // BN_num_bytes counts the magnitude alone, without any leading zero.
    Bytes ref_n(BN_num_bytes(n)), ref_e(BN_num_bytes(e));
    BN_bn2bin(n, ref_n.data());
    BN_bn2bin(e, ref_e.data());
    BN_free(n);
    BN_free(e);
    // The modulus may come with a DER sign octet: 2048 bits with the top bit set take 257 octets,
    // against 256 from libcrypto. Leading zeros are removed before the comparison.
    Bytes our_n = Span(modulus, modulus_len);
    while (!our_n.empty() && our_n[0] == 0) our_n.erase(our_n.begin());
    EXPECT_EQ(our_n, ref_n);
    // Compared as it is, because a common exponent such as 65537, 01 00 01, needs no sign octet.
    EXPECT_EQ(Span(exponent, exponent_len), ref_e);
    EXPECT_EQ(Text(key_oid), "{1 2 840 113549 1 1 1}");

    // libcrypto returns the encoded version, which starts at 0, so a version 3 certificate gives 2
    // there and 3 here.
    EXPECT_EQ(version, static_cast<uint32_t>(X509_get_version(ref.get()) + 1));
    EXPECT_EQ(extensions, static_cast<uint32_t>(X509_get_ext_count(ref.get())));

    struct tm ref_start = {}, ref_end = {};
    ASSERT_TRUE(ASN1_TIME_to_tm(X509_get0_notBefore(ref.get()), &ref_start));
    ASSERT_TRUE(ASN1_TIME_to_tm(X509_get0_notAfter(ref.get()), &ref_end));
    // timegm reads the fields as UTC, so the time zone of the test machine does not matter. The
    // cast matches the 32-bit time output.
    EXPECT_EQ(*start_time, static_cast<int32_t>(timegm(&ref_start)));
    EXPECT_EQ(*end_time, static_cast<int32_t>(timegm(&ref_end)));
    EXPECT_EQ(start_date->tm_year, ref_start.tm_year);
    EXPECT_EQ(end_date->tm_mday, ref_end.tm_mday);
    EXPECT_EQ(end_date->tm_sec, ref_end.tm_sec);

    // Names are typed-name text; the common name appears last, as in the DER.
    const std::string cn = "CN=" + CommonName(der);
    const std::string s = Text(subject);
    // Without this check a subject shorter than cn would make the unsigned subtraction below wrap
    // around.
    ASSERT_GE(s.size(), cn.size());
    EXPECT_EQ(s.substr(s.size() - cn.size()), cn);
    EXPECT_FALSE(Text(issuer).empty());
  }
}

TEST(X509Api, NamesAsTypedText) {
  // The constructor already decodes the file once. The call below decodes it again on the same
  // handle, this time asking for the two names.
  Context ee(Load("ee.der"));
  const unicode *subject = nullptr, *issuer = nullptr;
  const Bytes der = Load("ee.der");
  ASSERT_EQ(KRYNT_x509DecodeCertificate(ee.handle(), der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, &subject, &issuer, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr),
            0);
  // The parts follow the order of the DER and are joined with dots.
  EXPECT_EQ(Text(subject), "C=US.O=Krynt Tests.CN=Test End Entity");
  EXPECT_EQ(Text(issuer), "C=US.O=Krynt Tests.CN=Test Intermediate CA");
}

TEST(X509Api, FailedDecodeWritesNoOutput) {
  const Bytes ee = Load("ee.der");
  const Bytes ca = Load("ca.der");
  // One octet is missing at the end, so the outer length promises more than the input holds.
  const Bytes short_ca(ca.begin(), ca.end() - 1);
  // The null entry stands for a call with a null data pointer and length 0. The cast gives both
  // list elements the same type.
  for (const Bytes *bad : {&short_ca, static_cast<const Bytes *>(nullptr)}) {
    // The context starts with a good certificate, so the test can also see what a failed decode
    // leaves behind.
    Context ctx(ee);
    const unsigned char *tbs = kMark;
    uint32_t tbs_len = kUntouched, extensions = kUntouched, version = kUntouched, key_size = kUntouched;
    const unicode *subject = kMarkText;
    const int32_t *start_time = reinterpret_cast<const int32_t *>(kMark);
    const int32_t rc = KRYNT_x509DecodeCertificate(
        ctx.handle(), bad != nullptr ? bad->data() : nullptr, bad != nullptr ? static_cast<uint32_t>(bad->size()) : 0,
        &tbs, &tbs_len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        &subject, nullptr, nullptr, nullptr, &start_time, nullptr, &extensions, &version, &key_size);
    EXPECT_EQ(rc, KRYN_E_DECODE);
    // Each output still holds its marker, so the call writes nothing before it is certain of
    // success.
    EXPECT_EQ(tbs, kMark);
    EXPECT_EQ(tbs_len, kUntouched);
    EXPECT_EQ(subject, kMarkText);
    EXPECT_EQ(start_time, reinterpret_cast<const int32_t *>(kMark));
    EXPECT_EQ(extensions, kUntouched);
    EXPECT_EQ(version, kUntouched);
    EXPECT_EQ(key_size, kUntouched);
    // The two input checks leave the earlier certificate in place.
    uint32_t count = 0;
    EXPECT_EQ(KRYNT_x509SubjectAltNamesInfo(ctx.handle(), &count), 0);
    EXPECT_EQ(count, 6u);
  }
}

// Expected type of each extension OID of the test certificates.
uint32_t ExpectedType(const std::string &oid) {
  // The keys are in the braced form that the walk reports, so the text can be looked up directly.
  // An OID missing from this table is expected to come back as KRYN_EXT_UNKNOWN.
  static const std::pair<const char *, uint32_t> kTypes[] = {
      {"{2 5 29 14}", KRYN_EXT_SUBJECT_KEY_ID},         {"{2 5 29 35}", KRYN_EXT_AUTHORITY_KEY_ID},
      {"{2 5 29 15}", KRYN_EXT_KEY_USAGE},              {"{2 5 29 19}", KRYN_EXT_BASIC_CONSTRAINTS},
      {"{2 5 29 37}", KRYN_EXT_EXTENDED_KEY_USAGE},     {"{2 5 29 17}", KRYN_EXT_SUBJECT_ALT_NAME},
      {"{2 5 29 18}", KRYN_EXT_ISSUER_ALT_NAME},        {"{2 5 29 31}", KRYN_EXT_CRL_DISTRIBUTION_POINTS},
      {"{1 3 6 1 5 5 7 1 1}", KRYN_EXT_AUTHORITY_INFO_ACCESS}, {"{2 5 29 32}", KRYN_EXT_CERTIFICATE_POLICIES},
      {"{2 16 840 1 246813 1 9 4 1}", KRYN_EXT_SECURITY_ATTRIBUTES},
  };
  for (const auto &t : kTypes)
    if (oid == t.first) return t.second;
  return KRYN_EXT_UNKNOWN;
}

TEST(X509Api, ExtensionWalkAgreesWithOpenSSL) {
  for (const char *file : {"ee.der", "ee2.der", "ca.der", "root.der", "plain.der"}) {
    SCOPED_TRACE(file);
    const Bytes der = Load(file);
    X509Ptr ref = OpenSSLCert(der);
    Context ctx(der);
    const int n = X509_get_ext_count(ref.get());
    // Goes two positions past the last extension; for a certificate without any, both rounds are
    // past the end.
    for (int i = 0; i <= n + 1; ++i) {
      SCOPED_TRACE(i);
      uint32_t type = kUntouched, length = kUntouched;
      const unicode *oid = kMarkText;
      unsigned char critical = 0x5A;
      const unsigned char *encoding = kMark;
      // The result is 0 even past the end, so a caller has to recognise the end by the type.
      ASSERT_EQ(KRYNT_x509GetExtensionData(ctx.handle(), static_cast<uint32_t>(i), &type, &oid, &critical, &length,
                                           &encoding),
                0);
      if (i >= n) {
        // Past the end, even on a certificate without extensions.
        EXPECT_EQ(type, static_cast<uint32_t>(KRYN_EXT_NONE));
        // Past the end the outputs are overwritten with null and zero; they do not keep their
        // markers as they do after a failed decode.
        EXPECT_EQ(oid, nullptr);
        EXPECT_EQ(critical, 0);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(encoding, nullptr);
        continue;
      }
      // The walk runs from the last extension to the first.
      X509_EXTENSION *ext = X509_get_ext(ref.get(), n - 1 - i);
      EXPECT_EQ(Text(oid), Braced(X509_EXTENSION_get_object(ext)));
      EXPECT_EQ(type, ExpectedType(Text(oid)));
      EXPECT_EQ(critical, X509_EXTENSION_get_critical(ext) ? 1 : 0);
      unsigned char *ext_der = nullptr;
      // Encodes the whole extension, with OID, critical flag and value, since that is what the
      // walk hands out and not the inner value alone.
      const int ext_len = i2d_X509_EXTENSION(ext, &ext_der);
      EXPECT_EQ(Span(encoding, length), Bytes(ext_der, ext_der + ext_len));
      OPENSSL_free(ext_der);
    }
    // A null type output is skipped.
    EXPECT_EQ(KRYNT_x509GetExtensionData(ctx.handle(), 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  }
}

TEST(X509Api, BasicConstraintsAndKeyUsage) {
  struct Case {
    const char *file;
    unsigned char ca;
    // 0xFFFFFFFF means that the extension is there but sets no path length, while 0 is either a
    // real pathlen:0 or a certificate without the extension. The CA flag tells those two apart.
    uint32_t path_length;
  } cases[] = {
      {"ee.der", 0x00, 0xFFFFFFFFu},   // CA:FALSE is not encoded: the BOOLEAN is absent
      {"ca.der", 0xFF, 0u},            // pathlen:0
      {"root.der", 0xFF, 0xFFFFFFFFu},
      {"plain.der", 0x00, 0u},         // no basic constraints decoded
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes der = Load(c.file);
    Context ctx(der);
    const unsigned char *ca = nullptr;
    const uint32_t *path_length = nullptr;
    EXPECT_EQ(KRYNT_x509BasicConstraintsInfo(ctx.handle(), &ca, &path_length), 0);
    // Both outputs are pointers to values, so they are checked for null before being read.
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(path_length, nullptr);
    EXPECT_EQ(*ca, c.ca);
    EXPECT_EQ(*path_length, c.path_length);
    EXPECT_EQ(KRYNT_x509BasicConstraintsInfo(ctx.handle(), nullptr, nullptr), 0);

    // Key usage: libcrypto's value keeps the first bit octet in its low byte.
    X509Ptr ref = OpenSSLCert(der);
    // libcrypto returns UINT32_MAX when there is no key usage extension, and the API under test
    // reports 0 for the same case.
    const uint32_t theirs = X509_get_key_usage(ref.get());
    uint16_t ours = 0x5A5A;
    EXPECT_EQ(KRYNT_x509KeyUsageInfo(ctx.handle(), &ours), 0);
    if (theirs == UINT32_MAX) {
      EXPECT_EQ(ours, 0);  // no key usage extension
    } else {
      // Swaps the two low bytes. Digital signature with key encipherment is 0x00A0 in libcrypto's
      // value and 0xA000 here, and decipher only moves from 0x8000 to 0x0080.
      EXPECT_EQ(ours, static_cast<uint16_t>(((theirs & 0xFF) << 8) | ((theirs >> 8) & 0xFF)));
    }
    EXPECT_EQ(KRYNT_x509KeyUsageInfo(ctx.handle(), nullptr), 0);
  }
  Context ee(Load("ee.der"));
  uint16_t usage = 0;
  ASSERT_EQ(KRYNT_x509KeyUsageInfo(ee.handle(), &usage), 0);
  // Checks the named constants as well, which the comparison with libcrypto above does not use.
  EXPECT_EQ(usage, KRYN_KU_DIGITAL_SIGNATURE | KRYN_KU_KEY_ENCIPHERMENT);
}

// Holds the 21 outputs of one call, each preset to a value that the certificates in these tests do
// not produce.
struct Drellin {
  const unicode *version = kMarkText, *uri = kMarkText;
  unsigned char kq_flag = 0x5A, cp_flag = 0x5A;
  uint16_t v[11];  // kq criteria, rating, crypto criteria, crypto rating, storage; cp the same; class
  const unsigned char *root = kMark, *enterprise = kMark, *registry = kMark;
  int32_t root_len = -7, enterprise_len = -7, registry_len = -7;
  Drellin() {
    for (uint16_t &x : v) x = 0x5A5A;
  }
  // Returns what the exported call returns: 1 for a critical extension, 0 for one that is not, -1
  // when there is none. The order of v follows the parameter list, with the second flag passed
  // between v[4] and v[5].
  int32_t Call(uint32_t handle) {
    return KRYNT_x509DrellinExtensionInfo(handle, &version, &uri, &kq_flag, &v[0], &v[1], &v[2], &v[3], &v[4], &cp_flag,
                                          &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &root, &root_len, &enterprise,
                                          &enterprise_len, &registry, &registry_len);
  }
};

TEST(X509Api, VendorSecurityAttributes) {
  for (const char *file : {"ee.der", "ee2.der"}) {
    SCOPED_TRACE(file);
    Context ctx(Load(file));
    Drellin d;
    // ee.der carries the extension as not critical, ee2.der as critical.
    EXPECT_EQ(d.Call(ctx.handle()), std::string(file) == "ee2.der" ? 1 : 0);
    EXPECT_EQ(Text(d.version), "1.0");
    EXPECT_EQ(Text(d.uri), "http://attributes.example.com/v1");
    EXPECT_EQ(d.kq_flag, 0xFF);
    EXPECT_EQ(d.cp_flag, 0x00);
    // The two groups of five come first and the class last. The 300 at index 1 is the one value
    // that does not fit in a single octet.
    const uint16_t expected[11] = {3, 300, 1, 2, 4, 2, 6, 1, 3, 1, 2};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(d.v[i], expected[i]) << i;
    // The three pieces are raw encodings that still have their tag and length. Their lengths are
    // signed, hence the casts.
    EXPECT_EQ(Span(d.root, static_cast<uint32_t>(d.root_len)), Hex("A0 00"));
    EXPECT_EQ(Span(d.enterprise, static_cast<uint32_t>(d.enterprise_len)), Hex("A2 00"));
    EXPECT_EQ(Span(d.registry, static_cast<uint32_t>(d.registry_len)), Hex("A1 00"));
  }
  // Without the extension: -1 and nothing written.
  Context plain(Load("plain.der"));
  Drellin d;
  EXPECT_EQ(d.Call(plain.handle()), -1);
  EXPECT_EQ(d.version, kMarkText);
  EXPECT_EQ(d.kq_flag, 0x5A);
  EXPECT_EQ(d.registry_len, -7);

  // Every output is required.
  Context ee(Load("ee.der"));
  for (int missing = 0; missing < 21; ++missing) {
    SCOPED_TRACE(missing);
    Drellin o;
    // Storing the addresses as void pointers lets one loop null any of them. The order has to
    // match the parameter list, because the casts below give each slot its type back by position.
    void *p[21] = {&o.version, &o.uri, &o.kq_flag, &o.v[0], &o.v[1], &o.v[2], &o.v[3], &o.v[4], &o.cp_flag, &o.v[5],
                   &o.v[6], &o.v[7], &o.v[8], &o.v[9], &o.v[10], &o.root, &o.root_len, &o.enterprise,
                   &o.enterprise_len, &o.registry, &o.registry_len};
    p[missing] = nullptr;
    EXPECT_EQ(KRYNT_x509DrellinExtensionInfo(
                  ee.handle(), static_cast<const unicode **>(p[0]), static_cast<const unicode **>(p[1]),
                  static_cast<unsigned char *>(p[2]), static_cast<uint16_t *>(p[3]), static_cast<uint16_t *>(p[4]),
                  static_cast<uint16_t *>(p[5]), static_cast<uint16_t *>(p[6]), static_cast<uint16_t *>(p[7]),
                  static_cast<unsigned char *>(p[8]), static_cast<uint16_t *>(p[9]), static_cast<uint16_t *>(p[10]),
                  static_cast<uint16_t *>(p[11]), static_cast<uint16_t *>(p[12]), static_cast<uint16_t *>(p[13]),
                  static_cast<uint16_t *>(p[14]), static_cast<const unsigned char **>(p[15]),
                  static_cast<int32_t *>(p[16]), static_cast<const unsigned char **>(p[17]),
                  static_cast<int32_t *>(p[18]), static_cast<const unsigned char **>(p[19]),
                  static_cast<int32_t *>(p[20])),
              KRYN_E_BAD_PARAMETER);
    // The version is the first output, so finding it unwritten shows that the pointers are checked
    // before anything is stored, even when the missing one is the last.
    EXPECT_EQ(o.version, kMarkText);
  }
}

// libcrypto's alternative names of one extension.
std::vector<std::pair<int, Bytes>> OpenSSLNames(X509 *x, int nid) {
  std::vector<std::pair<int, Bytes>> out;
  // Gives null when the extension is absent; the stack size of a null stack is -1, so the loop
  // does not run and the result is empty.
  GENERAL_NAMES *names = static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(x, nid, nullptr, nullptr));
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME *g = sk_GENERAL_NAME_value(names, i);
    Bytes raw;
    // A directory name is a structure, not a string, so it has to be encoded again to get the
    // bytes to compare.
    if (g->type == GEN_DIRNAME) {
      unsigned char *p = nullptr;
      const int n = i2d_X509_NAME(g->d.directoryName, &p);
      raw.assign(p, p + n);
      OPENSSL_free(p);
    } else {
      raw = AsnBytes(g->d.ia5);  // rfc822, DNS, URI and IP are all strings
    }
    out.emplace_back(g->type, raw);
  }
  GENERAL_NAMES_free(names);
  return out;
}

TEST(X509Api, AlternativeNamesAgreeWithOpenSSL) {
  const Bytes der = Load("ee.der");
  X509Ptr ref = OpenSSLCert(der);
  Context ctx(der);
  using Info = int32_t (*)(uint32_t, uint32_t *);
  using Name = int32_t (*)(uint32_t, uint32_t, unsigned char *, const unsigned char **, uint32_t *, const unicode **);
  // Subject and issuer names have separate calls with equal signatures; each row ties a pair of
  // them to its libcrypto NID and the expected texts.
  struct Case {
    const char *what;
    Info info;
    Name name;
    int nid;
    std::vector<std::string> texts;
  } cases[] = {
      {"subject", KRYNT_x509SubjectAltNamesInfo, KRYNT_x509SubjectAltName, NID_subject_alt_name,
       {"ee@example.com", "ee.example.com", "http://ee.example.com/", "192.168.1.2", "2001:db8:0:0:0:0:0:1",
        "O=Krynt Tests.CN=Directory Name"}},
      {"issuer", KRYNT_x509IssuerAltNamesInfo, KRYNT_x509IssuerAltName, NID_issuer_alt_name,
       {"http://ca.example.com/"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto theirs = OpenSSLNames(ref.get(), c.nid);
    uint32_t count = kUntouched;
    ASSERT_EQ(c.info(ctx.handle(), &count), 0);
    ASSERT_EQ(count, theirs.size());
    // Both counts are checked before the loop, which indexes theirs and c.texts with the same i.
    ASSERT_EQ(count, c.texts.size());
    EXPECT_EQ(c.info(ctx.handle(), nullptr), 0);
    for (uint32_t i = 0; i < count; ++i) {
      unsigned char type = 0xEE;
      const unsigned char *raw = nullptr;
      uint32_t len = 0;
      const unicode *text = nullptr;
      ASSERT_EQ(c.name(ctx.handle(), i, &type, &raw, &len, &text), 0);
      EXPECT_EQ(type, theirs[i].first);  // libcrypto's GEN_ numbers are the choice numbers
      // The raw value is the contents without the choice tag, but for a directory name it is the
      // complete encoded Name.
      EXPECT_EQ(Span(raw, len), theirs[i].second);
      // The texts come in certificate order, unlike the access descriptions and policy qualifiers.
      // The IPv6 address is printed with all eight groups and no "::".
      EXPECT_EQ(Text(text), c.texts[i]);
    }
    // An index equal to the count is a bad parameter, while a context without any names answers
    // "not present", as the calls below show.
    EXPECT_EQ(c.name(ctx.handle(), count, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  }
  // Before any decode, and on a certificate without names: nothing to read.
  Context empty;
  EXPECT_EQ(KRYNT_x509SubjectAltName(empty.handle(), 0, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  Context plain(Load("plain.der"));
  uint32_t count = kUntouched;
  // Asking for the count succeeds with 0 when the extension is missing; asking for an entry does
  // not.
  EXPECT_EQ(KRYNT_x509IssuerAltNamesInfo(plain.handle(), &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(KRYNT_x509IssuerAltName(plain.handle(), 0, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
}

// The outputs of one distribution point, all preset to markers, because a successful call leaves
// the parts that the point does not have unwritten.
struct PointOut {
  uint32_t flags = kUntouched, reasons = kUntouched;
  unsigned char fn_type = 0xEE, ci_type = 0xEE;
  const unsigned char *fn_raw = kMark, *ci_raw = kMark;
  uint32_t fn_len = kUntouched, ci_len = kUntouched;
  const unicode *fn_text = kMarkText, *relative = kMarkText, *ci_text = kMarkText;
  int32_t Call(uint32_t handle, uint32_t index) {
    return KRYNT_x509CRLDistributionPoint(handle, index, &flags, &fn_type, &fn_raw, &fn_len, &fn_text, &relative,
                                          &reasons, &ci_type, &ci_raw, &ci_len, &ci_text);
  }
  // Tests the four full-name outputs together: they belong to one name, so they are written as a
  // group or not at all. CRLIssuerUntouched does the same for the issuer.
  bool FullNameUntouched() const {
    return fn_type == 0xEE && fn_raw == kMark && fn_len == kUntouched && fn_text == kMarkText;
  }
  bool CRLIssuerUntouched() const {
    return ci_type == 0xEE && ci_raw == kMark && ci_len == kUntouched && ci_text == kMarkText;
  }
};

TEST(X509Api, DistributionPoints) {
  Context ee(Load("ee.der"));
  uint32_t count = kUntouched;
  ASSERT_EQ(KRYNT_x509CRLDistributionPointsInfo(ee.handle(), &count), 0);
  EXPECT_EQ(count, 2u);
  // This count output is required, unlike those of the alternative name and extended key usage
  // calls, which may be null.
  EXPECT_EQ(KRYNT_x509CRLDistributionPointsInfo(ee.handle(), nullptr), KRYN_E_BAD_PARAMETER);

  // Full name (first name only) and reasons.
  PointOut p0;
  ASSERT_EQ(p0.Call(ee.handle(), 0), 0);
  // The flags say which outputs hold data; a caller has to look at them before using any of the
  // others.
  EXPECT_EQ(p0.flags, KRYN_DP_FULL_NAME | KRYN_DP_REASONS);
  EXPECT_EQ(p0.fn_type, KRYN_ALTNAME_URI);
  EXPECT_EQ(Text(p0.fn_text), "http://crl.example.com/ca.crl");
  const std::string url = "http://crl.example.com/ca.crl";
  // The raw bytes of a URI are its characters, without tag, length or terminator.
  EXPECT_EQ(Span(p0.fn_raw, p0.fn_len), Bytes(url.begin(), url.end()));
  EXPECT_EQ(p0.reasons, KRYN_DP_REASON_KEY_COMPROMISE | KRYN_DP_REASON_CA_COMPROMISE);
  EXPECT_EQ(p0.relative, kMarkText);
  EXPECT_TRUE(p0.CRLIssuerUntouched());

  // Relative name and CRL issuer.
  PointOut p1;
  // A new PointOut is used, since values left from point 0 would hide that the full name was not
  // written.
  ASSERT_EQ(p1.Call(ee.handle(), 1), 0);
  EXPECT_EQ(p1.flags, KRYN_DP_RELATIVE_NAME | KRYN_DP_CRL_ISSUER);
  EXPECT_EQ(Text(p1.relative), "CN=Partition 1");
  EXPECT_EQ(p1.ci_type, KRYN_ALTNAME_DIRECTORY);
  EXPECT_EQ(Text(p1.ci_text), "C=US.O=Krynt Tests.CN=CRL Issuer");
  EXPECT_EQ(p1.reasons, kUntouched);
  EXPECT_TRUE(p1.FullNameUntouched());

  PointOut past;
  // Two points take indexes 0 and 1, so 2 is the first one refused, and the name outputs stay as
  // they were.
  EXPECT_EQ(past.Call(ee.handle(), 2), KRYN_E_BAD_PARAMETER);
  EXPECT_TRUE(past.FullNameUntouched());
  EXPECT_TRUE(past.CRLIssuerUntouched());
  // Index 0 is valid here, so the refusal comes from the null outputs.
  EXPECT_EQ(KRYNT_x509CRLDistributionPoint(ee.handle(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr),
            KRYN_E_BAD_PARAMETER);

  // A point holding only a CRL issuer: flags 8, full-name outputs untouched.
  Context ee2(Load("ee2.der"));
  PointOut only;
  ASSERT_EQ(only.Call(ee2.handle(), 0), 0);
  EXPECT_EQ(only.flags, KRYN_DP_CRL_ISSUER);
  EXPECT_EQ(Text(only.ci_text), "C=US.O=Krynt Tests.CN=CRL Issuer");
  EXPECT_TRUE(only.FullNameUntouched());
  EXPECT_EQ(only.relative, kMarkText);

  // No distribution points at all.
  Context plain(Load("plain.der"));
  PointOut none;
  // With no points at all even index 0 gives "not present", not a bad parameter, and the flags are
  // left alone.
  EXPECT_EQ(none.Call(plain.handle(), 0), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(none.flags, kUntouched);
  ASSERT_EQ(KRYNT_x509CRLDistributionPointsInfo(plain.handle(), &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST(X509Api, AuthorityInfoAccess) {
  Context ee(Load("ee.der"));
  uint32_t count = kUntouched;
  ASSERT_EQ(KRYNT_x509AIAInfo(ee.handle(), &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(KRYNT_x509AIAInfo(ee.handle(), nullptr), 0);
  // Opposite to the certificate's order: caIssuers first.
  const struct {
    uint32_t method;
    const char *text;
  } expected[] = {{KRYN_AIA_CA_ISSUERS, "http://ca.example.com/ca.der"}, {KRYN_AIA_OCSP, "http://ocsp.example.com/"}};
  for (uint32_t i = 0; i < 2; ++i) {
    uint32_t method = kUntouched, len = 0;
    unsigned char type = 0;
    const unsigned char *raw = nullptr;
    const unicode *text = nullptr;
    ASSERT_EQ(KRYNT_x509AIA(ee.handle(), i, &method, &type, &raw, &len, &text), 0);
    EXPECT_EQ(method, expected[i].method);
    EXPECT_EQ(type, KRYN_ALTNAME_URI);
    EXPECT_EQ(Text(text), expected[i].text);
    // The length counts the octets of the URI without a terminator.
    EXPECT_EQ(len, std::strlen(expected[i].text));
  }
  // An index past the end answers "not present" here, while the alternative name and extended key
  // usage calls report a bad parameter for the same mistake.
  EXPECT_EQ(KRYNT_x509AIA(ee.handle(), 2, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
}

TEST(X509Api, ExtendedKeyUsage) {
  Context ee(Load("ee.der"));
  uint32_t count = kUntouched;
  ASSERT_EQ(KRYNT_x509ExtendedKeyUsageInfo(ee.handle(), &count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(KRYNT_x509ExtendedKeyUsageInfo(ee.handle(), nullptr), 0);
  // A usage without a code of its own comes back as KRYN_EKU_OTHER, and its OID text is then the
  // way to tell what it is.
  const struct {
    uint32_t usage;
    const char *oid;
  } expected[] = {{KRYN_EKU_OTHER, "{1 2 3 4 5}"},
                  {KRYN_EKU_CLIENT_AUTH, "{1 3 6 1 5 5 7 3 2}"},
                  {KRYN_EKU_SERVER_AUTH, "{1 3 6 1 5 5 7 3 1}"}};
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t usage = kUntouched;
    const unicode *oid = nullptr;
    ASSERT_EQ(KRYNT_x509ExtendedKeyUsage(ee.handle(), i, &usage, &oid), 0);
    EXPECT_EQ(usage, expected[i].usage);
    EXPECT_EQ(Text(oid), expected[i].oid);
  }
  // Three usages are present, so index 3 is a bad parameter; on a certificate without the
  // extension even index 0 is "not present".
  EXPECT_EQ(KRYNT_x509ExtendedKeyUsage(ee.handle(), 3, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  Context plain(Load("plain.der"));
  EXPECT_EQ(KRYNT_x509ExtendedKeyUsage(plain.handle(), 0, nullptr, nullptr), KRYN_E_NOT_PRESENT);
}

// The string tag of an ASN1_STRING as its identifier octet.
uint32_t Tag(const ASN1_STRING *s) { return static_cast<uint32_t>(ASN1_STRING_type(s)); }

TEST(X509Api, PoliciesAgreeWithOpenSSL) {
  const Bytes der = Load("ee.der");
  X509Ptr ref = OpenSSLCert(der);
  CERTIFICATEPOLICIES *policies =
      static_cast<CERTIFICATEPOLICIES *>(X509_get_ext_d2i(ref.get(), NID_certificate_policies, nullptr, nullptr));
  ASSERT_EQ(sk_POLICYINFO_num(policies), 1);
  const POLICYINFO *policy = sk_POLICYINFO_value(policies, 0);
  // The test relies on this layout: the CPS qualifier is first and the user notice second, which
  // is what makes reading d.usernotice below valid.
  ASSERT_EQ(sk_POLICYQUALINFO_num(policy->qualifiers), 2);
  const POLICYQUALINFO *cps = sk_POLICYQUALINFO_value(policy->qualifiers, 0);
  const USERNOTICE *notice = sk_POLICYQUALINFO_value(policy->qualifiers, 1)->d.usernotice;

  Context ctx(der);
  uint32_t count = kUntouched;
  ASSERT_EQ(KRYNT_x509CertificatePoliciesInfo(ctx.handle(), &count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(KRYNT_x509CertificatePoliciesInfo(ctx.handle(), nullptr), 0);

  // Wrong order: a qualifier before any policy, a notice number before any qualifier.
  EXPECT_EQ(KRYNT_x509PolicyQualifier(ctx.handle(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            KRYN_E_NOT_PRESENT);
  EXPECT_EQ(KRYNT_x509NoticeNumber(ctx.handle(), 0, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);

  const unicode *oid = nullptr;
  uint32_t qualifiers = 0;
  // Besides filling the outputs, this makes policy 0 the current one in the context; the qualifier
  // call takes no policy index and works on that choice.
  ASSERT_EQ(KRYNT_x509CertificatePolicy(ctx.handle(), 0, &oid, &qualifiers), 0);
  EXPECT_EQ(Text(oid), Braced(policy->policyid));
  EXPECT_EQ(qualifiers, 2u);
  EXPECT_EQ(KRYNT_x509CertificatePolicy(ctx.handle(), 1, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  // Null outputs are accepted, and the policy is selected all the same.
  ASSERT_EQ(KRYNT_x509CertificatePolicy(ctx.handle(), 0, nullptr, nullptr), 0);
  // Choosing a policy clears the current qualifier.
  EXPECT_EQ(KRYNT_x509NoticeNumber(ctx.handle(), 0, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);

  // One call serves both kinds of qualifier, so the CPS outputs and the notice outputs sit side by
  // side and type tells which group to read.
  struct Qualifier {
    uint32_t type = kUntouched, cps_len = 0, org_tag = 0, org_len = 0, notices = 0, text_tag = 0, text_len = 0;
    const unsigned char *cps_raw = nullptr, *org_raw = nullptr, *text_raw = nullptr;
    const unicode *cps_text = nullptr, *org_text = nullptr, *text = nullptr;
    int32_t Call(uint32_t handle, uint32_t index) {
      return KRYNT_x509PolicyQualifier(handle, index, &type, &cps_len, &cps_raw, &cps_text, &org_tag, &org_len,
                                       &org_raw, &org_text, &notices, &text_tag, &text_len, &text_raw, &text);
    }
  };
  // Qualifiers run opposite to the certificate's order: the notice first.
  Qualifier q0;
  // Reading this qualifier also makes it the current one, which the notice number calls below
  // depend on.
  ASSERT_EQ(q0.Call(ctx.handle(), 0), 0);
  EXPECT_EQ(q0.type, KRYN_QUALIFIER_USER_NOTICE);
  // The tag is reported too, because the organization and the explicit text can each be one of
  // several string types.
  EXPECT_EQ(q0.org_tag, Tag(notice->noticeref->organization));
  EXPECT_EQ(Span(q0.org_raw, q0.org_len), AsnBytes(notice->noticeref->organization));
  EXPECT_EQ(Text(q0.org_text), "Krynt Tests");
  EXPECT_EQ(q0.text_tag, Tag(notice->exptext));
  EXPECT_EQ(Span(q0.text_raw, q0.text_len), AsnBytes(notice->exptext));
  EXPECT_EQ(Text(q0.text), "Explicit notice text");
  const int numbers = sk_ASN1_INTEGER_num(notice->noticeref->noticenos);
  ASSERT_EQ(q0.notices, static_cast<uint32_t>(numbers));
  for (int i = 0; i < numbers; ++i) {
    // Opposite order again: 300, 2, 1.
    const ASN1_INTEGER *n = sk_ASN1_INTEGER_value(notice->noticeref->noticenos, numbers - 1 - i);
    uint32_t len = 0;
    const unsigned char *raw = nullptr;
    ASSERT_EQ(KRYNT_x509NoticeNumber(ctx.handle(), static_cast<uint32_t>(i), &len, &raw, nullptr), 0);
    // libcrypto stores the magnitude without a sign octet. That equals the encoded contents for
    // these values, as 300 is 01 2C in both.
    EXPECT_EQ(Span(raw, len), AsnBytes(n));
  }
  EXPECT_EQ(KRYNT_x509NoticeNumber(ctx.handle(), static_cast<uint32_t>(numbers), nullptr, nullptr, nullptr),
            KRYN_E_BAD_PARAMETER);

  Qualifier q1;
  ASSERT_EQ(q1.Call(ctx.handle(), 1), 0);
  EXPECT_EQ(q1.type, KRYN_QUALIFIER_CPS);
  EXPECT_EQ(Span(q1.cps_raw, q1.cps_len), AsnBytes(cps->d.cpsuri));
  EXPECT_EQ(Text(q1.cps_text), "http://cps.example.com/cps.html");
  Qualifier q2;
  // The policy has two qualifiers, so index 2 is out of range.
  EXPECT_EQ(q2.Call(ctx.handle(), 2), KRYN_E_BAD_PARAMETER);
  // The pointers cps and notice point into this structure, so it is freed after the last
  // comparison that uses them.
  CERTIFICATEPOLICIES_free(policies);

  // A certificate without policies.
  Context plain(Load("plain.der"));
  EXPECT_EQ(KRYNT_x509CertificatePolicy(plain.handle(), 0, nullptr, nullptr), KRYN_E_NOT_PRESENT);
}

TEST(X509Api, DecodingAgainReplacesEverything) {
  Context ctx(Load("ee.der"));
  uint32_t count = kUntouched;
  ASSERT_EQ(KRYNT_x509SubjectAltNamesInfo(ctx.handle(), &count), 0);
  // Shows that there were names to lose; without it the zero count below would prove nothing.
  ASSERT_EQ(count, 6u);
  ASSERT_EQ(ctx.Decode(Load("plain.der")), 0);
  EXPECT_EQ(KRYNT_x509SubjectAltNamesInfo(ctx.handle(), &count), 0);
  EXPECT_EQ(count, 0u);
  // The shared count variable still holds 0 from the call before, so it is the return code that
  // carries this check.
  EXPECT_EQ(KRYNT_x509ExtendedKeyUsageInfo(ctx.handle(), &count), 0);
  EXPECT_EQ(count, 0u);
  Drellin d;
  // The vendor values have to go as well, although the new certificate has no such extension to
  // overwrite them.
  EXPECT_EQ(d.Call(ctx.handle()), -1);
  uint32_t type = kUntouched;
  EXPECT_EQ(KRYNT_x509GetExtensionData(ctx.handle(), 0, &type, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(type, 0u);
}

// ---- handles ---------------------------------------------------------------

// Every exported certificate call, with null outputs, on one handle.
const std::vector<std::pair<const char *, std::function<int32_t(uint32_t)>>> &X509Calls() {
  // Static, so the lambda for the decode call can use it without a capture and the bytes stay
  // valid for as long as the table.
  static const Bytes ee = Load("ee.der");
  // The decode comes first on purpose: the table is also run in order on a live handle, and that
  // entry fills it for the ones after.
  static const std::vector<std::pair<const char *, std::function<int32_t(uint32_t)>>> calls = {
      {"DecodeCertificate",
       [](uint32_t h) {
         return KRYNT_x509DecodeCertificate(h, ee.data(), static_cast<uint32_t>(ee.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
       }},
      {"GetExtensionData",
       [](uint32_t h) { return KRYNT_x509GetExtensionData(h, 0, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"BasicConstraintsInfo", [](uint32_t h) { return KRYNT_x509BasicConstraintsInfo(h, nullptr, nullptr); }},
      {"KeyUsageInfo", [](uint32_t h) { return KRYNT_x509KeyUsageInfo(h, nullptr); }},
      {"DrellinExtensionInfo",
       [](uint32_t h) {
         // This call requires every output, so it gets real ones; with nulls it could answer "bad
         // parameter" and say nothing about the handle.
         Drellin d;
         return d.Call(h);
       }},
      {"SubjectAltNamesInfo", [](uint32_t h) { return KRYNT_x509SubjectAltNamesInfo(h, nullptr); }},
      {"SubjectAltName", [](uint32_t h) { return KRYNT_x509SubjectAltName(h, 0, nullptr, nullptr, nullptr, nullptr); }},
      {"IssuerAltNamesInfo", [](uint32_t h) { return KRYNT_x509IssuerAltNamesInfo(h, nullptr); }},
      {"IssuerAltName", [](uint32_t h) { return KRYNT_x509IssuerAltName(h, 0, nullptr, nullptr, nullptr, nullptr); }},
      {"CRLDistributionPointsInfo",
       [](uint32_t h) {
         // A real count variable for the same reason: this call refuses a null one.
         uint32_t count = 0;
         return KRYNT_x509CRLDistributionPointsInfo(h, &count);
       }},
      {"CRLDistributionPoint",
       [](uint32_t h) {
         // The point outputs are required too, so a full PointOut is passed.
         PointOut p;
         return p.Call(h, 0);
       }},
      {"AIAInfo", [](uint32_t h) { return KRYNT_x509AIAInfo(h, nullptr); }},
      {"AIA", [](uint32_t h) { return KRYNT_x509AIA(h, 0, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"ExtendedKeyUsageInfo", [](uint32_t h) { return KRYNT_x509ExtendedKeyUsageInfo(h, nullptr); }},
      {"ExtendedKeyUsage", [](uint32_t h) { return KRYNT_x509ExtendedKeyUsage(h, 0, nullptr, nullptr); }},
      {"CertificatePoliciesInfo", [](uint32_t h) { return KRYNT_x509CertificatePoliciesInfo(h, nullptr); }},
      {"CertificatePolicy", [](uint32_t h) { return KRYNT_x509CertificatePolicy(h, 0, nullptr, nullptr); }},
      {"PolicyQualifier",
       [](uint32_t h) {
         return KRYNT_x509PolicyQualifier(h, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"NoticeNumber", [](uint32_t h) { return KRYNT_x509NoticeNumber(h, 0, nullptr, nullptr, nullptr); }},
  };
  return calls;
}

TEST(X509Api, EveryCallRefusesABadHandle) {
  uint32_t freed = 0;
  ASSERT_EQ(KRYNT_x509CreateContext(&freed), 0);
  KRYNT_x509FreeContext(freed);
  // Create until the freed slot is taken again, under a new generation: the
  // old value is then stale rather than merely freed.
  std::vector<uint32_t> others;
  uint32_t reused = 0;
  // Handles that land on another slot are kept alive in others, so their slots cannot be given out
  // again while the loop looks for the freed one. The upper bound stops the loop if that never
  // happens.
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(KRYNT_x509CreateContext(&reused), 0);
    if ((reused & krynt::handles::kIndexMask) == (freed & krynt::handles::kIndexMask)) break;
    others.push_back(reused);
  }
  // Confirms that the loop ended with a match and did not merely run out of rounds.
  ASSERT_EQ(reused & krynt::handles::kIndexMask, freed & krynt::handles::kIndexMask);
  // The index bits are equal, so the difference has to lie in the remaining bits, and it is what
  // marks the old value as stale.
  EXPECT_NE(reused, freed);
  for (uint32_t h : others) KRYNT_x509FreeContext(h);
  uint32_t list = 0;
  ASSERT_EQ(KRYNT_x509CertListCreateContext(&list), 0);
  // A CRL context holds the same kind of object, but is a handle of another kind.
  const uint32_t crl = krynt::handles::Register(krynt::handles::Kind::kCRL, new CX509,
                                                [](void *p) { delete static_cast<CX509 *>(p); });
  ASSERT_NE(crl, 0u);

  // "never issued" has a plausible shape but names no live entry, unlike zero and all ones, which
  // are special patterns.
  const std::pair<const char *, uint32_t> bad[] = {
      {"zero", 0u}, {"all ones", 0xFFFFFFFFu}, {"freed (stale)", freed},
      {"list handle", list}, {"CRL handle", crl}, {"never issued", 0x00FFFFF0u},
  };
  for (const auto &[call, fn] : X509Calls()) {
    for (const auto &[what, handle] : bad) {
      SCOPED_TRACE(std::string(call) + " on " + what);
      EXPECT_EQ(fn(handle), KRYN_E_BAD_HANDLE);
    }
    // The live handle answers (the decode call first fills it).
    SCOPED_TRACE(call);
    // Any other result will do here, since some calls still answer "not present" or "bad
    // parameter" on a live handle.
    EXPECT_NE(fn(reused), KRYN_E_BAD_HANDLE);
  }
  // Freeing bad values does nothing; the live handles keep working.
  for (const auto &[what, handle] : bad) KRYNT_x509FreeContext(handle);
  EXPECT_EQ(KRYNT_x509SubjectAltNamesInfo(reused, nullptr), 0);
  EXPECT_EQ(KRYNT_x509CertListGetListInfo(list, nullptr), 0);
  // Looks the CRL entry up in the table itself to show that it was not released by the loop above.
  EXPECT_NE(krynt::handles::Lookup(crl, krynt::handles::Kind::kCRL), nullptr);

  KRYNT_x509FreeContext(reused);
  KRYNT_x509FreeContext(reused);  // a second free is ignored
  KRYNT_x509CertListFreeContext(list);
  // The result is true because the entry was still there, and releasing it deletes the CX509.
  EXPECT_TRUE(krynt::handles::Release(crl, krynt::handles::Kind::kCRL));
}

TEST(X509Api, CreateAndFree) {
  EXPECT_EQ(KRYNT_x509CreateContext(nullptr), KRYN_E_BAD_PARAMETER);
  // Taken after the refused creation above; the later checks compare with this number, so handles
  // that other tests left open do not matter.
  const uint32_t live = krynt::handles::LiveCount();
  uint32_t a = 0, b = 0;
  ASSERT_EQ(KRYNT_x509CreateContext(&a), 0);
  ASSERT_EQ(KRYNT_x509CreateContext(&b), 0);
  EXPECT_NE(a, b);
  for (uint32_t h : {a, b}) {
    EXPECT_NE(h, 0u);
    EXPECT_NE(h, 0xFFFFFFFFu);
  }
  EXPECT_EQ(krynt::handles::LiveCount(), live + 2);
  // Two contexts are independent.
  Context check;
  const Bytes ee = Load("ee.der"), plain = Load("plain.der");
  ASSERT_EQ(KRYNT_x509DecodeCertificate(a, ee.data(), static_cast<uint32_t>(ee.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(KRYNT_x509DecodeCertificate(b, plain.data(), static_cast<uint32_t>(plain.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr),
            0);
  // The two start values differ from the expected 6 and 0, so each call has to write its output
  // for the test to pass.
  uint32_t count_a = 0, count_b = 9;
  EXPECT_EQ(KRYNT_x509SubjectAltNamesInfo(a, &count_a), 0);
  EXPECT_EQ(KRYNT_x509SubjectAltNamesInfo(b, &count_b), 0);
  EXPECT_EQ(count_a, 6u);
  EXPECT_EQ(count_b, 0u);
  KRYNT_x509FreeContext(a);
  KRYNT_x509FreeContext(b);
  EXPECT_EQ(krynt::handles::LiveCount(), live + 1);  // `check` is still alive
}

}  // namespace
}  // namespace krynt::test::certlist
