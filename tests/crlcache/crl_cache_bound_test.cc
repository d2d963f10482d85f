// The cache's bounds: at most so many CRLs and so many bytes, the least
// recently used entry released first, a share held by a reader kept alive
// through eviction and replacement, and the limits record that sets them.
#include <cstring>
#include <string>
#include <vector>

#include "core/crlcache/entry_index.h"
#include "core/text/keyed_hash.h"
#include "crlcache/crlcache_fixture.h"
#include "krynt_revocation.h"

namespace krynt::test {
namespace {

// Sets the cache bounds for one test and restores the defaults after it.
class CacheBounds {
 public:
  CacheBounds(uint32_t maxCRLs, uint64_t maxBytes) {
    KRYNT_REVOCATION_LIMITS limits{};
    limits.size = sizeof limits;
    limits.maxCachedCRLs = maxCRLs;
    limits.maxCacheBytes = maxBytes;
    EXPECT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  }
  ~CacheBounds() { KRYNT_SetRevocationLimits(nullptr); }
};

class CacheBoundTest : public CRLCacheTest {
 protected:
  std::string Name(int i) const { return "http://crl.example.test/dp" + std::to_string(i) + ".crl"; }
  uint32_t Entries() {
    uint32_t entries = 0;
    cache_->CountEntries(&entries, nullptr);
    return entries;
  }
  // Whether the cache holds a fresh CRL under `Name(i)`, which also makes
  // that entry the most recently used.
  bool Held(int i) { return Valid(Name(i), ca_); }
  std::size_t OneEntryBytes() {
    EXPECT_EQ(Admit("probe", {crl_}, ca_, ee_), 0);
    const std::size_t bytes = cache_->HeldBytes();
    KRYNT_FreeCRLCacheContext(context_);
    EXPECT_EQ(KRYNT_CreateCRLCacheContext(&context_), 0);
    cache_ = krynt::crlcache::CRLCacheAt(context_);
    return bytes;
  }

  Cert ca_{RevCert("ca")};
  Cert ee_{RevCert("ee")};
  Cert revoked_{RevCert("ee_revoked")};
  Bytes crl_ = RevFile("ca.crl");
};

TEST_F(CacheBoundTest, CountBoundReleasesTheLeastRecentlyUsed) {
  CacheBounds bounds(3, 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Admit(Name(i), {crl_}, ca_, ee_), 0);
  EXPECT_EQ(Entries(), 3u);
  ASSERT_TRUE(Held(0));  // 0 is now the most recent; 1 the least
  ASSERT_EQ(Admit(Name(3), {crl_}, ca_, ee_), 0);
  EXPECT_EQ(Entries(), 3u);
  EXPECT_FALSE(Held(1));
  EXPECT_TRUE(Held(0));
  EXPECT_TRUE(Held(2));
  EXPECT_TRUE(Held(3));
  // A replacement under the same key is no new entry and evicts nothing.
  ASSERT_EQ(Admit(Name(2), {crl_}, ca_, ee_), 0);
  uint32_t entries = 0, crls = 0;
  cache_->CountEntries(&entries, &crls);
  EXPECT_EQ(entries, 3u);
  EXPECT_EQ(crls, 3u);
  EXPECT_TRUE(Held(0));
  EXPECT_TRUE(Held(3));
}

// The bound counts CRLs, not entries: an entry of two CRLs counts twice.
TEST_F(CacheBoundTest, CountBoundCountsEveryCRLOfAnEntry) {
  CacheBounds bounds(3, 0);
  ASSERT_EQ(Admit(Name(0), {crl_, RevFile("ca_onlyca.crl")}, ca_, ee_), 0);
  ASSERT_EQ(Admit(Name(1), {crl_}, ca_, ee_), 0);
  uint32_t entries = 0, crls = 0;
  cache_->CountEntries(&entries, &crls);
  EXPECT_EQ(crls, 3u);
  ASSERT_EQ(Admit(Name(2), {crl_}, ca_, ee_), 0);
  cache_->CountEntries(&entries, &crls);
  EXPECT_EQ(entries, 2u);
  EXPECT_EQ(crls, 2u);
  EXPECT_FALSE(Held(0));
}

TEST_F(CacheBoundTest, ByteBoundHoldsWhatFits) {
  const std::size_t one = OneEntryBytes();
  ASSERT_GT(one, crl_.size());
  CacheBounds bounds(0, one * 5 / 2);
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(Admit(Name(i), {crl_}, ca_, ee_), 0);
    EXPECT_LE(cache_->HeldBytes(), one * 5 / 2);
  }
  EXPECT_EQ(Entries(), 2u);
  EXPECT_TRUE(Held(4));
  EXPECT_TRUE(Held(5));
  EXPECT_FALSE(Held(3));
}

// One CRL larger than the whole byte bound is still used, and alone.
TEST_F(CacheBoundTest, AnEntryLargerThanTheByteBoundIsKeptAlone) {
  CacheBounds bounds(0, 1);
  ASSERT_EQ(Admit(Name(0), {crl_}, ca_, ee_), 0);
  ASSERT_EQ(Admit(Name(1), {crl_}, ca_, ee_), 0);
  EXPECT_EQ(Entries(), 1u);
  EXPECT_TRUE(Held(1));
  Check c;
  Decide(&c, Name(1), ca_, revoked_);
  EXPECT_EQ(c.outcome.invalidityReason, KRYN_REASON_REVOKED);
}

// A reader's share outlives eviction and replacement: the entry it found
// still decides (under AddressSanitizer a freed CRL would be a fault here).
TEST_F(CacheBoundTest, AShareHeldByAReaderOutlivesEviction) {
  CacheBounds bounds(1, 0);
  ASSERT_EQ(Admit(Name(0), {crl_}, ca_, ee_), 0);
  const std::vector<unicode> name = Uni(Name(0));
  krynt::crlcache::EntryRef held;
  ASSERT_EQ(cache_->FindFresh(name.data(), false, ca_.data(), ca_.size(), nullptr, 0, &held), 0);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(Admit(Name(1), {crl_}, ca_, ee_), 0);  // evicts Name(0)
  ASSERT_EQ(Admit(Name(1), {crl_}, ca_, ee_), 0);  // and replaces Name(1)
  EXPECT_FALSE(Held(0));
  Check c;
  c.records[0].next = &c.records[1];
  c.node.errors = c.records;
  c.rc = VERIFY_CRL_CACHE::Decide(name.data(), held, &c.outcome, &c.node, false, revoked_.x509.GetSerialNumber(),
                                  revoked_.x509.GetSerialNumberLen(), nullptr, 0,
                                  VERIFY_CRL_CACHE::WhenStale::kRecord);
  EXPECT_EQ(c.rc, KRYN_E_CERT_INVALID);
  EXPECT_EQ(c.outcome.invalidityReason, KRYN_REASON_REVOKED);
}

// A CRL found fresh that is stale by the time of the decision: the
// verification's decision records nothing and asks for a new fetch, where
// the exported check records it as expired (and still looks the serial up).
TEST_F(CacheBoundTest, ACRLExpiredSinceItsLookUpAsksForANewFetch) {
  ASSERT_EQ(Admit(Name(0), {crl_}, ca_, ee_), 0);
  CX509 decoded;
  ASSERT_EQ(decoded.DecodeCRL(crl_.data(), static_cast<uint32_t>(crl_.size())), 0);
  const int64_t next = decoded.GetNextUpdateTime64();
  const std::vector<unicode> name = Uni(Name(0));
  krynt::crlcache::EntryRef found;
  ASSERT_EQ(cache_->FindFresh(name.data(), false, ca_.data(), ca_.size(), nullptr, next, &found), 0);
  struct Row {
    VERIFY_CRL_CACHE::WhenStale stale;
    int32_t rc;
    uint32_t reasons;
  } rows[] = {
      {VERIFY_CRL_CACHE::WhenStale::kRefetch, VERIFY_CRL_CACHE::kStaleCRL, 0},
      {VERIFY_CRL_CACHE::WhenStale::kRecord, KRYN_E_CERT_INVALID, 2},  // expired, revoked
  };
  for (const Row &row : rows) {
    Check c;
    c.records[0].next = &c.records[1];
    c.records[1].next = &c.records[2];
    c.node.errors = c.records;
    c.rc = VERIFY_CRL_CACHE::Decide(name.data(), found, &c.outcome, &c.node, false, revoked_.x509.GetSerialNumber(),
                                    revoked_.x509.GetSerialNumberLen(), nullptr, next + 1, row.stale);
    EXPECT_EQ(c.rc, row.rc);
    EXPECT_EQ(c.node.numErrors, row.reasons);
  }
}

// The share addCRL hands out is the entry as stored, even when the bound
// lets it stay no longer than the next admission.
TEST_F(CacheBoundTest, AdmissionHandsOutWhatItStored) {
  CacheBounds bounds(1, 0);
  krynt::crlcache::EntryRef stored;
  ASSERT_EQ(cache_->addCRL(&errors_, MakeEntry(Name(0), {crl_}), ca_.data(), ca_.size(), &ee_.x509, nullptr, 0,
                           false, &stored),
            0);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(Admit(Name(1), {crl_}, ca_, ee_), 0);
  EXPECT_FALSE(Held(0));
  EXPECT_EQ(stored->crls(), 1u);
  EXPECT_NE(stored->entry().crls->decodedCRL, nullptr);
}

// Names compare without case in the hashed look-up as they did in the scan.
TEST_F(CacheBoundTest, NamesDifferingInCaseAreOneEntry) {
  ASSERT_EQ(Admit("HTTP://CRL.Example.TEST/A.crl", {crl_}, ca_, ee_), 0);
  EXPECT_TRUE(Valid("http://crl.example.test/a.crl", ca_));
  ASSERT_EQ(Admit("http://crl.example.test/a.CRL", {crl_}, ca_, ee_), 0);
  EXPECT_EQ(Entries(), 1u);
  // A name that only shares a prefix is another entry.
  EXPECT_FALSE(Valid("http://crl.example.test/a.crl2", ca_));
  EXPECT_FALSE(Valid("http://crl.example.test/a.cr", ca_));
}

TEST(RevocationLimitsRecord, CacheBoundsAndRefresh) {
  KRYNT_REVOCATION_LIMITS limits{};
  limits.size = sizeof limits;
  ASSERT_EQ(sizeof limits, KRYN_REVOCATION_LIMITS_SIZE_3);
  ASSERT_EQ(KRYNT_SetRevocationLimits(nullptr), 0);
  ASSERT_EQ(KRYNT_GetRevocationLimits(&limits), 0);
  EXPECT_EQ(limits.maxCachedCRLs, 4096u);
  EXPECT_EQ(limits.maxCacheBytes, 256ull << 20);
  EXPECT_EQ(limits.refreshAheadSeconds, KRYN_REVOCATION_REFRESH_AHEAD);
  EXPECT_EQ(limits.maxIssuerEntries, KRYN_REVOCATION_MAX_ISSUER_ENTRIES);

  limits.maxCachedCRLs = 7;
  limits.maxCacheBytes = 5ull << 32;  // past 32 bits
  limits.refreshAheadSeconds = 9;
  limits.maxIssuerEntries = 2;
  ASSERT_EQ(KRYNT_SetRevocationLimits(&limits), 0);
  KRYNT_REVOCATION_LIMITS read{};
  read.size = sizeof read;
  ASSERT_EQ(KRYNT_GetRevocationLimits(&read), 0);
  EXPECT_EQ(read.maxCachedCRLs, 7u);
  EXPECT_EQ(read.maxCacheBytes, 5ull << 32);
  EXPECT_EQ(read.refreshAheadSeconds, 9u);
  EXPECT_EQ(read.maxIssuerEntries, 2u);

  // A caller of the second form keeps the third form's field at its default
  // and is not written past its own size.
  {
    unsigned char second_buffer[sizeof(KRYNT_REVOCATION_LIMITS)];
    std::memcpy(second_buffer, &limits, sizeof limits);
    auto *second = reinterpret_cast<KRYNT_REVOCATION_LIMITS *>(second_buffer);
    second->size = KRYN_REVOCATION_LIMITS_SIZE_2;
    ASSERT_EQ(KRYNT_SetRevocationLimits(second), 0);
    ASSERT_EQ(KRYNT_GetRevocationLimits(&read), 0);
    EXPECT_EQ(read.maxCachedCRLs, 7u);
    EXPECT_EQ(read.maxIssuerEntries, KRYN_REVOCATION_MAX_ISSUER_ENTRIES);
    std::memset(second_buffer, 0xA5, sizeof second_buffer);
    second->size = KRYN_REVOCATION_LIMITS_SIZE_2;
    ASSERT_EQ(KRYNT_GetRevocationLimits(second), 0);
    for (std::size_t i = KRYN_REVOCATION_LIMITS_SIZE_2; i < sizeof second_buffer; ++i)
      EXPECT_EQ(second_buffer[i], 0xA5) << i;
  }

  // A caller of the first form sets its own fields; the later ones go back
  // to their defaults, and its record is not written past its size.
  unsigned char buffer[sizeof(KRYNT_REVOCATION_LIMITS)];
  std::memset(buffer, 0xA5, sizeof buffer);
  auto *first = reinterpret_cast<KRYNT_REVOCATION_LIMITS *>(buffer);
  first->size = KRYN_REVOCATION_LIMITS_SIZE_1;
  first->maxCRLsPerEntry = 3;
  first->verificationDeadlineMs = 1000;
  first->ocspMaxAgeSeconds = 60;
  first->failedFetchHoldMs = 10;
  ASSERT_EQ(KRYNT_SetRevocationLimits(first), 0);
  ASSERT_EQ(KRYNT_GetRevocationLimits(&read), 0);
  EXPECT_EQ(read.maxCRLsPerEntry, 3u);
  EXPECT_EQ(read.maxCachedCRLs, 4096u);
  EXPECT_EQ(read.maxCacheBytes, 256ull << 20);
  std::memset(buffer, 0xA5, sizeof buffer);
  first->size = KRYN_REVOCATION_LIMITS_SIZE_1;
  ASSERT_EQ(KRYNT_GetRevocationLimits(first), 0);
  for (std::size_t i = KRYN_REVOCATION_LIMITS_SIZE_1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xA5) << i;
  ASSERT_EQ(KRYNT_SetRevocationLimits(nullptr), 0);
}

// The keyed hash of pieces is the hash of their concatenation, wherever the
// cuts fall (the look-up key is hashed as name and issuer in two pieces).
TEST(KeyedHash, PiecesHashAsTheirConcatenation) {
  std::vector<unsigned char> data(41);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37 + 1);
  for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 16u, 41u}) {
    krynt::text::KeyedHash whole;
    whole.Add(data.data(), len);
    const uint64_t expected = whole.Finish();
    for (std::size_t a = 0; a <= len; ++a) {
      for (std::size_t b = a; b <= len; ++b) {
        krynt::text::KeyedHash pieces;
        pieces.Add(data.data(), a);
        pieces.Add(data.data() + a, b - a);
        pieces.Add(data.data() + b, len - b);
        ASSERT_EQ(pieces.Finish(), expected) << len << " " << a << " " << b;
      }
    }
  }
  // A change in any byte or in the length changes the hash.
  krynt::text::KeyedHash a, b, c;
  a.Add(data.data(), 16);
  b.Add(data.data(), 15);
  data[3] ^= 1;
  c.Add(data.data(), 16);
  EXPECT_NE(a.Finish(), b.Finish());
  EXPECT_NE(a.Finish(), c.Finish());
}

}  // namespace
}  // namespace krynt::test
