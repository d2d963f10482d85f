// A PKCS#8 PrivateKeyInfo carrying [0] attributes (as other tools write
// them) is read as OpenSSL reads it: the attributes are accepted and
// ignored, the key converts and signs, and openssl checks the signature.
#include "keys/keys_fixture.h"

namespace krynt::test {
namespace {

class Pkcs8Attributes : public KeysTest {};

TEST_F(Pkcs8Attributes, AreAcceptedAndIgnored) {
  const Bytes p8 = ProviderFixture("rsa2048.p8.der");
  std::vector<Bytes> parts = Children(p8);
  ASSERT_EQ(parts.size(), 3u);
  // localKeyID and friendlyName attributes, [0] IMPLICIT SET OF Attribute.
  const Bytes attributes = Tlv(
      0xA0, Cat({Seq({Hex("06 09 2A 86 48 86 F7 0D 01 09 15"), Tlv(0x31, Hex("04 04 01 02 03 04"))}),
                 Seq({Hex("06 09 2A 86 48 86 F7 0D 01 09 14"), Tlv(0x31, Hex("1E 04 00 6B 00 31"))})}));
  parts.push_back(attributes);
  const Bytes with_attributes = Join(0x30, parts);
  std::string out;
  const std::string path = Put("attributes.p8", with_attributes);
  ASSERT_EQ(Openssl("pkey -inform DER -in " + path + " -pubout -out " + dir_.File("pub.pem"), &out), 0) << out;

  CERTIFICATE c;
  unsigned char *p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(c.ConvertKeyFormat(KRYN_RAW_PRIVATE_KEY_INFO, KRYN_RAW_PRIVATE_KEY, with_attributes.data(),
                               static_cast<uint32_t>(with_attributes.size()), &p, &n),
            0);
  const Bytes p1 = Span(p, n);
  ASSERT_EQ(Openssl("rsa -inform DER -in " + DataPath("provider/rsa2048.p8.der") +
                        " -outform DER -traditional -out " + dir_.File("p1.der"),
                    &out),
            0);
  EXPECT_EQ(p1, ReadFile(dir_.File("p1.der")));
  ASSERT_EQ(c.ConvertKeyFormat(KRYN_RAW_PRIVATE_KEY_INFO, KRYN_WRAPPED_PRIVATE_KEY, with_attributes.data(),
                               static_cast<uint32_t>(with_attributes.size()), &p, &n),
            0);
  const Bytes wrapped = Span(p, n);
  const Bytes data = {'a', 't', 't', 'r'};
  unsigned char *sig = nullptr;
  uint32_t sig_len = 0;
  ASSERT_EQ(c.SignData(wrapped.data(), static_cast<uint32_t>(wrapped.size()), KRYN_SIG_ALG_SHA256_RSA, data.data(),
                       static_cast<uint32_t>(data.size()), &sig, &sig_len),
            0);
  EXPECT_EQ(Openssl("dgst -sha256 -verify " + dir_.File("pub.pem") + " -signature " + Put("s", Span(sig, sig_len)) +
                        " " + Put("d", data),
                    &out),
            0)
      << out;
  // A universal SET in the attributes' place is not PKCS#8.
  parts.back()[0] = 0x31;
  const Bytes wrong = Join(0x30, parts);
  EXPECT_NE(c.ConvertKeyFormat(KRYN_RAW_PRIVATE_KEY_INFO, KRYN_RAW_PRIVATE_KEY, wrong.data(),
                               static_cast<uint32_t>(wrong.size()), &p, &n),
            0);
}

}  // namespace
}  // namespace krynt::test
