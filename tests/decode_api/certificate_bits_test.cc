// KRYNT_x509GetCertificateBits against openssl's reading of the same
// certificates: the subjectPublicKey of every kind of key is the BIT STRING
// that ends the SubjectPublicKeyInfo `openssl x509 -pubkey` writes, and the
// unique identifiers are the [1] and [2] fields `openssl asn1parse` shows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Gives each test its own decode context, and reads the same fields a second way through openssl
// so that the two can be compared as hex text.
class CertificateBits : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use h_ without
  // checking it.
  void SetUp() override { ASSERT_EQ(KRYNT_x509CreateContext(&h_), 0); }
  void TearDown() override { KRYNT_x509FreeContext(h_); }

  // Decodes into the shared context, then fetches the bits from that context. The struct comes
  // back by value but its pointers are copied as they are, so callers read them before the next
  // Decode and before TearDown frees the context. The key test passes a temporary buffer and reads
  // the key after that buffer is gone, so the pointers must not depend on der.
  KRYN_CertificateBits Decode(const Bytes &der) {
    KRYN_CertificateBits bits{};
    // The caller states the record's size before the call; ChecksItsArguments shows that a size
    // one byte short is refused.
    bits.size = sizeof bits;
    // Each output is passed as null because the result wanted here is the state the decode leaves
    // in h_, which the next call reads.
    EXPECT_EQ(KRYNT_x509DecodeCertificate(h_, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(KRYNT_x509GetCertificateBits(h_, &bits), 0);
    return bits;
  }

  // The contents of the element at depth 2 that `openssl asn1parse` calls
  // `what` ("cont [ 2 ]"), or "absent".
  static std::string TbsField(const std::string &path, const Bytes &der, const std::string &what) {
    std::string out;
    // Run is qualified because ::testing::Test has a private member of that name, which
    // unqualified lookup would find first.
    EXPECT_EQ(krynt::test::Run("openssl asn1parse -inform DER -in " + path, &out), 0);
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      // Depth 0 is the certificate, depth 1 its TBSCertificate and depth 2 the fields of that, so
      // a [1] or [2] tag nested deeper in an extension is passed over.
      if (line.find("d=2") == std::string::npos || line.find(what) == std::string::npos) continue;
      // "  494:d=2  hl=2 l=   2 prim: cont [ 2 ]"
      const std::size_t offset = std::stoul(line);
      // The three characters skipped are "hl=". std::stoul then passes over padding and stops at
      // the first character that isn't a digit, as it does at the colon after the offset.
      const std::size_t hl = std::stoul(line.substr(line.find("hl=") + 3));
      // The leading blank matters: a search for "l=" alone would stop inside "hl=" and read the
      // header length again.
      const std::size_t l = std::stoul(line.substr(line.find(" l=") + 3));
      // For the sample line, offset 494 and header length 2 start the slice at 496, and length 2
      // ends it before 498. The slice is the whole contents, so for an implicitly tagged BIT
      // STRING it begins with the unused-bits octet.
      return Hex(Bytes(der.begin() + offset + hl, der.begin() + offset + hl + l));
    }
    // This word can't be mistaken for hex output, and a field that is present but empty gives an
    // empty string instead.
    return "absent";
  }

  static std::string Hex(const Bytes &b) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    // The inner += returns s, so the high digit goes in before the low one: 0x3f becomes "3f".
    for (unsigned char c : b) (s += kDigits[c >> 4]) += kDigits[c & 15];
    return s;
  }

  uint32_t h_ = 0;
};

// The four certificates go through one context in turn, so each decode must also replace the key
// bits of the one before.
TEST_F(CertificateBits, KeyOfEveryKindAsOpensslWritesIt) {
  TempDir dir;
  for (const char *file : {"rsa_1024.der", "ec_p256.der", "ed25519.der", "dsa.der"}) {
    SCOPED_TRACE(file);
    const std::string path = DataPath(std::string("certs/generated/") + file);
    const std::string spki = dir.File("spki.der");
    std::string log;
    // The first command writes the key as PEM and the second turns it into DER. The shell reports
    // the status of the second, which fails too if it receives no key.
    ASSERT_EQ(krynt::test::Run("openssl x509 -inform DER -in " + path + " -noout -pubkey | openssl pkey -pubin -outform DER -out " +
                      spki + " 2>&1",
                  &log),
              0)
        << log;
    const Bytes theirs = ReadFile(spki);
    const KRYN_CertificateBits bits = Decode(ReadFile(path));
    ASSERT_NE(bits.subjectPublicKey, nullptr);
    // Guards the iterator arithmetic below, which steps back by the key length plus one. An
    // Ed25519 key has 32 octets in a SubjectPublicKeyInfo of 44, so the tail is the last 33.
    ASSERT_GT(theirs.size(), bits.subjectPublicKeyLength + 1u);
    // The BIT STRING ends the SubjectPublicKeyInfo: its unused-bits octet, then the key.
    const Bytes tail(theirs.end() - bits.subjectPublicKeyLength - 1, theirs.end());
    // The library reports the unused-bit count apart from the key, so it is put back in front to
    // rebuild the BIT STRING contents. For a key of whole octets it is 00.
    Bytes ours{static_cast<unsigned char>(bits.subjectPublicKeyUnusedBits)};
    ours.insert(ours.end(), bits.subjectPublicKey, bits.subjectPublicKey + bits.subjectPublicKeyLength);
    EXPECT_EQ(Hex(ours), Hex(tail));
    EXPECT_EQ(bits.issuerUniqueIDPresent, 0u);
    EXPECT_EQ(bits.subjectUniqueIDPresent, 0u);
    EXPECT_EQ(bits.issuerUniqueID, nullptr);
  }
}

TEST_F(CertificateBits, UniqueIdentifiersAsTheCertificateHoldsThem) {
  for (const char *file : {"UIDCACert.crt", "ValidNameUIDsTest6EE.crt", "GoodCACert.crt"}) {
    SCOPED_TRACE(file);
    const std::string path = DataPath(std::string("certs/vectors/pkits/") + file);
    const Bytes der = ReadFile(path);
    const KRYN_CertificateBits bits = Decode(der);
    // The presence flag decides, not the pointer or the length, so an absent identifier compares
    // equal to TbsField's own "absent".
    const auto text = [](uint32_t present, const unsigned char *p, uint32_t n) {
      return present != 0 ? Hex(Bytes(p, p + n)) : std::string("absent");
    };
    EXPECT_EQ(text(bits.issuerUniqueIDPresent, bits.issuerUniqueID, bits.issuerUniqueIDLength),
              TbsField(path, der, "cont [ 1 ]"));
    EXPECT_EQ(text(bits.subjectUniqueIDPresent, bits.subjectUniqueID, bits.subjectUniqueIDLength),
              TbsField(path, der, "cont [ 2 ]"));
  }
}

TEST_F(CertificateBits, ChecksItsArguments) {
  KRYN_CertificateBits bits{};
  bits.size = sizeof bits;
  // Nothing decoded: zeros.
  ASSERT_EQ(KRYNT_x509GetCertificateBits(h_, &bits), 0);
  EXPECT_EQ(bits.subjectPublicKey, nullptr);
  EXPECT_EQ(bits.subjectUniqueIDPresent, 0u);
  EXPECT_EQ(KRYNT_x509GetCertificateBits(h_, nullptr), KRYN_E_BAD_PARAMETER);
  bits.size = sizeof bits - 1;
  EXPECT_EQ(KRYNT_x509GetCertificateBits(h_, &bits), KRYN_E_BAD_PARAMETER);
  bits.size = sizeof bits;
  // The size was put right first, so the zero handle is the one thing wrong with this call.
  EXPECT_EQ(KRYNT_x509GetCertificateBits(0, &bits), KRYN_E_BAD_HANDLE);
  // A live handle of another kind must be refused like the zero handle, so the check has to cover
  // what the handle refers to.
  uint32_t crl = 0;
  ASSERT_EQ(KRYNT_CRLCreateContext(&crl), 0);
  EXPECT_EQ(KRYNT_x509GetCertificateBits(crl, &bits), KRYN_E_BAD_HANDLE);
  KRYNT_CRLFreeContext(crl);
}

}  // namespace
}  // namespace krynt::test

namespace krynt::test {
namespace {

std::string Colons(const unsigned char *p, uint32_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  // The separator goes before each octet but the first: 12 34 gives "12:34", and a length of zero
  // gives an empty string.
  for (uint32_t i = 0; i < n; ++i) ((s += i == 0 ? "" : ":") += kDigits[p[i] >> 4]) += kDigits[p[i] & 15];
  return s;
}

// KRYNT_x509KeyIdentifiers after the walk reaches each key identifier
// extension: the octets `openssl x509 -text` shows as keyid, serial and the
// subject key identifier.
TEST(KeyIdentifiers, AsOpensslShowsThem) {
  TempDir dir;
  std::string out;
  // Asking for both keyid and issuer puts the key identifier and the issuer's serial into the
  // authority extension. The certificate is self-signed, so that serial is its own 0x1234, shown
  // as 12:34.
  ASSERT_EQ(krynt::test::Run("openssl req -x509 -newkey rsa:1024 -nodes -keyout " + dir.File("k.pem") +
                                 " -subj /CN=aki -addext authorityKeyIdentifier=keyid:always,issuer:always"
                                 " -addext subjectKeyIdentifier=hash -set_serial 0x1234 -outform DER -out " +
                                 dir.File("c.der") + " 2>&1",
                             &out),
            0)
      << out;
  ASSERT_EQ(krynt::test::Run("openssl x509 -inform DER -in " + dir.File("c.der") + " -noout -text", &out), 0);
  // Takes the rest of the line after the first match, or an empty string if there is none. The
  // search is case-sensitive, so "serial:" passes over the certificate's "Serial Number:" heading.
  const auto after = [&out](const std::string &what) {
    const std::size_t at = out.find(what);
    if (at == std::string::npos) return std::string();
    const std::size_t end = out.find('\n', at);
    return out.substr(at + what.size(), end - at - what.size());
  };
  const std::string keyid = after("keyid:"), serial = after("serial:");
  const std::size_t ski_at = out.find("Subject Key Identifier:");
  ASSERT_NE(ski_at, std::string::npos);
  std::istringstream rest(out.substr(ski_at));
  std::string heading, ski;
  // The value stands on the line below its heading: getline drops the heading, then >> skips the
  // indentation and reads up to the next white space.
  std::getline(rest, heading);
  rest >> ski;

  const Bytes der = ReadFile(dir.File("c.der"));
  uint32_t h = 0, count = 0;
  ASSERT_EQ(KRYNT_x509CreateContext(&h), 0);
  ASSERT_EQ(KRYNT_x509DecodeCertificate(h, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr),
            0);
  int seen = 0;
  for (uint32_t i = 0; i < count; ++i) {
    KRYN_ExtensionInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(KRYNT_x509ExtensionAt(h, i, &info), 0);
    KRYN_KeyIdentifiers ids{};
    ids.size = sizeof ids;
    // Called after each visit, whatever the extension's type, and has to succeed each time; the
    // values are compared just after the visit to the extension that holds them.
    ASSERT_EQ(KRYNT_x509KeyIdentifiers(h, &ids), 0);
    if (info.type == KRYN_EXT_AUTHORITY_KEY_ID) {
      EXPECT_EQ(Colons(ids.authorityKeyId, ids.authorityKeyIdLength), keyid);
      EXPECT_EQ(Colons(ids.authorityCertSerial, ids.authorityCertSerialLength), serial);
      ++seen;
    } else if (info.type == KRYN_EXT_SUBJECT_KEY_ID) {
      EXPECT_EQ(Colons(ids.subjectKeyId, ids.subjectKeyIdLength), ski);
      ++seen;
    }
  }
  // Without this count the test would pass if the loop met neither extension.
  EXPECT_EQ(seen, 2);
  KRYN_KeyIdentifiers ids{};
  EXPECT_EQ(KRYNT_x509KeyIdentifiers(h, nullptr), KRYN_E_BAD_PARAMETER);
  ids.size = sizeof ids - 1;
  EXPECT_EQ(KRYNT_x509KeyIdentifiers(h, &ids), KRYN_E_BAD_PARAMETER);
  KRYNT_x509FreeContext(h);
  // A certificate without them.
  const Bytes plain = ReadFile(DataPath("certs/generated/version1.der"));
  ASSERT_EQ(KRYNT_x509CreateContext(&h), 0);
  ASSERT_EQ(KRYNT_x509DecodeCertificate(h, plain.data(), static_cast<uint32_t>(plain.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr),
            0);
  // The check above left the size one short, so it is restored before the record is used again.
  ids.size = sizeof ids;
  // Missing identifiers are not an error here: the call returns 0 and the pointers are null.
  ASSERT_EQ(KRYNT_x509KeyIdentifiers(h, &ids), 0);
  EXPECT_EQ(ids.subjectKeyId, nullptr);
  EXPECT_EQ(ids.authorityKeyId, nullptr);
  EXPECT_EQ(ids.authorityCertSerial, nullptr);
  KRYNT_x509FreeContext(h);
}

}  // namespace
}  // namespace krynt::test
