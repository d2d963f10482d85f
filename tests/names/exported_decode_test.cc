// The exported name decoder: the decoder's own text, whole elements only,
// and the needed length when the text does not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/names/names.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Builds small names by hand and checks the text, return code and unit count of KRYNT_DecodeDN.
// Attribute makes one RDN, a SET around a SEQUENCE of identifier and tagged value; Seq or Join
// then wraps RDNs into a name. Decode gives the call ample room, while the later tests call it
// directly to control the buffer size.
Bytes Attribute(const Bytes &oid, unsigned char tag, const std::string &value) {
  return Tlv(0x31, Seq({Tlv(0x06, oid), Tlv(tag, Bytes(value.begin(), value.end()))}));
}

std::string Decode(const Bytes &der, int32_t *rc) {
  std::vector<unicode> out(4096, 0);
  uint32_t units = 0;
  *rc = KRYNT_DecodeDN(der.data(), static_cast<uint32_t>(der.size()), out.data(), static_cast<uint32_t>(out.size()),
                       &units);
  return *rc == 0 ? Utf8(out.data()) : std::string();
}

TEST(ExportedNameDecoder, TextsAndRefusals) {
  const Bytes cn = Hex("55 04 03"), o = Hex("55 04 0A");
  const Bytes name = Seq({Attribute(cn, 0x0C, "Jane Doe"), Attribute(o, 0x13, "Example")});
  // A value with a 0 octet would cut the terminated text short, so it appears as "#" and the hex
  // of its whole element: tag 0C, length 03, then 61 00 62.
  struct Case {
    const char *what;
    Bytes der;
    int32_t rc;
    const char *text;
  } cases[] = {
      {"two attributes", name, 0, "CN=Jane Doe.O=Example"},
      {"the empty name", Hex("30 00"), 0, ""},
      {"a value holding a 0 octet", Seq({Attribute(cn, 0x0C, std::string("a\0b", 3))}), 0, "CN=#0C03610062"},
      {"a byte after the name", Cat({name, Hex("00")}), KRYN_E_DECODE, ""},
      {"a cut name", Bytes(name.begin(), name.end() - 1), KRYN_E_DECODE, ""},
      {"not a SEQUENCE", Tlv(0x31, Hex("")), KRYN_E_DECODE, ""},
  };
  for (const Case &c : cases) {
    int32_t rc = 0;
    const std::string text = Decode(c.der, &rc);
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST(ExportedNameDecoder, TooSmallReportsTheNeededUnitsAndLeavesTheBuffer) {
  const Bytes name = Seq({Attribute(Hex("55 04 03"), 0x0C, "Jane Doe")});  // "CN=Jane Doe": 11 units
  // One unit short: the text takes 11 and its terminator one more. The reported count leaves out
  // the terminator, so a caller has to allocate units + 1.
  std::vector<unicode> out(11, 'x');
  uint32_t units = 0;
  EXPECT_EQ(KRYNT_DecodeDN(name.data(), static_cast<uint32_t>(name.size()), out.data(), 11, &units),
            KRYN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(units, 11u);
  for (unicode u : out) EXPECT_EQ(u, 'x');
  out.resize(12);
  EXPECT_EQ(KRYNT_DecodeDN(name.data(), static_cast<uint32_t>(name.size()), out.data(), 12, &units), 0);
  EXPECT_EQ(Utf8(out.data()), "CN=Jane Doe");
  EXPECT_EQ(KRYNT_DecodeDN(nullptr, 2, out.data(), 12, &units), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_DecodeDN(name.data(), static_cast<uint32_t>(name.size()), out.data(), 12, nullptr),
            KRYN_E_BAD_PARAMETER);
}

// Unknown types of one-octet arcs give the longest text per octet of name:
// the exported call still finds room for it, as the decoder writes it.
TEST(ExportedNameDecoder, LongestTextPerOctetFits) {
  // 0x2A holds the first two arcs, 1 and 2. 0x7F is the largest arc in one octet, and each becomes
  // " 127", four units of text.
  Bytes oid = {0x2A};
  for (int i = 0; i < 10; ++i) oid.push_back(0x7F);
  std::vector<Bytes> sets;
  for (int i = 0; i < 200; ++i) sets.push_back(Attribute(oid, 0x0C, "x"));
  const Bytes name = Join(0x30, sets);
  std::vector<unicode> expected(1 << 16, 0);
  // The inner decoder supplies the expected text.
  ASSERT_EQ(PKI_DecodeCertNames(name.data(), name.size(), expected.data(), expected.size(), nullptr), 0);
  std::vector<unicode> out(1 << 16, 0);
  uint32_t units = 0;
  ASSERT_EQ(KRYNT_DecodeDN(name.data(), static_cast<uint32_t>(name.size()), out.data(),
                           static_cast<uint32_t>(out.size()), &units),
            0);
  EXPECT_EQ(Utf8(out.data()), Utf8(expected.data()));
  // Each RDN is 20 bytes but yields about 50 units, so room reckoned at two units per byte would
  // be too little.
  EXPECT_GT(units, 2 * name.size());
}

}  // namespace
}  // namespace krynt::test
