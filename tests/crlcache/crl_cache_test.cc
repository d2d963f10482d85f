// The CRL cache over CRLs and certificates the openssl command line made,
// and over the PKITS CRL cases the cache decides.
#include <ctime>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "core/crlcache/admission.h"
#include "core/crlcache/serial_index.h"
#include "core/decode/crl_types.h"
#include "crl/crl_builder.h"
#include "crlcache/crlcache_fixture.h"

namespace krynt::test {
namespace {

const std::string kDP = "http://crl.example.test/ca.crl";

class CacheAdmissionTest : public CRLCacheTest {
 protected:
  Cert ca_{RevCert("ca")};
  Cert ee_{RevCert("ee")};
  Cert revoked_{RevCert("ee_revoked")};
  Cert sub_ca_{RevCert("sub_ca")};
};

TEST_F(CacheAdmissionTest, RevokedAndGoodSerials) {
  ASSERT_EQ(Admit(kDP, {RevFile("ca.crl")}, ca_, ee_), 0);
  EXPECT_TRUE(Valid(kDP, ca_));
  Check good;
  Decide(&good, kDP, ca_, ee_);
  EXPECT_EQ(good.rc, 0);
  EXPECT_EQ(good.node.numErrors, 0u);

  Check bad;
  Decide(&bad, kDP, ca_, revoked_);
  EXPECT_EQ(bad.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(bad.outcome.invalidCert, &bad.node);
  EXPECT_EQ(bad.outcome.invalidityReason, KRYN_REASON_REVOKED);
  EXPECT_EQ(bad.outcome.crlReason, 1u);  // keyCompromise
  EXPECT_EQ(bad.outcome.invalidityTime, 1717200000);  // 2024-06-01
  EXPECT_GT(bad.outcome.revocationTime, 1700000000);
  ASSERT_EQ(bad.node.numErrors, 1u);
  EXPECT_EQ(bad.records[0].reason, KRYN_REASON_REVOKED);
  EXPECT_EQ(bad.records[0].crlReason, 1u);
  EXPECT_EQ(bad.records[0].invalidityTime, 1717200000);
  EXPECT_EQ(bad.records[0].revocationTime, bad.outcome.revocationTime);
}

TEST_F(CacheAdmissionTest, NamesCompareWithoutCase) {
  ASSERT_EQ(Admit("HTTP://CRL.example.test/CA.crl", {RevFile("ca.crl")}, ca_, ee_), 0);
  EXPECT_TRUE(Valid(kDP, ca_));
  Check c;
  Decide(&c, kDP, ca_, revoked_);
  EXPECT_EQ(c.outcome.invalidityReason, KRYN_REASON_REVOKED);
}

TEST_F(CacheAdmissionTest, ExpiredCRLAndGracePeriod) {
  // Refused when it arrives stale.
  EXPECT_EQ(Admit(kDP, {RevFile("ca_expired.crl")}, ca_, ee_), KRYN_E_CERT_INVALID);
  EXPECT_EQ(FirstError(), KRYN_REASON_CRL_EXPIRED);

  // Within a grace period reaching one day past now, it is used.
  const int64_t next_update = 1706745600;  // 2024-02-01
  int32_t grace = static_cast<int32_t>(std::time(nullptr) - next_update + 86400);
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.crlGracePeriod = &grace;
  ASSERT_EQ(Admit(kDP, {RevFile("ca_expired.crl")}, ca_, ee_, &options), 0);
  EXPECT_TRUE(Valid(kDP, ca_, false, &options));
  Check in_grace;
  Decide(&in_grace, kDP, ca_, ee_, false, &options);
  EXPECT_EQ(in_grace.rc, 0);

  // Without the grace the same CRL is stale: reason 15, and a listed
  // serial is still reported revoked.
  EXPECT_FALSE(Valid(kDP, ca_));
  Check stale;
  Decide(&stale, kDP, ca_, revoked_);
  EXPECT_EQ(stale.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(stale.outcome.invalidityReason, KRYN_REASON_CRL_EXPIRED);
  ASSERT_EQ(stale.node.numErrors, 2u);
  EXPECT_EQ(stale.records[0].reason, KRYN_REASON_CRL_EXPIRED);
  EXPECT_EQ(stale.records[1].reason, KRYN_REASON_REVOKED);

  // A grace that ended a day ago does not help.
  grace = static_cast<int32_t>(std::time(nullptr) - next_update - 86400);
  EXPECT_FALSE(Valid(kDP, ca_, false, &options));
}

// One CA's CRL never decides another CA's certificates, even under the same
// distribution-point name: other.crl lists serial 1001, which ee.der (of ca)
// carries too.
TEST_F(CacheAdmissionTest, AnotherIssuersCRLUnderTheSameName) {
  Cert other_ca(RevCert("other_ca"));
  Cert ee_other(RevCert("ee_other"));
  ASSERT_EQ(Admit(kDP, {RevFile("other.crl")}, other_ca, ee_other), 0);
  EXPECT_FALSE(Valid(kDP, ca_));
  Check c;
  Decide(&c, kDP, ca_, ee_);
  EXPECT_EQ(c.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(c.outcome.invalidityReason, KRYN_REASON_CRL_NOT_FOUND);

  ASSERT_EQ(Admit(kDP, {RevFile("ca.crl")}, ca_, ee_), 0);
  uint32_t entries = 0, crls = 0;
  cache_->CountEntries(&entries, &crls);
  EXPECT_EQ(entries, 2u);
  Check mine;
  Decide(&mine, kDP, ca_, ee_);
  EXPECT_EQ(mine.rc, 0);
  Check theirs;
  Decide(&theirs, kDP, other_ca, ee_other);
  EXPECT_EQ(theirs.outcome.invalidityReason, KRYN_REASON_REVOKED);
  EXPECT_EQ(theirs.outcome.crlReason, 5u);  // cessationOfOperation

  // And a CRL whose issuer is not the certificate's issuer is refused.
  EXPECT_EQ(Admit("other", {RevFile("other.crl")}, ca_, ee_), KRYN_E_CERT_INVALID);
  EXPECT_EQ(FirstError(), KRYN_REASON_CRL_ISSUER);
}

// A CRL's issuing distribution point is compared with the point it is kept
// under: the CA's own signed CRL of one partition never answers for
// another partition's certificates.
TEST_F(CacheAdmissionTest, CRLOfAnotherPartitionIsNeverChosen) {
  const std::string other = "http://crl.example.test/partition2.crl";
  auto admit_fetched = [&](const std::string &name) {
    krynt::crlcache::FreePendingErrors(&errors_);
    return cache_->addCRL(&errors_, MakeEntry(name, {RevFile("ca_onlyuser.crl")}), ca_.data(), ca_.size(), &ee_.x509,
                          nullptr, 0, true);
  };
  ASSERT_EQ(admit_fetched(other), 0);
  EXPECT_FALSE(Valid(other, ca_));
  Check c;
  Decide(&c, other, ca_, revoked_);
  EXPECT_EQ(c.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(c.outcome.invalidityReason, KRYN_REASON_CRL_NOT_FOUND);
  // Under its own point (any case) it is used.
  ASSERT_EQ(admit_fetched("HTTP://crl.example.test/ca.crl"), 0);
  EXPECT_TRUE(Valid(kDP, ca_));
  // A name of the application's own is not compared (the tools keep CRL
  // files under their paths).
  ASSERT_EQ(Admit(other, {RevFile("ca_onlyuser.crl")}, ca_, ee_), 0);
  EXPECT_TRUE(Valid(other, ca_));
}

TEST_F(CacheAdmissionTest, BadSignatureAndBadDER) {
  Bytes bad = RevFile("ca.crl");
  bad[bad.size() - 7] ^= 0x20;
  EXPECT_EQ(Admit(kDP, {bad}, ca_, ee_), KRYN_E_CERT_INVALID);
  EXPECT_EQ(FirstError(), KRYN_REASON_CRL_SIGNATURE);
  // Signed by the wrong key: the root's key for ca's CRL.
  Cert root(RevCert("root"));
  EXPECT_EQ(Admit(kDP, {RevFile("ca.crl")}, root, ee_), KRYN_E_CERT_INVALID);
  EXPECT_EQ(FirstError(), KRYN_REASON_CRL_SIGNATURE);

  EXPECT_EQ(Admit(kDP, {Bytes{0x30, 0x03, 0x02, 0x01, 0x01}}, ca_, ee_), KRYN_E_CERT_INVALID);
  EXPECT_EQ(FirstError(), KRYN_REASON_CRL_DECODE);
  // A well-signed CRL with 1 KB of garbage behind it: refused, not admitted.
  Bytes trailing = RevFile("ca.crl");
  trailing.insert(trailing.end(), 1024, 0x41);
  EXPECT_EQ(Admit(kDP, {trailing}, ca_, ee_), KRYN_E_CERT_INVALID);
  EXPECT_EQ(FirstError(), KRYN_REASON_CRL_DECODE);
  EXPECT_EQ(Admit(kDP, {}, ca_, ee_), KRYN_E_NOT_PRESENT);
  uint32_t entries = 9;
  cache_->CountEntries(&entries, nullptr);
  EXPECT_EQ(entries, 0u);
}

TEST_F(CacheAdmissionTest, TypeBits) {
  struct Case {
    const char *file;
    uint32_t type;
  };
  for (const Case &c : {Case{"ca.crl", 1}, Case{"ca_v1.crl", 1}, Case{"ca_delta.crl", 1 | 2},
                        Case{"ca_indirect.crl", 1 | 32}, Case{"ca_somereasons.crl", 16},
                        Case{"ca_onlyuser.crl", 4}, Case{"ca_onlyca.crl", 8}}) {
    SCOPED_TRACE(c.file);
    crl_List *entry = MakeEntry(kDP, {RevFile(c.file)});
    CX509 *crl = nullptr;
    ASSERT_EQ(krynt::crlcache::DecodeCRLNode(entry->crls, &crl), 0);
    ASSERT_EQ(krynt::crlcache::ClassifyCRL(*crl, entry->crls), 0);
    EXPECT_EQ(entry->crls->type, c.type);
    krynt::crlcache::FreeCacheEntry(entry);
  }
}

// Delta, indirect and some-reasons CRLs are stored when they verify, but a
// look-up never chooses them; one that does not verify is not stored at all.
TEST_F(CacheAdmissionTest, NeverChosenTypes) {
  for (const char *file : {"ca_delta.crl", "ca_indirect.crl", "ca_somereasons.crl"}) {
    SCOPED_TRACE(file);
    const std::string name = std::string("dp-") + file;
    ASSERT_EQ(Admit(name, {RevFile(file)}, ca_, ee_), 0);
    EXPECT_FALSE(Valid(name, ca_));
    EXPECT_FALSE(Valid(name, ca_, true));
    Check c;
    Decide(&c, name, ca_, revoked_);
    EXPECT_EQ(c.outcome.invalidityReason, KRYN_REASON_CRL_NOT_FOUND);
  }
  Bytes bad_delta = RevFile("ca_delta.crl");
  bad_delta[bad_delta.size() - 9] ^= 0x04;
  ASSERT_EQ(Admit("mixed", {RevFile("ca.crl"), bad_delta}, ca_, ee_), 0);
  uint32_t entries = 0, crls = 0;
  cache_->CountEntries(&entries, &crls);
  EXPECT_EQ(entries, 4u);
  EXPECT_EQ(crls, 4u);  // the unverified delta CRL was dropped
  EXPECT_EQ(Admit("only-bad-delta", {bad_delta}, ca_, ee_), KRYN_E_NOT_PRESENT);
}

// An end entity is decided by the user-only CRL, a CA by the CA-only CRL;
// neither by the other one.
TEST_F(CacheAdmissionTest, UserOnlyAndCAOnlyCRLs) {
  ASSERT_EQ(Admit(kDP, {RevFile("ca_onlyca.crl"), RevFile("ca_onlyuser.crl")}, ca_, ee_), 0);
  EXPECT_TRUE(Valid(kDP, ca_, false));
  EXPECT_TRUE(Valid(kDP, ca_, true));
  Check ee_revoked;
  Decide(&ee_revoked, kDP, ca_, revoked_, false);
  EXPECT_EQ(ee_revoked.outcome.invalidityReason, KRYN_REASON_REVOKED);
  Check ca_revoked;
  Decide(&ca_revoked, kDP, ca_, sub_ca_, true);
  EXPECT_EQ(ca_revoked.outcome.invalidityReason, KRYN_REASON_REVOKED);
  EXPECT_EQ(ca_revoked.outcome.crlReason, 4u);  // superseded
  // The CA-only CRL does not list the end entity, the user-only one not the CA.
  Check serial_1002_as_ca;
  Decide(&serial_1002_as_ca, kDP, ca_, revoked_, true);
  EXPECT_EQ(serial_1002_as_ca.rc, 0);
  Check serial_2002_as_ee;
  Decide(&serial_2002_as_ee, kDP, ca_, sub_ca_, false);
  EXPECT_EQ(serial_2002_as_ee.rc, 0);

  // Only a user-only CRL: nothing to decide a CA with.
  ASSERT_EQ(Admit("user-only", {RevFile("ca_onlyuser.crl")}, ca_, ee_), 0);
  EXPECT_FALSE(Valid("user-only", ca_, true));
  // A new fetch of the same name and issuer replaces the entry's CRLs.
  ASSERT_EQ(Admit("user-only", {RevFile("ca.crl")}, ca_, ee_), 0);
  EXPECT_TRUE(Valid("user-only", ca_, true));
  uint32_t entries = 0, crls = 0;
  cache_->CountEntries(&entries, &crls);
  EXPECT_EQ(entries, 2u);
  EXPECT_EQ(crls, 3u);
}

TEST_F(CacheAdmissionTest, NamesLongerThanAnEntryHoldsAreRefusedNotCut) {
  const std::string fits(KRYN_CRL_NAME_MAX, 'a');
  const std::string too_long = fits + "b";
  const std::vector<unicode> long_name = Uni(too_long);
  crl_List scratch{};
  EXPECT_EQ(krynt::crlcache::SetEntryName(&scratch, long_name.data()), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(cache_->checkForValidCRL(long_name.data(), false, ca_.data(), ca_.size(), nullptr), KRYN_E_BAD_PARAMETER);
  uint32_t not_pending = 0;
  EXPECT_EQ(cache_->checkPendingList(long_name.data(), true, &not_pending, nullptr), KRYN_E_BAD_PARAMETER);
  Check c;
  c.node.errors = c.records;
  EXPECT_EQ(cache_->checkCertificate(&c.outcome, &c.node, long_name.data(), false, ca_.data(), ca_.size(),
                                     revoked_.x509.GetSerialNumber(), revoked_.x509.GetSerialNumberLen(), nullptr),
            KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(c.outcome.invalidityReason, KRYN_REASON_CRL_NOT_FOUND);

  // An entry whose name fills the field without a terminator is refused.
  crl_List *entry = MakeEntry("x", {RevFile("ca.crl")});
  for (unicode &u : entry->name) u = 'a';
  EXPECT_EQ(cache_->addCRL(&errors_, entry, ca_.data(), ca_.size(), &ee_.x509, nullptr), KRYN_E_BAD_PARAMETER);
  // The longest name that fits works, and its one-longer sibling is not it.
  ASSERT_EQ(Admit(fits, {RevFile("ca.crl")}, ca_, ee_), 0);
  EXPECT_TRUE(Valid(fits, ca_));
  EXPECT_NE(cache_->checkForValidCRL(long_name.data(), false, ca_.data(), ca_.size(), nullptr), 0);
}

TEST_F(CacheAdmissionTest, PendingEntriesBelongToWhoAddedThem) {
  const std::vector<unicode> name = Uni(kDP);
  uint32_t not_pending = 0;
  krynt::crlcache::PendingTicket mine = 0, theirs = 7;
  ASSERT_EQ(cache_->checkPendingList(name.data(), true, &not_pending, &mine), 0);
  EXPECT_EQ(not_pending, 1u);
  EXPECT_NE(mine, 0u);
  ASSERT_EQ(cache_->checkPendingList(name.data(), true, &not_pending, &theirs), 0);
  EXPECT_EQ(not_pending, 0u);
  EXPECT_EQ(theirs, 0u);
  // The thread that only found it pending removes nothing.
  cache_->deleteFromPendingList(name.data(), theirs);
  cache_->deleteFromPendingList(name.data(), mine + 1);
  cache_->checkPendingList(name.data(), false, &not_pending, nullptr);
  EXPECT_EQ(not_pending, 0u);
  EXPECT_FALSE(cache_->waitForPendingFetch(name.data(), 20));
  cache_->deleteFromPendingList(name.data(), mine);
  cache_->checkPendingList(name.data(), false, &not_pending, nullptr);
  EXPECT_EQ(not_pending, 1u);
  EXPECT_TRUE(cache_->waitForPendingFetch(name.data(), 0));
}

// PKITS 4.4: the CRL cases the cache decides for an end entity of a CA.
TEST_F(CRLCacheTest, PkitsCRLCases) {
  struct Case {
    const char *label;
    const char *ca;
    const char *ee;
    const char *crl;
    int32_t admit;          // addCRL's result
    uint32_t admit_reason;  // first pending error when refused
    uint32_t verdict;       // reason recorded by checkCertificate, 0 = not revoked
  };
  const Case cases[] = {
      {"4.4.3 revoked end entity", "GoodCACert", "InvalidRevokedEETest3EE", "GoodCACRL", 0, 0, KRYN_REASON_REVOKED},
      {"4.1.1 good end entity", "GoodCACert", "ValidCertificatePathTest1EE", "GoodCACRL", 0, 0, 0},
      {"4.4.4 bad CRL signature", "BadCRLSignatureCACert", "InvalidBadCRLSignatureTest4EE", "BadCRLSignatureCACRL",
       KRYN_E_CERT_INVALID, KRYN_REASON_CRL_SIGNATURE, 0},
      {"4.4.5 bad CRL issuer name", "BadCRLIssuerNameCACert", "InvalidBadCRLIssuerNameTest5EE",
       "BadCRLIssuerNameCACRL", KRYN_E_CERT_INVALID, KRYN_REASON_CRL_ISSUER, 0},
      {"4.4.6 wrong CRL", "WrongCRLCACert", "InvalidWrongCRLTest6EE", "WrongCRLCACRL", KRYN_E_CERT_INVALID,
       KRYN_REASON_CRL_ISSUER, 0},
      {"4.4.7 two CRLs, the good one", "TwoCRLsCACert", "ValidTwoCRLsTest7EE", "TwoCRLsCAGoodCRL", 0, 0, 0},
      {"4.4.7 two CRLs, the bad one", "TwoCRLsCACert", "ValidTwoCRLsTest7EE", "TwoCRLsCABadCRL",
       KRYN_E_CERT_INVALID, KRYN_REASON_CRL_ISSUER, 0},
      {"4.4.11 old CRL nextUpdate", "OldCRLnextUpdateCACert", "InvalidOldCRLnextUpdateTest11EE",
       "OldCRLnextUpdateCACRL", KRYN_E_CERT_INVALID, KRYN_REASON_CRL_EXPIRED, 0},
      {"4.4.12 pre-2000 CRL nextUpdate", "pre2000CRLnextUpdateCACert", "Invalidpre2000CRLnextUpdateTest12EE",
       "pre2000CRLnextUpdateCACRL", KRYN_E_CERT_INVALID, KRYN_REASON_CRL_EXPIRED, 0},
      {"4.4.13 GeneralizedTime nextUpdate", "GeneralizedTimeCRLnextUpdateCACert",
       "ValidGeneralizedTimeCRLnextUpdateTest13EE", "GeneralizedTimeCRLnextUpdateCACRL", 0, 0, 0},
      {"4.4.16 long serial, not revoked", "LongSerialNumberCACert", "ValidLongSerialNumberTest16EE",
       "LongSerialNumberCACRL", 0, 0, 0},
      {"4.4.17 long serial, not revoked", "LongSerialNumberCACert", "ValidLongSerialNumberTest17EE",
       "LongSerialNumberCACRL", 0, 0, 0},
      {"4.4.18 long serial, revoked", "LongSerialNumberCACert", "InvalidLongSerialNumberTest18EE",
       "LongSerialNumberCACRL", 0, 0, KRYN_REASON_REVOKED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Cert ca(ReadFile(DataPath(std::string("pkits/") + c.ca + ".crt")));
    Cert ee(ReadFile(DataPath(std::string("pkits/") + c.ee + ".crt")));
    const std::string name = std::string("ldap:///") + c.label;
    const int32_t rc = Admit(name, {ReadFile(DataPath(std::string("pkits/") + c.crl + ".crl"))}, ca, ee);
    EXPECT_EQ(rc, c.admit);
    EXPECT_EQ(FirstError(), c.admit_reason);
    if (rc != 0) continue;
    Check check;
    Decide(&check, name, ca, ee);
    EXPECT_EQ(check.outcome.invalidityReason, c.verdict);
    EXPECT_EQ(check.rc, c.verdict == 0 ? 0 : KRYN_E_CERT_INVALID);
  }
}

// ---- the serial index -----------------------------------------------------------

TEST(SerialIndexTest, TableSizes) {
  using krynt::crlcache::TableSizeFor;
  EXPECT_EQ(TableSizeFor(0), 61u);
  EXPECT_EQ(TableSizeFor(30), 61u);
  EXPECT_EQ(TableSizeFor(31), 103u);
  EXPECT_GT(TableSizeFor(10000), 20000u);
  EXPECT_LT(TableSizeFor(10000), 22000u);
  EXPECT_GT(TableSizeFor(1000000), 2000000u);
  EXPECT_LT(TableSizeFor(1000000), 2200000u);
  EXPECT_EQ(TableSizeFor(3000000), 5000011u);
  EXPECT_EQ(TableSizeFor(6000000), 6000000u);
  uint32_t previous = 0;
  std::size_t count = 0;
  for (const uint32_t *p = krynt::crlcache::primeArray; *p != 0; ++p, ++count) {
    EXPECT_GT(*p, previous);
    for (uint32_t d = 2; d * d <= *p; ++d) ASSERT_NE(*p % d, 0u) << *p;
    previous = *p;
  }
  EXPECT_EQ(previous, 5000011u);
  EXPECT_GT(count, 280u);
}

// The bucket computation without a division gives exactly the remainder, for
// every table size in use and for values at both ends of the range.
TEST(SerialIndexTest, FastModuloIsTheRemainder) {
  std::vector<uint32_t> divisors = {1, 2, 3, 61, 0x7FFFFFFF, 0xFFFFFFFF, 6000000};
  for (const uint32_t *p = krynt::crlcache::primeArray; *p != 0; ++p) divisors.push_back(*p);
  uint64_t state = 1;
  for (uint32_t d : divisors) {
    const uint64_t magic = krynt::crlcache::ModuloMagic(d);
    for (uint32_t v : {0u, 1u, d - 1, d, d + 1, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u}) {
      ASSERT_EQ(krynt::crlcache::FastModulo(v, magic, d), v % d) << v << " % " << d;
    }
    for (int i = 0; i < 2000; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const uint32_t v = static_cast<uint32_t>(state >> 32);
      ASSERT_EQ(krynt::crlcache::FastModulo(v, magic, d), v % d) << v << " % " << d;
    }
  }
}

crl_List *IndexedEntry(const Bytes &der, CX509 **out_crl) {
  crl_List *entry = MakeEntry("index", {der});
  EXPECT_EQ(krynt::crlcache::DecodeCRLNode(entry->crls, out_crl), 0);
  EXPECT_EQ(krynt::crlcache::IndexCRLNode(**out_crl, entry->crls), 0);
  return entry;
}

// Every serial libcrypto reads from a 300-entry CRL is found, at the index
// of the entry that carries it, and a serial the CRL does not list is not.
TEST(SerialIndexTest, FindsEveryEntryOfARealCRL) {
  const Bytes der = ReadFile(DataPath("crls/big.der"));
  CX509 *crl = nullptr;
  crl_List *entry = IndexedEntry(der, &crl);
  const uint32_t n = crl->GetNumberOfCRLEntries();
  ASSERT_EQ(n, 300u);
  const unsigned char *p = der.data();
  X509_CRL *reference = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(reference, nullptr);
  STACK_OF(X509_REVOKED) *revoked = X509_CRL_get_REVOKED(reference);
  ASSERT_EQ(sk_X509_REVOKED_num(revoked), 300);
  for (int k = 0; k < 300; ++k) {
    const ASN1_INTEGER *serial = X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(revoked, k));
    // The INTEGER's contents: its DER less the two header octets.
    const int len = i2d_ASN1_INTEGER(serial, nullptr);
    ASSERT_GT(len, 2);
    ASSERT_LT(len, 128);
    Bytes element(static_cast<std::size_t>(len));
    unsigned char *out = element.data();
    i2d_ASN1_INTEGER(serial, &out);
    const Bytes bytes(element.begin() + 2, element.end());
    CRLEntryView found;
    // libcrypto keeps the CRL's order; index 0 of ours is the last entry.
    EXPECT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, bytes.data(), bytes.size(), &found),
              static_cast<uint32_t>(300 - k));
  }
  X509_CRL_free(reference);
  const unsigned char absent[] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
  EXPECT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, absent, sizeof absent, nullptr), 0u);
  krynt::crlcache::FreeCacheEntry(entry);
}

// Unsigned hand-made CRLs: the index alone, without a signature check.
TEST(SerialIndexTest, EqualSerialsAndLongSerials) {
  namespace c = krynt::test::crls;
  {
    SCOPED_TRACE("ten thousand equal serials");
    c::CrlSpec spec;
    for (int i = 0; i < 10000; ++i) spec.entries.emplace_back(Bytes{0x01, 0x02, 0x03});
    spec.entries.emplace_back(Bytes{0x04});
    CX509 *crl = nullptr;
    crl_List *entry = IndexedEntry(c::Build(spec), &crl);
    const unsigned char dup[] = {0x01, 0x02, 0x03};
    // Index 0 is the CRL's last entry: serial 04; the lowest index of the
    // equal ones is 1.
    EXPECT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, dup, 3, nullptr), 2u);
    const unsigned char four[] = {0x04};
    EXPECT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, four, 1, nullptr), 1u);
    // Equal serials share one slot: nothing is pushed past its bucket.
    krynt::crlcache::FreeSerialIndex(entry->crls);
    krynt::crlcache::IndexStats stats;
    ASSERT_EQ(krynt::crlcache::BuildSerialIndex(*crl, entry->crls, &stats), 0);
    EXPECT_EQ(stats.collisions, 0u);
    EXPECT_EQ(stats.maxCollisions, 0u);
    EXPECT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, dup, 3, nullptr), 2u);
    krynt::crlcache::FreeCacheEntry(entry);
  }
  {
    SCOPED_TRACE("40-octet serials that differ only in their first 8 octets");
    Bytes a(40, 0x11), b(40, 0x11);
    b[0] = 0x22;
    c::CrlSpec spec;
    spec.entries.emplace_back(a);
    spec.entries.emplace_back(b);
    CX509 *crl = nullptr;
    crl_List *entry = IndexedEntry(c::Build(spec), &crl);
    // Every octet is hashed, not only the last ones.
    EXPECT_NE(krynt::crlcache::SerialHash64(a.data(), a.size()), krynt::crlcache::SerialHash64(b.data(), b.size()));
    EXPECT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, a.data(), a.size(), nullptr), 2u);
    EXPECT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, b.data(), b.size(), nullptr), 1u);
    Bytes c32(a.end() - 32, a.end());
    EXPECT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, c32.data(), c32.size(), nullptr), 0u);
    krynt::crlcache::FreeCacheEntry(entry);
  }
  {
    SCOPED_TRACE("no entries");
    c::CrlSpec spec;
    CX509 *crl = nullptr;
    crl_List *entry = IndexedEntry(c::Build(spec), &crl);
    EXPECT_EQ(entry->crls->tableSize, 61u);
    const unsigned char one[] = {0x01};
    EXPECT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, one, 1, nullptr), 0u);
    krynt::crlcache::FreeCacheEntry(entry);
  }
}

// Unsigned CRLs of sizes around one bucket and well past it: every serial
// is found at its own index and none of a set of unlisted ones is, with the
// entry's view read from the stored offset. The serials end alike and
// differ in their first octets (the old index hashed only the last 32).
TEST(SerialIndexTest, EverySizeFindsEveryEntry) {
  namespace c = krynt::test::crls;
  for (const uint32_t n : {1u, 4u, 5u, 6u, 11u, 1000u, 40000u}) {
    SCOPED_TRACE(n);
    auto serial_of = [](uint32_t k, unsigned char tag) {
      Bytes s(36, 0x55);
      s[0] = tag;
      s[1] = static_cast<unsigned char>(k >> 16);
      s[2] = static_cast<unsigned char>(k >> 8);
      s[3] = static_cast<unsigned char>(k);
      return s;
    };
    c::CrlSpec fields;
    for (uint32_t k = 0; k < n; ++k) fields.entries.emplace_back(serial_of(k, 0x11));
    CX509 *crl = nullptr;
    crl_List *entry = IndexedEntry(c::Build(fields), &crl);
    ASSERT_EQ(crl->GetNumberOfCRLEntries(), n);
    krynt::crlcache::FreeSerialIndex(entry->crls);
    krynt::crlcache::IndexStats stats;
    ASSERT_EQ(krynt::crlcache::BuildSerialIndex(*crl, entry->crls, &stats), 0);
    // At most a few in a hundred entries leave their home bucket.
    EXPECT_LE(stats.collisions, n / 10 + 1);
    for (uint32_t k = 0; k < n; ++k) {
      const Bytes s = serial_of(k, 0x11);
      CRLEntryView view;
      // Index 0 is the CRL's last entry.
      ASSERT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, s.data(), s.size(), &view), n - k) << k;
      ASSERT_EQ(Bytes(view.serial, view.serial + view.serialLength), s);
      const Bytes other = serial_of(k, 0x12);
      ASSERT_EQ(krynt::crlcache::FindSerial(*crl, entry->crls, other.data(), other.size(), nullptr), 0u) << k;
    }
    krynt::crlcache::FreeCacheEntry(entry);
  }
}

// ---- the table of caches -------------------------------------------------------

TEST(CacheTableTest, PrivateSlotsAreTakenLowestFirstAndReused) {
  int32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(KRYNT_CreateCRLCacheContext(&a), 0);
  ASSERT_EQ(KRYNT_CreateCRLCacheContext(&b), 0);
  EXPECT_EQ(b, a + 1);
  KRYNT_FreeCRLCacheContext(a);
  EXPECT_EQ(krynt::crlcache::CRLCacheAt(a), nullptr);
  ASSERT_EQ(KRYNT_CreateCRLCacheContext(&c), 0);
  EXPECT_EQ(c, a);
  KRYNT_FreeCRLCacheContext(b);
  KRYNT_FreeCRLCacheContext(c);
  EXPECT_EQ(KRYNT_CreateCRLCacheContext(nullptr), KRYN_E_BAD_PARAMETER);
  KRYNT_FreeCRLCacheContext(-1);
  KRYNT_FreeCRLCacheContext(2048);
  EXPECT_EQ(krynt::crlcache::CRLCacheAt(2048), nullptr);
}

TEST(CacheTableTest, AllPrivateSlotsInUse) {
  std::vector<int32_t> made;
  int32_t ctx = 0;
  while (made.size() < 2100 && KRYNT_CreateCRLCacheContext(&ctx) == 0) made.push_back(ctx);
  // Every private slot this process has not taken yet (all 2047 when this
  // test runs alone).
  ASSERT_FALSE(made.empty());
  EXPECT_LE(made.size(), 2047u);
  EXPECT_EQ(KRYNT_CreateCRLCacheContext(&ctx), KRYN_E_NO_MEMORY);
  for (int32_t m : made) KRYNT_FreeCRLCacheContext(m);
  ASSERT_EQ(KRYNT_CreateCRLCacheContext(&ctx), 0);
  EXPECT_EQ(ctx, made.front());
  KRYNT_FreeCRLCacheContext(ctx);
}

TEST(CacheTableTest, GlobalCacheIsFreedAndMadeAgain) {
  int32_t ctx = 0;
  ASSERT_EQ(KRYNT_CreateCRLCacheContext(&ctx), 0);  // makes the global cache too
  KRYNT_FreeCRLCacheContext(ctx);
  ASSERT_NE(krynt::crlcache::CRLCacheAt(0), nullptr);
  EXPECT_EQ(krynt::crlcache::createGlobalCRLCache(), KRYN_E_BAD_HANDLE);
  KRYNT_FreeCRLCacheContext(0);
  EXPECT_EQ(krynt::crlcache::CRLCacheAt(0), nullptr);
  EXPECT_EQ(krynt::crlcache::createGlobalCRLCache(), 0);
  EXPECT_NE(krynt::crlcache::CRLCacheAt(0), nullptr);
}

}  // namespace
}  // namespace krynt::test
