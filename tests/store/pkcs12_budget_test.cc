// Reading a PFX costs at most the work budget: the iteration counts of its
// MAC and of every password-based encryption are summed and a file above the
// budget is refused before any key derivation runs (the provider's count of
// derivations shows it); the MAC is computed once per file; and no other
// thread's provider call waits behind a file's derivations.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/store/key_cache.h"
#include "core/store/pkcs12.h"
#include "krynt_errors.h"
#include "krynt_pkcs12.h"
#include "provider/vxs_pkcs12.h"
#include "store/pkcs12_fixture.h"
#include "vexa/vxsx_pkcs12.h"

namespace krynt::test::store {
namespace {

const std::vector<unicode> kPassword = Uni("p12 secret");

// A DER INTEGER of any value (minimal two's complement).
Bytes Int(int64_t v) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
  while (out.size() > 1 && ((out[0] == 0x00 && (out[1] & 0x80) == 0) || (out[0] == 0xFF && (out[1] & 0x80) != 0)))
    out.erase(out.begin());
  return Tlv(0x02, out);
}
Bytes Octets(std::size_t n, unsigned char fill = 0x5A) { return Tlv(0x04, Bytes(n, fill)); }
Bytes BigCount() { return Tlv(0x02, Hex("01 00 00 00 00 00")); }  // 2^40

const Bytes kData = Hex("06 09 2A 86 48 86 F7 0D 01 07 01");
const Bytes kEncryptedData = Hex("06 09 2A 86 48 86 F7 0D 01 07 06");
const Bytes kShroudedKeyBag = Hex("06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 02");
const Bytes kPbeSha1Des3 = Hex("06 0A 2A 86 48 86 F7 0D 01 0C 01 03");

// pbeWithSHAAnd3-KeyTripleDES-CBC with `count` (an INTEGER element).
Bytes Pbe(const Bytes &count) { return Seq({kPbeSha1Des3, Seq({Octets(8), count})}); }
// PBES2: PBKDF2 with `count`, AES-256-CBC.
Bytes Pbes2(const Bytes &count) {
  return Seq({Hex("06 09 2A 86 48 86 F7 0D 01 05 0D"),
              Seq({Seq({Hex("06 09 2A 86 48 86 F7 0D 01 05 0C"), Seq({Octets(8), count})}),
                   Seq({Hex("06 09 60 86 48 01 65 03 04 01 2A"), Octets(16)})})});
}
Bytes ShroudedKey(const Bytes &algorithm) {
  return Seq({kShroudedKeyBag, Tlv(0xA0, Seq({algorithm, Octets(640)}))});
}
Bytes DataSafe(const std::vector<Bytes> &bags) { return Seq({kData, Tlv(0xA0, Tlv(0x04, Join(0x30, bags)))}); }
Bytes EncryptedSafe(const Bytes &algorithm) {
  return Seq({kEncryptedData, Tlv(0xA0, Seq({Int(0), Seq({kData, algorithm, Tlv(0x80, Bytes(64, 0x33))})}))});
}
// A PFX of `safes`, with a MAC over `mac_count` iterations unless it is empty.
Bytes Pfx(const std::vector<Bytes> &safes, const Bytes &mac_count) {
  const Bytes auth = Seq({kData, Tlv(0xA0, Tlv(0x04, Join(0x30, safes)))});
  if (mac_count.empty()) return Seq({Int(3), auth});
  const Bytes mac = Seq({Seq({Seq({Hex("06 05 2B 0E 03 02 1A"), Hex("05 00")}), Octets(20)}), Octets(8), mac_count});
  return Seq({Int(3), auth, mac});
}

class Pkcs12Budget : public Pkcs12Test {
 protected:
  void TearDown() override {
    KRYNT_SetPKCS12WorkBudget(0);
    Pkcs12Test::TearDown();
  }
  Bytes OpensslPfx(const std::string &options) {
    std::string out;
    EXPECT_EQ(Openssl("pkcs12 -export " + options + " -inkey " + H().ee.key + " -in " + H().ee.pem +
                          " -certfile " + H().inter.pem + " -passout 'pass:p12 secret' -out " + dir_.File("o.p12"),
                      &out),
              0)
        << out;
    return ReadFile(dir_.File("o.p12"));
  }
};

TEST_F(Pkcs12Budget, CraftedCountsAreRefusedBeforeAnyDerivation) {
  std::vector<Bytes> thousand_keys(1000, ShroudedKey(Pbe(Int(100000))));
  struct Case {
    const char *what;
    Bytes pfx;
  } cases[] = {
      {"MAC count 2^31-1", Pfx({}, Int(0x7FFFFFFF))},
      {"MAC count 2^40", Pfx({}, BigCount())},
      {"negative MAC count", Pfx({}, Int(-5))},
      {"no MAC, key PBE count 2^31-1", Pfx({DataSafe({ShroudedKey(Pbe(Int(0x7FFFFFFF)))})}, {})},
      {"no MAC, key PBKDF2 count 2^31-1", Pfx({DataSafe({ShroudedKey(Pbes2(Int(0x7FFFFFFF)))})}, {})},
      {"1,000 keys at 100,000 each", Pfx({DataSafe(thousand_keys)}, Int(2048))},
      {"encrypted safe count 2^31-1", Pfx({EncryptedSafe(Pbe(Int(0x7FFFFFFF)))}, Int(2048))},
      {"encrypted safe PBKDF2 count 2^40", Pfx({EncryptedSafe(Pbes2(BigCount()))}, {})},
      // Each count alone is below the budget: their sum is not.
      {"MAC 3,000,000 and a key 1,000,001", Pfx({DataSafe({ShroudedKey(Pbe(Int(1000001)))})}, Int(3000000))},
      {"three safes of 1,500,000", Pfx({EncryptedSafe(Pbe(Int(1500000))), EncryptedSafe(Pbes2(Int(1500000))),
                                        DataSafe({ShroudedKey(Pbes2(Int(1500000)))})},
                                       {})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = VXSX_PFXDerivationCount();
    PKCS12 r(ctx_, kPassword.data());
    EXPECT_EQ(r.DecodePFX(c.pfx.data(), static_cast<uint32_t>(c.pfx.size())), KRYN_E_PKCS12_WORK_BUDGET);
    KeyCache cache;
    uint32_t count = 9;
    EXPECT_EQ(cache.AddPKCS12Elements(kPassword.data(), c.pfx.data(), static_cast<uint32_t>(c.pfx.size()), &count),
              KRYN_E_PKCS12_WORK_BUDGET);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(VXSX_PFXDerivationCount(), before);
    // The provider's own loads price the file the same way.
    VEXA_HANDLE key = VEXA_NO_HANDLE;
    uint32_t keys = 0;
    const Bytes bmp = Hex("00 70 00 31 00 32 00 20 00 73 00 65 00 63 00 72 00 65 00 74 00 00");
    EXPECT_EQ(VXS_LoadPFXPrivateKeyWithPassword(ctx_, c.pfx.data(), static_cast<uint32_t>(c.pfx.size()), bmp.data(),
                                                static_cast<uint32_t>(bmp.size()), &key, &keys),
              VXSX_E_PFX_WORK_BUDGET);
    EXPECT_EQ(VXSX_PFXDerivationCount(), before);
  }
  EXPECT_STREQ(KRYNT_ErrorName(KRYN_E_PKCS12_WORK_BUDGET), "KRYN_E_PKCS12_WORK_BUDGET");
  EXPECT_STREQ(KRYNT_ErrorName(VXSX_E_PFX_WORK_BUDGET), "VXSX_E_PFX_WORK_BUDGET");
}

TEST_F(Pkcs12Budget, TheSumOfEveryCountMeetsTheSettingAndTheMacIsComputedOnce) {
  EXPECT_EQ(KRYNT_PKCS12WorkBudget(), KRYN_PKCS12_DEFAULT_WORK_BUDGET);
  EXPECT_EQ(KRYN_PKCS12_DEFAULT_WORK_BUDGET, 4000000u);
  // MAC, key and certificate safe at 2,048 iterations each: 6,144 in all.
  for (const std::string options : {"-iter 2048", "-legacy -iter 2048"}) {
    SCOPED_TRACE(options);
    const Bytes pfx = OpensslPfx(options);
    ASSERT_EQ(KRYNT_SetPKCS12WorkBudget(6143), 0);
    EXPECT_EQ(KRYNT_PKCS12WorkBudget(), 6143u);
    uint64_t before = VXSX_PFXDerivationCount();
    PKCS12 refused(ctx_, kPassword.data());
    EXPECT_EQ(refused.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), KRYN_E_PKCS12_WORK_BUDGET);
    EXPECT_EQ(VXSX_PFXDerivationCount(), before);

    ASSERT_EQ(KRYNT_SetPKCS12WorkBudget(6144), 0);
    before = VXSX_PFXDerivationCount();
    PKCS12 read(ctx_, kPassword.data());
    ASSERT_EQ(read.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), 0);
    EXPECT_EQ(Span(read.GetCertificate(), read.GetCertificateLength()), H().ee.certificate);
    // One derivation for the MAC, one for the certificates' safe, one for the key.
    EXPECT_EQ(VXSX_PFXDerivationCount() - before, 3u);
    // The same three when the cache imports the file (key wrapped, chain added).
    before = VXSX_PFXDerivationCount();
    KeyCache cache;
    uint32_t count = 0;
    ASSERT_EQ(cache.AddPKCS12Elements(kPassword.data(), pfx.data(), static_cast<uint32_t>(pfx.size()), &count), 0);
    EXPECT_GE(count, 2u);
    EXPECT_EQ(VXSX_PFXDerivationCount() - before, 3u);
  }
  ASSERT_EQ(KRYNT_SetPKCS12WorkBudget(0), 0);
  EXPECT_EQ(KRYNT_PKCS12WorkBudget(), KRYN_PKCS12_DEFAULT_WORK_BUDGET);
}

// A certificate bag hands out the certificate's own bytes, however the bag's
// octets go on after it, and a bag whose octets are no certificate is
// refused with the provider's encoding code.
TEST_F(Pkcs12Budget, CertificateBagsGiveTheCertificateBytes) {
  const Bytes kCertBag = Hex("06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 03");
  const Bytes kX509Certificate = Hex("06 0A 2A 86 48 86 F7 0D 01 09 16 01");
  const auto bag = [&](const Bytes &octets) {
    return Seq({kCertBag, Tlv(0xA0, Seq({kX509Certificate, Tlv(0xA0, Tlv(0x04, octets))}))});
  };
  const Bytes &cert = H().ee.certificate;
  Bytes trailing = cert;
  trailing.insert(trailing.end(), {0x00, 0x00, 0x05});
  struct Case {
    const char *what;
    Bytes octets;
    int32_t rc;
  } cases[] = {
      {"the certificate", cert, 0},
      {"the certificate and bytes after it", trailing, 0},
      {"a SEQUENCE that is no certificate", Hex("30 03 02 01 05"), VXSX_E_BAD_ENCODING},
      {"no SEQUENCE", Hex("04 02 AA BB"), VXSX_E_BAD_ENCODING},
      {"a cut certificate", Bytes(cert.begin(), cert.end() - 10), VXSX_E_BAD_ENCODING},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes pfx = Pfx({DataSafe({bag(c.octets)})}, {});
    PKCS12 r(ctx_, kPassword.data());
    ASSERT_EQ(r.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size())), c.rc);
    if (c.rc != 0) continue;
    ASSERT_EQ(r.UnpairedCertificates().size(), 1u);
    EXPECT_EQ(r.UnpairedCertificates()[0], cert);
  }
}

TEST_F(Pkcs12Budget, AnotherThreadsProviderCallDoesNotWaitBehindADerivation) {
  // 3,000,000 iterations in all, within the default budget: long enough
  // that the other thread's call, once the first derivation has begun,
  // returns before the import does whatever the machine's speed.
  const Bytes pfx = OpensslPfx("-iter 1000000");
  VEXA_HANDLE other = VEXA_NO_HANDLE;
  ASSERT_EQ(VXS_CreateContext(0, &other), 0);
  const uint64_t before = VXSX_PFXDerivationCount();
  std::atomic<bool> done{false};
  int32_t import_rc = -1;
  std::thread importer([&] {
    PKCS12 r(ctx_, kPassword.data());
    import_rc = r.DecodePFX(pfx.data(), static_cast<uint32_t>(pfx.size()));
    done = true;
  });
  while (VXSX_PFXDerivationCount() == before) std::this_thread::yield();
  unsigned char random[16];
  EXPECT_EQ(VXS_GetRandom(other, random, sizeof random), 0);
  EXPECT_FALSE(done.load()) << "the call waited for the import's derivations";
  importer.join();
  EXPECT_EQ(import_rc, 0);
  EXPECT_EQ(VXS_DestroyContext(other), 0);
}

}  // namespace
}  // namespace krynt::test::store
