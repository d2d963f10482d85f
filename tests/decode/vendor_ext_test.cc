// The vendor security-attributes extension: decoding and the info call.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/decode/cx509.h"
#include "decode/cert_builder.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using namespace certs;

// Builds the DER of one private certificate extension from small specs, decodes it through CX509
// and compares the info call's results with the values put in. The specs default to a well-formed
// value and the builders nest, Pair inside Quality inside Glb inside Attributes, so a test edits
// one field and the enclosing lengths follow. The tests then either wrap the value in a
// certificate and decode that, or hand the bare value straight to the extension decoder. Results
// land in an Info whose fields start as markers, which tells an output that was not written from
// one that was.
constexpr const char *kOid = "2.16.840.1.246813.1.9.4.1";

// Both arguments are INTEGER contents octets, not numbers, so odd lengths can be expressed:
// Hex("01 2C") becomes 02 02 01 2C, which is 300, and empty Bytes becomes 02 00.
Bytes Pair(const Bytes &criteria, const Bytes &rating) { return Seq({Tlv(0x02, criteria), Tlv(0x02, rating)}); }

// The fields hold raw contents octets and the tags are added later by Quality. The defaults stand
// for flag FF, one compusec pair 3/300, one crypto pair 1/2 and key storage 4.
struct QualitySpec {
  Bytes flag = Hex("FF");
  std::vector<Bytes> compusec = {Pair(Hex("03"), Hex("01 2C"))};
  std::vector<Bytes> crypto = {Pair(Hex("01"), Hex("02"))};
  Bytes key_storage = Hex("04");
};

// Each pair list is flattened before it gets its own 0x30 header, so an empty vector still yields
// an empty SEQUENCE, 30 00. The tag argument replaces the outer SEQUENCE tag: 0xA0 for the key
// block and 0xA1 for the process block.
Bytes Quality(unsigned char tag, const QualitySpec &q) {
  Bytes compusec, crypto;
  for (const Bytes &p : q.compusec) compusec.insert(compusec.end(), p.begin(), p.end());
  for (const Bytes &p : q.crypto) crypto.insert(crypto.end(), p.begin(), p.end());
  return Tlv(tag, Cat({Tlv(0x01, q.flag), Tlv(0x30, compusec), Tlv(0x30, crypto), Tlv(0x02, q.key_storage)}));
}

struct VendorSpec {
  Bytes version = Hex("01 00");
  bool has_uri = true;
  Bytes uri = Str("http://www.example.org/security-attributes");
  QualitySpec key_quality;
  // Except for the crypto criteria, these values differ from those of key_quality, so a decoder
  // that mixed up the two blocks would fail the comparisons.
  QualitySpec process_quality = [] {
    QualitySpec q;
    q.flag = Hex("00");
    q.compusec = {Pair(Hex("02"), Hex("06"))};
    q.crypto = {Pair(Hex("01"), Hex("03"))};
    q.key_storage = Hex("01");
    return q;
  }();
  Bytes certificate_class = Hex("02");
  bool key_quality_present = true;
};

Bytes Glb(const VendorSpec &v) {
  Bytes glb;
  // When the block is left out, glb stays empty and adds nothing to the Cat below, so the sequence
  // starts directly with A1.
  if (v.key_quality_present) glb = Quality(0xA0, v.key_quality);
  // The class shares its A2 wrapper with a fixed BOOLEAN. The A3 block holds three empty elements,
  // A0, A1 and A2, which the info call hands back as raw encodings.
  return Tlv(0x30, Cat({glb, Quality(0xA1, v.process_quality), Tlv(0xA2, Cat({Tlv(0x02, v.certificate_class), Hex("01 01 FF")})),
                        Tlv(0xA3, Hex("A0 00 A1 00 A2 00"))}));
}

Bytes Attributes(const VendorSpec &v) {
  // The version is an OCTET STRING whose first two octets are the major and minor number, so 01 00
  // reads as "1.0".
  Bytes parts = Cat({Tlv(0x04, v.version), Hex("01 01 FF"), Tlv(0x13, Str("Drellin Security Attribute(tm)"))});
  // The URI is optional and sits between the PrintableString and the GLB sequence; without it the
  // two are adjacent.
  if (v.has_uri) parts = Cat({parts, Tlv(0x16, v.uri)});
  return Tlv(0x30, Cat({parts, Glb(v)}));
}

// The 21 outputs of the info call.
struct Info {
  const unicode *version = nullptr, *uri = nullptr;
  unsigned char kq_flag = 0xEE, cp_flag = 0xEE;
  // In order: compusec criteria, compusec rating, crypto criteria, crypto rating, key storage. The
  // array cp below uses the same order.
  uint16_t kq[5] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  uint16_t cp[5] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  uint16_t certificate_class = 0xEEEE;
  const unsigned char *root = nullptr, *enterprise = nullptr, *registry = nullptr;
  int32_t root_len = -7, enterprise_len = -7, registry_len = -7;

  // The argument order gives the outputs their numbers: version is 1, kq_flag 3, kq[0] to kq[4]
  // are 4 to 8, cp_flag 9, cp[0] to cp[4] are 10 to 14 and the class 15. The result is 1 for a
  // critical extension, 0 for one that is not critical, and -1 when the values cannot be given.
  int32_t Read(const CX509 &x) {
    return x.GetDrellinExtensionInfo(&version, &uri, &kq_flag, &kq[0], &kq[1], &kq[2], &kq[3], &kq[4], &cp_flag,
                                     &cp[0], &cp[1], &cp[2], &cp[3], &cp[4], &certificate_class, &root, &root_len,
                                     &enterprise, &enterprise_len, &registry, &registry_len);
  }
};

// The encoded certificate goes into the caller's buffer, so it can stay alive next to the returned
// object. A failed decode is recorded as a test failure, but the object is still returned.
std::unique_ptr<CX509> DecodeWith(const Bytes &value, bool critical, Bytes *keep) {
  *keep = WithExtension(kOid, value, critical);
  auto x = std::make_unique<CX509>();
  EXPECT_EQ(x->Decode(keep->data(), keep->size()), 0);
  return x;
}

// Pins the builders to bytes written out by hand, because the other tests rely on them. The outer
// length 0x49 is 73: 29 octets for A0, 28 for A1 and 8 each for A2 and A3.
TEST(CX509Vendor, BuilderMatchesTheFormatExample) {
  EXPECT_EQ(ToHex(Glb(VendorSpec{})),
            ToHex(Hex("30 49 A0 1B 01 01 FF 30 09 30 07 02 01 03 02 02 01 2C 30 08 30 06 02 01 01 02 01 02 02 01 04 "
                      "A1 1A 01 01 00 30 08 30 06 02 01 02 02 01 06 30 08 30 06 02 01 01 02 01 03 02 01 01 A2 06 02 "
                      "01 02 01 01 FF A3 06 A0 00 A1 00 A2 00")));
}

TEST(CX509Vendor, WellFormedExtensionReportsEveryOutput) {
  for (bool critical : {true, false}) {
    Bytes der;
    auto x = DecodeWith(Attributes(VendorSpec{}), critical, &der);
    // The null outputs are accepted, and the returned type shows that the OID was recognised.
    EXPECT_EQ(x->GetFirstExtension(nullptr, nullptr, nullptr, nullptr), KRYN_EXT_SECURITY_ATTRIBUTES);
    Info info;
    ASSERT_EQ(info.Read(*x), critical ? 1 : 0);
    EXPECT_EQ(Utf8(info.version), "1.0");
    EXPECT_EQ(Utf8(info.uri), "http://www.example.org/security-attributes");
    EXPECT_EQ(info.kq_flag, 0xFF);
    EXPECT_EQ(info.kq[0], 3);
    // The contents 01 2C are read big-endian: 1 * 256 + 44 = 300.
    EXPECT_EQ(info.kq[1], 300);
    EXPECT_EQ(info.kq[2], 1);
    EXPECT_EQ(info.kq[3], 2);
    EXPECT_EQ(info.kq[4], 4);
    EXPECT_EQ(info.cp_flag, 0x00);
    EXPECT_EQ(info.cp[0], 2);
    EXPECT_EQ(info.cp[1], 6);
    EXPECT_EQ(info.cp[2], 1);
    EXPECT_EQ(info.cp[3], 3);
    EXPECT_EQ(info.cp[4], 1);
    EXPECT_EQ(info.certificate_class, 2);
    EXPECT_EQ(ToHex(info.root, info.root_len), "A0 00");
    // The outputs come as root, enterprise, registry, while the encoding has them as A0, A2, A1,
    // so a reader that went by position would swap the last two.
    EXPECT_EQ(ToHex(info.enterprise, info.enterprise_len), "A2 00");
    EXPECT_EQ(ToHex(info.registry, info.registry_len), "A1 00");
    // Walking again decodes again, with the same results.
    x->GetFirstExtension(nullptr, nullptr, nullptr, nullptr);
    Info again;
    EXPECT_EQ(again.Read(*x), critical ? 1 : 0);
    EXPECT_EQ(again.kq[1], 300);
  }
}

TEST(CX509Vendor, NoExtensionWritesNothing) {
  const Bytes der = Build(CertSpec{});
  CX509 x;
  ASSERT_EQ(x.Decode(der.data(), der.size()), 0);
  Info info;
  EXPECT_EQ(info.Read(x), -1);
  EXPECT_EQ(info.version, nullptr);
  EXPECT_EQ(info.kq_flag, 0xEE);
  EXPECT_EQ(info.root_len, -7);
  // An object that never decoded anything gives the same -1 as a certificate without the
  // extension.
  CX509 empty;
  EXPECT_EQ(info.Read(empty), -1);
}

TEST(CX509Vendor, VersionAndURI) {
  // A row whose decode is not 0 also expects -1 from the info call; its version and uri_units are
  // then not looked at.
  struct Case {
    const char *name;
    VendorSpec spec;
    int32_t decode;
    const char *version;
    std::size_t uri_units;
  };
  std::vector<Case> cases;
  // Every row starts from a fresh default spec and applies its change to that, so no edit carries
  // over to the next row.
  auto add = [&](const char *name, int32_t decode, const char *version, std::size_t uri_units, auto change) {
    VendorSpec v;
    change(v);
    cases.push_back({name, v, decode, version, uri_units});
  };
  // The third octet, 05, has no effect on the text.
  add("version 10.2", 0, "10.2", 42, [](VendorSpec &v) { v.version = Hex("0A 02 05"); });
  add("version 255.255", 0, "255.255", 42, [](VendorSpec &v) { v.version = Hex("FF FF"); });
  add("one-octet version", KRYN_E_DECODE, nullptr, 0, [](VendorSpec &v) { v.version = Hex("01"); });
  add("no URI", 0, "1.0", 0, [](VendorSpec &v) { v.has_uri = false; });
  // 1027 octets is the longest URI accepted; the next row is one octet longer and fails.
  add("URI of 1027 octets", 0, "1.0", 1027, [](VendorSpec &v) { v.uri = Bytes(1027, 'u'); });
  add("URI of 1028 octets", KRYN_E_DECODE, nullptr, 0, [](VendorSpec &v) { v.uri = Bytes(1028, 'u'); });
  add("no key quality", KRYN_E_DECODE, nullptr, 0, [](VendorSpec &v) { v.key_quality_present = false; });
  // The class, rating and key storage outputs are 16 bits wide, and an INTEGER of three octets is
  // refused while decoding.
  add("class of three octets", -1, nullptr, 0, [](VendorSpec &v) { v.certificate_class = Hex("01 02 03"); });
  add("compusec rating of three octets", -1, nullptr, 0,
      [](VendorSpec &v) { v.key_quality.compusec = {Pair(Hex("01"), Hex("01 02 03"))}; });
  add("key storage of three octets", -1, nullptr, 0,
      [](VendorSpec &v) { v.process_quality.key_storage = Hex("01 02 03"); });
  add("empty compusec list", KRYN_E_DECODE, nullptr, 0, [](VendorSpec &v) { v.key_quality.compusec = {}; });
  for (const Case &c : cases) {
    const Bytes value = Attributes(c.spec);
    CX509 x;
    // Here the value is decoded without a certificate around it, so no critical flag is involved
    // and a good row reads back with 0.
    EXPECT_EQ(x.decode_DrellinExtension(value.data(), value.size()), c.decode) << c.name;
    Info info;
    const int32_t rc = info.Read(x);
    if (c.decode != 0) {
      EXPECT_EQ(rc, -1) << c.name;
      // Failing rows carry a null version, which must not reach the string comparison below.
      continue;
    }
    EXPECT_EQ(rc, 0) << c.name;
    EXPECT_EQ(Utf8(info.version), c.version) << c.name;
    EXPECT_EQ(Utf8(info.uri).size(), c.uri_units) << c.name;
  }
}

TEST(CX509Vendor, ValuesAreReadThroughTheirRealLength) {
  // A key storage without contents octets decodes, but the info call stops
  // with -1 after outputs 1 to 7.
  VendorSpec v;
  // This encodes as 02 00, an INTEGER with no octet to read.
  v.key_quality.key_storage = Bytes{};
  Bytes der;
  auto x = DecodeWith(Attributes(v), true, &der);
  Info info;
  EXPECT_EQ(info.Read(*x), -1);
  EXPECT_EQ(Utf8(info.version), "1.0");
  EXPECT_EQ(info.kq[3], 2);       // output 7 written
  EXPECT_EQ(info.kq[4], 0xEEEE);  // output 8 not
  EXPECT_EQ(info.cp_flag, 0xEE);

  // An empty criteria INTEGER is never read from the bytes after it.
  VendorSpec w;
  w.process_quality.crypto = {Pair(Bytes{}, Hex("03"))};
  // This overwrites the bytes that x was decoded from; x is not used after this point.
  auto y = DecodeWith(Attributes(w), false, &der);
  Info second;
  EXPECT_EQ(second.Read(*y), -1);
  EXPECT_EQ(second.cp[1], 6);       // output 11 written
  EXPECT_EQ(second.cp[2], 0xEEEE);  // output 12 not

  // One octet and two octets.
  VendorSpec z;
  z.certificate_class = Hex("01 00");
  // Read as a whole, the criteria 07 08 would be 1800, but the expected result is 7. Ratings and
  // the class do use both octets, as 300 and 256 show.
  z.key_quality.compusec = {Pair(Hex("07 08"), Hex("05")), Pair(Hex("09"), Hex("09"))};  // the first pair counts
  auto w2 = DecodeWith(Attributes(z), false, &der);
  Info third;
  EXPECT_EQ(third.Read(*w2), 0);
  EXPECT_EQ(third.certificate_class, 256);
  EXPECT_EQ(third.kq[0], 7);  // the first octet of a two-octet criteria
  EXPECT_EQ(third.kq[1], 5);
}

TEST(CX509Vendor, FailedDecodingEmptiesTheResults) {
  VendorSpec good;
  VendorSpec bad;
  bad.version = Hex("01");
  CertSpec s;
  // Walk order is last to first: the bad one is visited last.
  s.extensions = {Extension(kOid, false, Attributes(bad)), Extension(kOid, true, Attributes(good))};
  const Bytes der = Build(s);
  CX509 x;
  // The certificate itself still decodes with 0, although one of its extensions is malformed.
  ASSERT_EQ(x.Decode(der.data(), der.size()), 0);
  Info info;
  // The good extension was decoded first, so -1 here means that the later failure also cleared its
  // values.
  EXPECT_EQ(info.Read(x), -1);
}

}  // namespace
}  // namespace krynt::test
