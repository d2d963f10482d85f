// The attribute table and the string-type choice of the encoders, checked
// against OpenSSL's own reading of identifiers and printable characters.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <set>
#include <string>
#include <vector>

#include "core/names/attribute_table.h"
#include "core/names/cencode_dn.h"
#include "core/names/string_types.h"
#include "names/openssl_names.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using krynt::names::AttributeType;
using krynt::names::AttributeTypes;

// Checks the attribute table against OpenSSL's reading of each identifier, then the choice of
// string type and the conversions between units and octets. Expected tokens come from
// ExpectedTokens, written out apart from the table, so a wrong row cannot confirm itself. The text
// tests build their input with Uni, whose result ends in a 0 unit that the lengths passed on leave
// out. Where CEncodeDN offers the same operation, its methods are held to the same answers.
TEST(NamesTable, FiftyOneTokensFortyNineTypes) {
  std::set<std::string> tokens, oids;
  for (const AttributeType &t : AttributeTypes()) {
    tokens.insert(t.token);
    oids.insert(ToHex(t.oid, t.oid_len));
  }
  EXPECT_EQ(AttributeTypes().size(), 51u);
  EXPECT_EQ(tokens.size(), 51u);
  // ST= and EM= are second tokens of identifiers that already have a row, so 51 tokens less these
  // 2 leave 49.
  EXPECT_EQ(oids.size(), 49u);
}

TEST(NamesTable, EveryIdentifierReadsAsOpenSSLSeesIt) {
  for (const AttributeType &t : AttributeTypes()) {
    SCOPED_TRACE(t.token);
    // d2i_ASN1_OBJECT moves the pointer it is given, so it gets a copy; how far the copy moved
    // shows that oid holds one whole element, tag and length included.
    const unsigned char *p = t.oid;
    ASN1_OBJECT *obj = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(t.oid_len));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(p, t.oid + t.oid_len) << "the element is complete";
    const std::string dotted = DottedOID(obj);
    ASN1_OBJECT_free(obj);
    // The decoder's token for this identifier is the first one of its type.
    const std::string token = ExpectedTokens().at(dotted);
    const std::string mine = t.token;
    // A second token differs from the first by design, but the lookup below must still lead from
    // its identifier to the first.
    if (mine != "ST=" && mine != "EM=") {
      EXPECT_EQ(mine, token);
    }
    const AttributeType *first = krynt::names::FindAttributeByOID(t.oid, t.oid_len);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->token), token);
  }
}

TEST(NamesTable, TokensMatchWithoutRegardToCase) {
  // Lengths count the '=' but not the terminator: SERIALNUMBER= is 12 letters and the '=', so 13.
  // Full-width letters must match their ASCII forms as well.
  const std::vector<unicode> upper = Uni("SERIALNUMBER="), mixed = Uni("sT="), full_width = Uni("ｄｃ=");
  ASSERT_NE(krynt::names::FindAttributeByToken(upper.data(), 13), nullptr);
  EXPECT_EQ(std::string(krynt::names::FindAttributeByToken(upper.data(), 13)->token), "serialNumber=");
  EXPECT_EQ(std::string(krynt::names::FindAttributeByToken(mixed.data(), 3)->token), "ST=");
  EXPECT_EQ(std::string(krynt::names::FindAttributeByToken(full_width.data(), 3)->token), "DC=");
  const std::vector<unicode> partial = Uni("serial=");
  EXPECT_EQ(krynt::names::FindAttributeByToken(partial.data(), 7), nullptr);
  EXPECT_EQ(krynt::names::FindAttributeByToken(upper.data(), 12), nullptr) << "the '=' is part of the token";
}

TEST(NamesStringTypes, PrintableCharactersAreOpenSSLs) {
  for (unsigned u = 0; u < 0x10000; ++u) {
    bool printable = false;
    // OpenSSL is asked only about single octets from 1 to 0x7F; 0 and everything from 0x80 up are
    // expected to be unprintable.
    if (u > 0 && u < 0x80) {
      const unsigned char c = static_cast<unsigned char>(u);
      printable = ASN1_PRINTABLE_type(&c, 1) == V_ASN1_PRINTABLESTRING;
    }
    ASSERT_EQ(krynt::names::isUnicodeASN1Printable(static_cast<unicode>(u)), printable) << std::hex << u;
  }
  // the ten punctuation characters
  for (char c : std::string(" '()+,-./:=?")) EXPECT_TRUE(krynt::names::isUnicodeASN1Printable(c)) << c;
  for (char c : std::string("_\"@&*;<>!#$%[]\\^`{|}~")) EXPECT_FALSE(krynt::names::isUnicodeASN1Printable(c)) << c;
}

TEST(NamesStringTypes, ChoiceOfType) {
  struct Row {
    const char *value;
    std::size_t len;  // SIZE_MAX: the whole value
    // In these rows 1 means all units are printable, 2 that an ASCII unit is not, and 3 that a
    // unit lies outside ASCII, wherever it stands.
    int32_t type;
  } rows[] = {
      {"", SIZE_MAX, 1},         {"Jane Doe (Sales)", SIZE_MAX, 1}, {"a_b", SIZE_MAX, 2},
      {"say \"hi\"", SIZE_MAX, 2}, {"café", SIZE_MAX, 3},         {"a_bé", SIZE_MAX, 3},
      {"é_", SIZE_MAX, 3},       {"ab_", 2, 1},                   {"abé", 2, 1},
  };
  CEncodeDN encoder;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.value);
    const std::vector<unicode> v = Uni(row.value);
    // For "a_b" the vector has 4 units and the length is 3. With length 2, "ab_" gives 1, as the
    // '_' is not reached.
    const std::size_t len = row.len == SIZE_MAX ? v.size() - 1 : row.len;
    EXPECT_EQ(krynt::names::isWhichASN1String(v.data(), len), row.type);
    EXPECT_EQ(encoder.IsWhichASN1String(v.data(), len), row.type);
  }
  // The scan stops at a 0 unit.
  const unicode stop[] = {'a', 0, 0xE9};
  EXPECT_EQ(krynt::names::isWhichASN1String(stop, 3), 1);
}

TEST(NamesStringTypes, ConversionsRoundTrip) {
  const std::vector<unicode> v = Uni("Aé中");
  auto low = krynt::names::stripTo8Bit(v.data(), 3);
  // Only the low octet of each unit is kept, so U+4E2D becomes 2D and cannot be recovered.
  EXPECT_EQ(ToHex(low.get(), 3), "41 E9 2D");
  auto bmp = krynt::names::mapToBMPOrder(v.data(), 3);
  EXPECT_EQ(ToHex(bmp.get(), 6), "00 41 00 E9 4E 2D");
  // The count is in units, not octets: 3 units for the 6 octets above.
  auto back = krynt::names::mapFromBMPOrder(bmp.get(), 3);
  EXPECT_EQ(std::vector<unicode>(back.get(), back.get() + 3), std::vector<unicode>(v.begin(), v.end() - 1));
  const Bytes latin = Hex("4A F6 FF 00");
  auto wide = krynt::names::expandFrom8Bit(latin.data(), latin.size());
  EXPECT_EQ(std::vector<unicode>(wide.get(), wide.get() + 4), (std::vector<unicode>{0x4A, 0xF6, 0xFF, 0}));
  CEncodeDN encoder;
  EXPECT_EQ(ToHex(encoder.MapToBMPOrder(v.data(), 1).get(), 2), "00 41");
  EXPECT_EQ(ToHex(encoder.StripTo8Bit(v.data(), 1).get(), 1), "41");
  EXPECT_TRUE(encoder.IsUnicodeASN1Printable('?'));
}

}  // namespace
}  // namespace krynt::test
