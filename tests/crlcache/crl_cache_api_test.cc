// The exported calls that admit CRLs to a cache and decide a certificate
// against them, on the certificates and CRLs of tests/data/revocation: what
// is admitted and refused with which reason, the look-up's records, and the
// argument checks (every refusal still releases the list; the ASan build
// shows a leak or a double free).
#include <gtest/gtest.h>

#include "crlcache/crlcache_fixture.h"
#include "krynt_fetch.h"
#include "krynt_verify.h"

namespace krynt::test {
namespace {

// The tests put CRLs into a cache through the exported calls and then ask that cache about
// certificates. Add admits one CRL for a subject under the name "dp", and Check looks a
// certificate up under the same name and gathers the error records. Both work on context_, the
// handle held by the base fixture, so whatever one step admits is still there for the next. A test
// that needs an empty cache therefore frees the context and creates a new one.
class CrlCacheApiTest : public CRLCacheTest {
 protected:
  // Adds `crl` for `subject` under "dp"; the reason of a refusal in *reason.
  int32_t Add(const std::string &crl, const Bytes &issuer, const Bytes &subject, uint32_t *reason,
              KRYNT_ENHANCED_VERIFY_OPTIONS *options = nullptr) {
    // MakeEntry builds a new list for each call, and the call takes it over, so nothing here frees
    // it afterwards.
    return KRYNT_AddCRLsToCache(context_, MakeEntry("dp", {RevFile(crl)}), issuer.data(),
                                static_cast<uint32_t>(issuer.size()), subject.data(),
                                static_cast<uint32_t>(subject.size()), options, reason);
  }
  // Decides `subject` against "dp"; its records in *out.
  int32_t Check(const Bytes &subject, const Bytes &issuer, std::vector<KRYN_ERROR> *out,
                KRYNT_ENHANCED_VERIFY_OPTIONS *options = nullptr) {
    // Clearing the records first lets a test reuse one vector for several look-ups. The links are
    // set after assign because it may move the storage; the third record's next stays null and
    // ends the list.
    out->assign(3, KRYN_ERROR{});
    (*out)[0].next = &(*out)[1];
    (*out)[1].next = &(*out)[2];
    KRYN_CertChain node{};
    node.cert = const_cast<unsigned char *>(subject.data());
    node.certLen = static_cast<uint32_t>(subject.size());
    node.errors = out->data();
    const std::vector<unicode> name = Uni("dp");
    const int32_t rc = KRYNT_CheckCertificateWithCRLCache(context_, name.data(), &node, issuer.data(),
                                                          static_cast<uint32_t>(issuer.size()), options);
    // Keeps just the records the call counted, so an empty vector means none. Read them by index:
    // the last one's next may still point past the new end.
    out->resize(node.numErrors);
    return rc;
  }
};

TEST_F(CrlCacheApiTest, AdmissionAndLookUp) {
  // A CRL can be admitted and still be unable to decide. The delta CRL alone, and the CA-only CRL
  // asked about an end entity, both give 0 from Add but "not found" from Check.
  struct Case {
    const char *label, *subject, *issuer, *crl;
    // Where add is an error the loop never reaches the look-up, so the 0 in check has no meaning
    // in those rows.
    int32_t add, check;
    uint32_t reason;  // of the refusal, or the first recorded one
  } cases[] = {
      {"listed", "ee_revoked", "ca", "ca.crl", 0, KRYN_E_CERT_INVALID, KRYN_REASON_REVOKED},
      {"not listed", "ee", "ca", "ca.crl", 0, 0, 0},
      {"stale CRL", "ee", "ca", "ca_expired.crl", KRYN_E_CERT_INVALID, 0, KRYN_REASON_CRL_EXPIRED},
      {"another issuer's CRL", "ee_other", "other_ca", "ca.crl", KRYN_E_CERT_INVALID, 0, KRYN_REASON_CRL_ISSUER},
      {"only a delta CRL", "ee", "ca", "ca_delta.crl", 0, KRYN_E_CERT_INVALID, KRYN_REASON_CRL_NOT_FOUND},
      {"a CA on a CA-only CRL", "sub_ca", "ca", "ca_onlyca.crl", 0, KRYN_E_CERT_INVALID, KRYN_REASON_REVOKED},
      {"an end entity on a CA-only CRL", "ee", "ca", "ca_onlyca.crl", 0, KRYN_E_CERT_INVALID,
       KRYN_REASON_CRL_NOT_FOUND},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Each case needs an empty cache: ca.crl from the first row would otherwise still be found
    // under "dp" and answer for the delta-only row.
    KRYNT_FreeCRLCacheContext(context_);
    ASSERT_EQ(KRYNT_CreateCRLCacheContext(&context_), 0);
    const Bytes subject = RevCert(c.subject), issuer = RevCert(c.issuer);
    // Starting from 99 shows that the call writes the reason itself, including the 0 on success.
    uint32_t reason = 99;
    EXPECT_EQ(Add(c.crl, issuer, subject, &reason), c.add);
    if (c.add != 0) {
      EXPECT_EQ(reason, c.reason);
      continue;
    }
    EXPECT_EQ(reason, 0u);
    std::vector<KRYN_ERROR> records;
    EXPECT_EQ(Check(subject, issuer, &records), c.check);
    if (c.reason == 0) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records[0].reason, c.reason);
    }
  }
}

TEST_F(CrlCacheApiTest, RevocationDetailsAndGrace) {
  const Bytes ca = RevCert("ca"), revoked = RevCert("ee_revoked"), good = RevCert("ee");
  uint32_t reason = 0;
  ASSERT_EQ(Add("ca.crl", ca, revoked, &reason), 0);
  std::vector<KRYN_ERROR> records;
  ASSERT_EQ(Check(revoked, ca, &records), KRYN_E_CERT_INVALID);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].crlReason, 1u);            // keyCompromise
  EXPECT_EQ(records[0].invalidityTime, 1717200000);  // 2024-06-01, the entry's invalidity date
  EXPECT_NE(records[0].revocationTime, 0);
  // Another issuer's certificate never finds this issuer's entry.
  EXPECT_EQ(Check(RevCert("ee_other"), RevCert("other_ca"), &records), KRYN_E_CERT_INVALID);
  // Check cleared the vector, so this record comes from the second look-up and not from the
  // revoked certificate above.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].reason, KRYN_REASON_CRL_NOT_FOUND);

  // A stale CRL within a grace period is admitted, and decides.
  int32_t grace = 1000000000;
  // The options hold a pointer to grace, so the variable must outlive the calls that use them.
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.crlGracePeriod = &grace;
  // The new cache drops the current ca.crl, so only the stale CRL can decide the next look-ups.
  KRYNT_FreeCRLCacheContext(context_);
  ASSERT_EQ(KRYNT_CreateCRLCacheContext(&context_), 0);
  ASSERT_EQ(Add("ca_expired.crl", ca, good, &reason, &options), 0);
  EXPECT_EQ(Check(good, ca, &records, &options), 0);
  // Without the grace period the same CRL is stale at the look-up.
  EXPECT_EQ(Check(good, ca, &records), KRYN_E_CERT_INVALID);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].reason, KRYN_REASON_CRL_EXPIRED);
}

TEST_F(CrlCacheApiTest, ArgumentChecks) {
  const Bytes ca = RevCert("ca"), ee = RevCert("ee");
  uint32_t reason = 0;
  const auto n = [](const Bytes &b) { return static_cast<uint32_t>(b.size()); };
  EXPECT_EQ(KRYNT_AddCRLsToCache(context_, nullptr, ca.data(), n(ca), ee.data(), n(ee), nullptr, &reason),
            KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_AddCRLsToCache(context_, MakeEntry("dp", {RevFile("ca.crl")}), nullptr, 0, ee.data(), n(ee),
                                 nullptr, &reason),
            KRYN_E_BAD_PARAMETER);
  // The reason pointer is required, even for a caller with no interest in it.
  EXPECT_EQ(KRYNT_AddCRLsToCache(context_, MakeEntry("dp", {RevFile("ca.crl")}), ca.data(), n(ca), ee.data(), n(ee),
                                 nullptr, nullptr),
            KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_AddCRLsToCache(context_, MakeEntry("", {RevFile("ca.crl")}), ca.data(), n(ca), ee.data(), n(ee),
                                 nullptr, &reason),
            KRYN_E_BAD_PARAMETER);
  // The outer length says 3 bytes but only 2 follow, so the subject certificate cannot be decoded.
  // The test asks for some error, not a particular one.
  const Bytes junk = {0x30, 0x03, 0x02, 0x01};
  EXPECT_NE(KRYNT_AddCRLsToCache(context_, MakeEntry("dp", {RevFile("ca.crl")}), ca.data(), n(ca), junk.data(),
                                 n(junk), nullptr, &reason),
            0);
  EXPECT_EQ(KRYNT_AddCRLsToCache(2047, MakeEntry("dp", {RevFile("ca.crl")}), ca.data(), n(ca), ee.data(), n(ee),
                                 nullptr, &reason),
            KRYN_E_BAD_HANDLE);
  // 30 00 is a well-formed empty SEQUENCE with none of a CRL's fields. Bad CRL content is reported
  // as an invalid certificate plus a reason, unlike the bad arguments above.
  EXPECT_EQ(KRYNT_AddCRLsToCache(context_, MakeEntry("dp", {Bytes{0x30, 0x00}}), ca.data(), n(ca), ee.data(), n(ee),
                                 nullptr, &reason),
            KRYN_E_CERT_INVALID);
  EXPECT_EQ(reason, KRYN_REASON_CRL_DECODE);

  KRYN_CertChain node{};
  node.cert = const_cast<unsigned char *>(ee.data());
  node.certLen = n(ee);
  const std::vector<unicode> name = Uni("dp");
  EXPECT_EQ(KRYNT_CheckCertificateWithCRLCache(context_, nullptr, &node, ca.data(), n(ca), nullptr),
            KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_CheckCertificateWithCRLCache(context_, name.data(), nullptr, ca.data(), n(ca), nullptr),
            KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_CheckCertificateWithCRLCache(2047, name.data(), &node, ca.data(), n(ca), nullptr),
            KRYN_E_BAD_HANDLE);
  // Nothing admitted: not found, recorded even without error records.
  EXPECT_EQ(KRYNT_CheckCertificateWithCRLCache(context_, name.data(), &node, ca.data(), n(ca), nullptr),
            KRYN_E_CERT_INVALID);
  // The refused calls above were given the same node, so a count of exactly 1 shows they left no
  // record behind.
  EXPECT_EQ(node.numErrors, 1u);

  // The starting value is a non-null marker that must never be followed; finding null afterwards
  // proves that the call clears the output even when it refuses.
  crl_List *list = reinterpret_cast<crl_List *>(1);
  EXPECT_EQ(KRYNT_FetchCRL(nullptr, &list), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(KRYNT_FetchCRL("ftp://crl.example.test/x.crl", &list), KRYN_E_NOT_SUPPORTED);
  // The scheme is accepted here, but the URL is 24 + 240 = 264 characters long, which is refused
  // as a bad parameter and not as unsupported.
  EXPECT_EQ(KRYNT_FetchCRL(("http://crl.example.test/" + std::string(240, 'a')).c_str(), &list),
            KRYN_E_BAD_PARAMETER);
  // Freeing a null list must do nothing; the check is that the call returns.
  KRYNT_FreeCRLList(nullptr);
}

}  // namespace
}  // namespace krynt::test
