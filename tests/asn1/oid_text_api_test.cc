// The exported OID text (KRYNT_OidToText): identifiers of any length and arcs
// of any size, checked against OpenSSL's own numeric form of the same octets
// (OBJ_obj2txt, which computes large arcs with its big numbers), and the
// octets both refuse. The PKCS#12 structure reader and the tool's dump print
// through the same converter.
//
// One disagreement: OpenSSL prints no text for an identifier of more than
// kOpenSslMaxOctets contents octets (its bound on the cost of the
// conversion); the library prints any length and bounds each arc instead
// (maxArcOctets). Longer identifiers are checked arc by arc against
// OpenSSL's decimal text of the same number (BN_bn2dec).
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/objects.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "krynt_asn1.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

int32_t Text(const Bytes &contents, std::string *out, uint32_t flags = 0, uint32_t max_arc = 0) {
  KRYN_OidTextOptions options{};
  options.size = sizeof options;
  options.flags = flags;
  options.maxArcOctets = max_arc;
  uint32_t needed = 0;
  out->clear();
  int32_t rc = KRYNT_OidToText(contents.data(), static_cast<uint32_t>(contents.size()), &options, nullptr, 0, &needed);
  if (rc != KRYN_E_BUFFER_TOO_SMALL) return rc;
  std::string text(needed, 'x');
  uint32_t again = 0;
  rc = KRYNT_OidToText(contents.data(), static_cast<uint32_t>(contents.size()), &options, text.data(), needed, &again);
  EXPECT_EQ(again, needed);
  if (rc == 0) {
    EXPECT_EQ(text[needed - 1], '\0');
    out->assign(text.c_str());
  }
  return rc;
}

constexpr std::size_t kOpenSslMaxOctets = 586;

// OpenSSL's numeric text of the contents octets, or "" when it refuses them.
std::string OpenSslText(const Bytes &contents) {
  const Bytes element = Tlv(0x06, contents);
  const unsigned char *p = element.data();
  ASN1_OBJECT *obj = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(element.size()));
  if (obj == nullptr) return "";
  char probe[1];
  const int n = OBJ_obj2txt(probe, sizeof probe, obj, 1);  // the whole length, whatever the room
  std::string text(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
  OBJ_obj2txt(text.data(), static_cast<int>(text.size()), obj, 1);
  ASN1_OBJECT_free(obj);
  text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return text;
}

// OpenSSL's decimal text of one subidentifier's number, less `minus`.
std::string BnDecimal(const Bytes &arc, unsigned long minus = 0) {
  BIGNUM *bn = BN_new();
  for (unsigned char g : arc) {
    BN_lshift(bn, bn, 7);
    BN_add_word(bn, g & 0x7F);
  }
  BN_sub_word(bn, minus);
  char *dec = BN_bn2dec(bn);
  std::string text = dec;
  OPENSSL_free(dec);
  BN_free(bn);
  return text;
}

// The text of identifiers of any length, arc by arc through BnDecimal.
std::string BnText(const std::vector<Bytes> &arcs) {
  std::string text = "2." + BnDecimal(arcs[0], 80);  // a first subidentifier of two octets or more
  for (std::size_t i = 1; i < arcs.size(); ++i) text += "." + BnDecimal(arcs[i]);
  return text;
}

// A subidentifier of `groups` octets: the first not 0x80, the last ending it.
Bytes Arc(std::mt19937 &rng, std::size_t groups) {
  Bytes b(groups);
  for (std::size_t i = 0; i < groups; ++i) b[i] = static_cast<unsigned char>(rng() & 0x7F) | 0x80;
  if (b[0] == 0x80) b[0] = 0x81;
  b[groups - 1] &= 0x7F;
  return b;
}

TEST(OidTextApi, Table) {
  Bytes long_oid = Hex("2A 86 48");  // 1.2.840 and then 1,000 arcs of 1
  long_oid.resize(long_oid.size() + 1000, 0x01);
  std::string long_text = "1.2.840";
  for (int i = 0; i < 1000; ++i) long_text += ".1";
  struct Case {
    const char *name;
    Bytes contents;
    int32_t result;
    std::string dotted;
  } cases[] = {
      {"commonName", Hex("55 04 03"), 0, "2.5.4.3"},
      {"0.0", Hex("00"), 0, "0.0"},
      {"1.39", Hex("4F"), 0, "1.39"},
      {"2.40 in one octet", Hex("78"), 0, "2.40"},
      {"2.999 in two octets", Hex("88 37"), 0, "2.999"},
      {"an arc of 2^64", Hex("2A 82 80 80 80 80 80 80 80 80 00"), 0, "1.2.18446744073709551616"},
      {"a first subidentifier of 2^70 + 80", Hex("81 80 80 80 80 80 80 80 80 80 50"), 0,
       "2.1180591620717411303424"},
      {"1,000 arcs past the first", long_oid, 0, long_text},
      {"no octets", Bytes{}, KRYN_E_DECODE, ""},
      {"last subidentifier unfinished", Hex("55 04 83"), KRYN_E_DECODE, ""},
      {"leading 0x80 in the first", Hex("80 01"), KRYN_E_DECODE, ""},
      {"leading 0x80 in a later one", Hex("55 80 04"), KRYN_E_DECODE, ""},
  };
  for (const Case &c : cases) {
    std::string text;
    EXPECT_EQ(Text(c.contents, &text), c.result) << c.name;
    EXPECT_EQ(text, c.dotted) << c.name;
    if (c.contents.size() <= kOpenSslMaxOctets) EXPECT_EQ(OpenSslText(c.contents), c.dotted) << c.name;
    std::string braced;
    Text(c.contents, &braced, KRYN_OID_TEXT_BRACED);
    std::string want = c.dotted.empty() ? "" : "{" + c.dotted + "}";
    for (char &ch : want) ch = ch == '.' ? ' ' : ch;
    EXPECT_EQ(braced, want) << c.name;
  }
}

// Random identifiers with arcs from one octet up to 200 (1,400 bits), as
// OpenSSL prints them; longer ones (up to 64 arcs of 600 octets) as its big
// numbers print each arc.
TEST(OidTextApi, LongArcsAgreeWithOpenSsl) {
  std::mt19937 rng(25);
  const std::size_t sizes[] = {1, 2, 9, 10, 11, 19, 37, 64, 150, 200};
  for (int round = 0; round < 40; ++round) {
    Bytes contents;
    const int arcs = 1 + round % 3;
    for (int a = 0; a < arcs; ++a) {
      const Bytes arc = Arc(rng, sizes[(round + a * 3) % std::size(sizes)]);
      contents.insert(contents.end(), arc.begin(), arc.end());
    }
    ASSERT_LE(contents.size(), kOpenSslMaxOctets);
    std::string text;
    ASSERT_EQ(Text(contents, &text), 0) << ToHex(contents);
    EXPECT_EQ(text, OpenSslText(contents)) << ToHex(contents);
  }
  for (int round = 0; round < 8; ++round) {
    std::vector<Bytes> arcs;
    Bytes contents;
    for (int a = 0; a < 8 * (round + 1); ++a) {
      arcs.push_back(Arc(rng, a == 0 ? 2 + round : 1 + (rng() % 600)));
      contents.insert(contents.end(), arcs.back().begin(), arcs.back().end());
    }
    std::string text;
    ASSERT_EQ(Text(contents, &text), 0);
    EXPECT_EQ(text, BnText(arcs)) << "round " << round;
  }
}

TEST(OidTextApi, ArcBoundIsSettable) {
  std::mt19937 rng(7);
  const std::vector<Bytes> at_default = {Hex("81 00"), Arc(rng, KRYN_OID_TEXT_DEFAULT_MAX_ARC_OCTETS)};
  const std::vector<Bytes> past = {Hex("81 00"), Arc(rng, KRYN_OID_TEXT_DEFAULT_MAX_ARC_OCTETS + 1)};
  std::string text;
  EXPECT_EQ(Text(Cat({at_default[0], at_default[1]}), &text), 0);
  EXPECT_EQ(text, BnText(at_default));
  EXPECT_EQ(Text(Cat({past[0], past[1]}), &text), KRYN_E_OID_ARC_TOO_LONG);
  EXPECT_EQ(text, "");
  EXPECT_EQ(Text(Cat({past[0], past[1]}), &text, 0, KRYN_OID_TEXT_DEFAULT_MAX_ARC_OCTETS + 1), 0);
  EXPECT_EQ(text, BnText(past));
  EXPECT_EQ(Text(Hex("2A 81 81 01"), &text, 0, 2), KRYN_E_OID_ARC_TOO_LONG);  // a bound below the default
}

TEST(OidTextApi, Parameters) {
  const Bytes cn = Hex("55 04 03");
  char out[16];
  uint32_t needed = 0;
  // Without options: dotted; the room is exact with the terminator.
  EXPECT_EQ(KRYNT_OidToText(cn.data(), 3, nullptr, out, 8, &needed), 0);
  EXPECT_STREQ(out, "2.5.4.3");
  EXPECT_EQ(needed, 8u);
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(KRYNT_OidToText(cn.data(), 3, nullptr, out, 7, &needed), KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(needed, 8u);
  EXPECT_EQ(out[0], '\0');
  KRYN_OidTextOptions options{};
  options.size = sizeof options - 1;
  EXPECT_EQ(KRYNT_OidToText(cn.data(), 3, &options, out, sizeof out, nullptr), KRYN_E_BAD_PARAMETER);
  options.size = sizeof options;
  options.flags = 2;
  EXPECT_EQ(KRYNT_OidToText(cn.data(), 3, &options, out, sizeof out, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_OidToText(nullptr, 3, nullptr, out, sizeof out, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_OidToText(cn.data(), 3, nullptr, nullptr, 4, nullptr), KRYN_E_BAD_PARAMETER);
}

}  // namespace
}  // namespace krynt::test
