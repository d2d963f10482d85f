// `krynt encode`: the DER it prints is what openssl writes for the same
// name or extension (found byte for byte inside openssl's own request or
// certificate), and openssl reads it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tool_support.h"

namespace krynt::test {
namespace {

std::string Hex(const Bytes &b) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) s += {kDigits[c >> 4], kDigits[c & 15]};
  return s;
}

class EncodeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(krynt::test::Run("cd '" + dir_.path() +
                  "' && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out k.pem 2>/dev/null"),
              0);
    // The string types openssl picks by default are the library's: a
    // PrintableString where the text allows one.
    ASSERT_EQ(krynt::test::Run("cd '" + dir_.path() +
                  "' && printf '[req]\\nstring_mask=default\\ndistinguished_name=dn\\nprompt=no\\n[dn]\\nCN=x\\n'"
                  " > req.cnf"),
              0);
  }
  // The hexadecimal DER openssl writes for a request (with `args`).
  std::string OpensslRequest(const std::string &args) {
    std::string out;
    EXPECT_EQ(krynt::test::Run("cd '" + dir_.path() + "' && openssl req -new -config req.cnf -key k.pem " + args +
                      " -outform DER -out r.der 2>&1",
                  &out),
              0)
        << out;
    return Hex(ReadFile(dir_.File("r.der")));
  }
  std::string Krynt(const std::string &args, int expect = 0) {
    std::string out, err;
    EXPECT_EQ(RunTool(dir_.path(), args, &out, &err), expect) << args << "\n" << out << err;
    return out;
  }
  TempDir dir_;
};

TEST_F(EncodeTool, NamesAsOpensslWritesThem) {
  const std::string ou60(60, 'u');
  struct Case {
    std::string typed, openssl;
  } cases[] = {
      {".CN=Jane Doe.O=Example.C=US", "/CN=Jane Doe/O=Example/C=US"},
      {".C=DE.ST=Bayern.L=Muenchen.O=Example GmbH.OU=Unit 7.CN=server-1",
       "/C=DE/ST=Bayern/L=Muenchen/O=Example GmbH/OU=Unit 7/CN=server-1"},
      // Longer than the first buffer the verb tries, which the encoder
      // refuses: the verb must grow it.
      {".OU=" + ou60 + ".OU=" + ou60 + ".OU=" + ou60 + ".OU=" + ou60 + ".OU=" + ou60 + ".CN=long",
       "/OU=" + ou60 + "/OU=" + ou60 + "/OU=" + ou60 + "/OU=" + ou60 + "/OU=" + ou60 + "/CN=long"},
      // Characters beyond the BMP: UTF8String with four-byte sequences, as
      // openssl req -utf8 writes them.
      {".CN=Grinning \xF0\x9F\x98\x80 CA.O=\xF0\xA0\xAE\xB7 Ltd", "/CN=Grinning \xF0\x9F\x98\x80 CA/O=\xF0\xA0\xAE\xB7 Ltd"},
  };
  for (const Case &c : cases) {
    const std::string json = Krynt("encode dn '" + c.typed + "' --json");
    const std::string der = JsonEval(json, "d['der']");
    EXPECT_EQ(JsonEval(json, "d['length'] * 2 == len(d['der'])"), "True") << json;
    EXPECT_NE(OpensslRequest("-utf8 -subj '" + c.openssl + "'").find(der), std::string::npos) << c.typed << "\n" << der;
    // The plain form is the same hexadecimal text on one line.
    EXPECT_EQ(Krynt("encode dn '" + c.typed + "'"), der + "\n");
  }
  // --out writes the octets; openssl parses them as one Name.
  Krynt("encode dn '.CN=Jane Doe.O=Example.C=US' --out name.der");
  std::string parsed;
  ASSERT_EQ(krynt::test::Run("openssl asn1parse -inform DER -in '" + dir_.File("name.der") + "'", &parsed), 0) << parsed;
  EXPECT_NE(parsed.find(":organizationName"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("PRINTABLESTRING   :Jane Doe"), std::string::npos) << parsed;
  // Not a typed name: the library's error by name, exit 1.
  const std::string bad = Krynt("encode dn 'CN=no leading dot' --json", 1);
  EXPECT_EQ(JsonEval(bad, "d['error']['name'].startswith('KRYN_E_')"), "True") << bad;
  Krynt("encode dn", 2);
}

TEST_F(EncodeTool, ExtensionsAsOpensslWritesThem) {
  struct Case {
    std::string args, addext;
  } cases[] = {
      {"ku digitalSignature", "keyUsage=digitalSignature"},
      {"ku digitalSignature,keyCertSign,cRLSign --critical", "keyUsage=critical,digitalSignature,keyCertSign,cRLSign"},
      // The ninth bit takes a second content octet.
      {"ku keyAgreement,decipherOnly", "keyUsage=keyAgreement,decipherOnly"},
      {"bc --ca --pathlen 3 --critical", "basicConstraints=critical,CA:TRUE,pathlen:3"},
      {"bc --ca", "basicConstraints=CA:TRUE"},
      {"bc", "basicConstraints=CA:FALSE"},
  };
  for (const Case &c : cases) {
    const std::string der = Krynt("encode " + c.args);
    ASSERT_FALSE(der.empty());
    EXPECT_NE(OpensslRequest("-subj /CN=x -addext " + c.addext).find(der.substr(0, der.size() - 1)),
              std::string::npos)
        << c.args << "\n" << der;
  }
  Krynt("encode ku digitalSignature,noSuchUsage", 2);
  Krynt("encode bc --pathlen 2", 2);  // a path length without --ca
  Krynt("encode bc --ca --pathlen 256", 2);
}

TEST_F(EncodeTool, ValidityOfTwoUtcTimes) {
  Krynt("encode validity --not-before 0 --not-after 2000000000 --out v.der");
  std::string parsed;
  ASSERT_EQ(krynt::test::Run("openssl asn1parse -inform DER -in '" + dir_.File("v.der") + "'", &parsed), 0) << parsed;
  EXPECT_NE(parsed.find("UTCTIME           :700101000000Z"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("UTCTIME           :330518033320Z"), std::string::npos) << parsed;
  EXPECT_EQ(ReadFile(dir_.File("v.der")).size(), 32u);
  // 1949 is outside UTCTime: the library's error, by name.
  const std::string bad = Krynt("encode validity --not-before -700000000 --not-after 0 --json", 1);
  EXPECT_EQ(JsonEval(bad, "d['error']['name']"), "KRYN_E_TIME_CONVERSION") << bad;
  Krynt("encode validity --not-before 10", 2);
  Krynt("encode validity --not-before 10 --not-after 3000000000", 2);  // past the 32-bit time
}

}  // namespace
}  // namespace krynt::test
