// PKCS#12 with EC and Ed25519 keys: PFX files written here read by openssl,
// python's cryptography and (EC) Java's keytool; PFX files made by openssl
// read here, the key paired with its certificate by a signature test.
#include "core/store/pkcs12.h"

#include <gtest/gtest.h>

#include <string>

#include "store/pkcs12_fixture.h"

namespace krynt::test::store {
namespace {

const std::vector<unicode> kPassword = Uni("p12 secret");

struct Kind {
  const char *name;
  const char *genpkey;
  bool keytool;  // whether keytool is asked to open the file
};
const Kind kKinds[] = {
    {"P-256", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", true},
    {"P-384", "-algorithm EC -pkeyopt ec_paramgen_curve:P-384", false},
    {"Ed25519", "-algorithm ED25519", false},
};

class Pkcs12Kinds : public Pkcs12Test {
 protected:
  // A self-signed certificate and its key, by openssl, as DER and clear PKCS#8.
  void MakeParty(const Kind &k, Bytes *cert, Bytes *p8) {
    const std::string d = dir_.path();
    std::string out;
    ASSERT_EQ(krynt::test::Run("cd '" + d + "' && openssl genpkey " + k.genpkey + " -out k.pem 2>&1 && "
                               "openssl req -x509 -new -key k.pem -subj '/CN=PFX Kind' -days 2 -out c.pem 2>&1 && "
                               "openssl x509 -in c.pem -outform DER -out c.der && "
                               "openssl pkcs8 -topk8 -nocrypt -in k.pem -outform DER -out k.p8",
                               &out),
              0)
        << out;
    *cert = ReadFile(dir_.File("c.der"));
    *p8 = ReadFile(dir_.File("k.p8"));
  }
};

TEST_F(Pkcs12Kinds, OurPfxIsReadByOpensslPythonAndKeytool) {
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.name);
    Bytes cert, p8;
    MakeParty(k, &cert, &p8);
    PKCS12 p(ctx_, kPassword.data());
    ASSERT_EQ(p.Status(), 0);
    ASSERT_EQ(p.AddKey(Uni("PFX Kind").data(), InjectKey(p8), cert.data()), 0);
    ASSERT_EQ(p.MakePFX(), 0);
    const std::string file = Put("kind.p12", Span(p.ReadPFX(), p.PFXSize()));
    std::string out;
    ASSERT_EQ(Openssl("pkcs12 -legacy -in " + file + " -passin 'pass:p12 secret' -nocerts -nodes | "
                      "openssl pkcs8 -topk8 -nocrypt -outform DER -out " + dir_.File("back.p8")),
              0);
    EXPECT_EQ(ReadFile(dir_.File("back.p8")), p8);
    ASSERT_EQ(Openssl("pkcs12 -legacy -info -noout -passin 'pass:p12 secret' -in " + file, &out), 0) << out;
    // python's cryptography: key and certificate, and they belong together.
    const std::string py =
        "from cryptography.hazmat.primitives.serialization import pkcs12, Encoding, PublicFormat as F\n"
        "k, c, more = pkcs12.load_key_and_certificates(open('" + file + "','rb').read(), b'p12 secret')\n"
        "assert k.public_key().public_bytes(Encoding.DER, F.SubjectPublicKeyInfo) == "
        "c.public_key().public_bytes(Encoding.DER, F.SubjectPublicKeyInfo)\n";
    ASSERT_TRUE(WriteFile(dir_.File("check.py"), Bytes(py.begin(), py.end())));
    EXPECT_EQ(krynt::test::Run("python3 '" + dir_.File("check.py") + "' 2>&1", &out), 0) << out;
    if (k.keytool) {
      EXPECT_EQ(krynt::test::Run("keytool -list -v -storetype PKCS12 -storepass 'p12 secret' -keystore '" + file +
                                     "' 2>&1",
                                 &out),
                0)
          << out;
      EXPECT_NE(out.find("PrivateKeyEntry"), std::string::npos) << out;
      EXPECT_NE(out.find("EC"), std::string::npos) << out;
    }
  }
}

TEST_F(Pkcs12Kinds, OpensslPfxImportsWithThePairedCertificate) {
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.name);
    Bytes cert, p8;
    MakeParty(k, &cert, &p8);
    std::string out;
    // A second certificate that is not the key's: pairing must find the right one.
    ASSERT_EQ(Openssl("req -x509 -newkey " + std::string(k.keytool ? "ec -pkeyopt ec_paramgen_curve:P-256" : "ed25519") +
                          " -nodes -keyout " + dir_.File("o.key") + " -subj /CN=Other -days 2 -out " +
                          dir_.File("o.pem"),
                      &out),
              0)
        << out;
    ASSERT_EQ(Openssl("pkcs12 -export -inkey " + dir_.File("k.pem") + " -in " + dir_.File("c.pem") + " -certfile " +
                          dir_.File("o.pem") + " -passout 'pass:p12 secret' -out " + dir_.File("o.p12"),
                      &out),
              0)
        << out;
    const Bytes pfx = ReadFile(dir_.File("o.p12"));
    PKCS12 p(ctx_, kPassword.data());
    ASSERT_EQ(p.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), 0);
    EXPECT_NE(p.GetPrivateKeyHandle(), VEXA_NO_HANDLE);
    // The key's certificate is self-signed: it comes back as such, found
    // among the two by the signature test.
    EXPECT_EQ(Span(p.GetssCertificate(), p.GetssCertificateLength()), cert);
    // The key read back is the one openssl put in.
    VEXA_ATTRIBUTE value{VEXA_ATTR_VALUE, nullptr, 0, 0};
    ASSERT_EQ(VXS_ExtractKey(ctx_, p.GetPrivateKeyHandle(), &value, 1), 0);
    Bytes back(value.length);
    value.data = back.data();
    ASSERT_EQ(VXS_ExtractKey(ctx_, p.GetPrivateKeyHandle(), &value, 1), 0);
    EXPECT_EQ(back, p8);
  }
}

}  // namespace
}  // namespace krynt::test::store
