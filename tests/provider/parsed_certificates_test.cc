// Loading certificates that the provider parsed before: the same DER gives
// objects of their own that outlive each other, a certificate that left the
// provider's few remembered parses still loads, and bytes that differ in
// anything (one octet more) are judged as they are.
#include <string>
#include <vector>

#include "provider/provider_fixture.h"

namespace krynt::test {
namespace {

using ProviderParsedCertificates = ProviderTest;

struct Loaded {
  VEXA_HANDLE cert = VEXA_NO_HANDLE;
  VEXA_HANDLE pub = VEXA_NO_HANDLE;
};

int32_t Load(VEXA_HANDLE ctx, const Bytes &der, Loaded *out) {
  return VXS_LoadUnverifiedCertificate(ctx, der.data(), static_cast<uint32_t>(der.size()), 0, 0, &out->cert,
                                       &out->pub);
}

TEST_F(ProviderParsedCertificates, SameBytesGiveObjectsOfTheirOwn) {
  const Bytes cert = ProviderFixture("rsa2048.cert.der");
  VEXA_HANDLE first_ctx = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &first_ctx), 0);
  Loaded a, b;
  ASSERT_EQ(Load(first_ctx, cert, &a), 0);
  ASSERT_EQ(Load(ctx_, cert, &b), 0);
  EXPECT_NE(a.cert, b.cert);
  EXPECT_NE(a.pub, b.pub);
  // The first context and its objects go; the second's stay whole.
  ASSERT_EQ(VXS_DestroyContext(first_ctx), 0);
  EXPECT_EQ(ReadNumberAttr(ctx_, b.cert, VEXA_ATTR_CLASS), static_cast<uint32_t>(VEXA_CLASS_CERTIFICATE));
  EXPECT_EQ(ReadNumberAttr(ctx_, b.pub, VEXA_ATTR_CLASS), static_cast<uint32_t>(VEXA_CLASS_PUBLIC_KEY));
}

TEST_F(ProviderParsedCertificates, ManyCertificatesAndAlteredBytes) {
  // More distinct certificates than the provider remembers, then the first again.
  std::vector<Bytes> certs;
  for (const char *name : {"GoodCACert", "TrustAnchorRootCertificate", "ValidCertificatePathTest1EE",
                           "BadSignedCACert", "BadnotAfterDateCACert", "BadnotBeforeDateCACert",
                           "InvalidCASignatureTest2EE", "InvalidEESignatureTest3EE", "InvalidCAnotAfterDateTest5EE",
                           "InvalidCAnotBeforeDateTest1EE", "InvalidEEnotAfterDateTest6EE",
                           "InvalidEEnotBeforeDateTest2EE", "NameOrderingCACert", "NoCRLCACert",
                           "RevokedsubCACert", "UIDCACert", "ValidNameUIDsTest6EE", "InvalidMissingCRLTest1EE",
                           "InvalidRevokedEETest3EE", "InvalidNameChainingTest1EE"}) {
    certs.push_back(ReadFile(DataPath(std::string("certs/vectors/pkits/") + name + ".crt")));
    ASSERT_FALSE(certs.back().empty()) << name;
  }
  for (const Bytes &c : certs) {
    Loaded l;
    ASSERT_EQ(Load(ctx_, c, &l), 0);
  }
  Loaded again;
  EXPECT_EQ(Load(ctx_, certs.front(), &again), 0);
  // One octet more than a certificate that was just parsed.
  Bytes longer = certs.front();
  longer.push_back(0);
  Loaded none;
  EXPECT_EQ(Load(ctx_, longer, &none), VXSX_E_BAD_ENCODING);
  EXPECT_EQ(none.cert, VEXA_NO_HANDLE);
  // A truncated one.
  Bytes shorter(certs.front().begin(), certs.front().end() - 1);
  EXPECT_EQ(Load(ctx_, shorter, &none), VXSX_E_BAD_ENCODING);
}

}  // namespace
}  // namespace krynt::test
