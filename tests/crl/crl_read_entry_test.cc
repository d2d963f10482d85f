// Reading a CRL entry by entry through the exported calls, without a record
// kept per entry (KRYNT_CRLReadEntry), and decoding it in the caller's
// buffer (KRYNT_CRLDecodeInPlace): the same answers as the indexed entry
// queries, the memory of one entry, and input that aliases what the
// context handed out.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "crl/crl_builder.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using crls::Build;
using crls::CrlSpec;
using crls::InvalidityDate;
using crls::Reason;

// What the entry queries say of the current entry.
struct EntryText {
  std::string serial, date, extensions;
  int32_t reason_rc = 0, invalidity_rc = 0;
  uint32_t reason = 0;
  int64_t invalidity = 0;
  bool operator==(const EntryText &) const = default;
};

std::string TmText(const struct tm *t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
                t->tm_hour, t->tm_min, t->tm_sec);
  return buf;
}

EntryText CurrentEntry(uint32_t h, const unsigned char *serial, uint32_t serial_len, const struct tm *date,
                       uint32_t count) {
  EntryText e;
  e.serial = ToHex(Bytes(serial, serial + serial_len));
  e.date = TmText(date);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t type = 0, length = 0;
    const unicode *oid = nullptr;
    unsigned char critical = 0;
    const unsigned char *value = nullptr;
    if (KRYNT_CRLEntryExtensionInfo(h, i, &type, &oid, &critical, &length, &value) != 0) {
      e.extensions += "(unreadable)";
      continue;
    }
    e.extensions += std::to_string(type) + " " + Utf8(oid) + (critical ? " critical " : " ") +
                    ToHex(Bytes(value, value + length)) + "; ";
  }
  e.reason_rc = KRYNT_CRLReasonCodeInfo(h, &e.reason);
  const struct tm *id = nullptr;
  const int32_t *it = nullptr;
  e.invalidity_rc = KRYNT_CRLInvalidityDateInfo(h, &id, &it);
  if (e.invalidity_rc == 0) e.invalidity = *it;
  return e;
}

// Every entry read both ways; the 64-bit revocation seconds agree with the
// calendar fields.
void ExpectSameEntries(uint32_t h, uint32_t n) {
  for (uint32_t pos = 0; pos < n; ++pos) {
    SCOPED_TRACE("position " + std::to_string(pos));
    const unsigned char *s1 = nullptr, *s2 = nullptr;
    uint32_t l1 = 0, l2 = 0, c1 = 0, c2 = 0;
    const struct tm *d1 = nullptr, *d2 = nullptr;
    int64_t seconds = 0;
    ASSERT_EQ(KRYNT_CRLEntryInfo(h, n - 1 - pos, &s1, &l1, &d1, nullptr, &c1), 0);
    const EntryText indexed = CurrentEntry(h, s1, l1, d1, c1);
    ASSERT_EQ(KRYNT_CRLReadEntry(h, pos, &s2, &l2, &d2, &seconds, &c2), 0);
    const EntryText read = CurrentEntry(h, s2, l2, d2, c2);
    EXPECT_EQ(read, indexed) << indexed.serial << " " << indexed.extensions;
    struct tm copy = *d2;
    EXPECT_EQ(seconds, static_cast<int64_t>(timegm(&copy)));
  }
}

CrlSpec MixedEntries(uint32_t n) {
  CrlSpec s;
  for (uint32_t i = 0; i < n; ++i) {
    std::vector<Bytes> x;
    if (i % 2 == 0) x.push_back(Reason(static_cast<unsigned char>(i % 11)));
    if (i % 5 == 0) x.push_back(InvalidityDate("20251001000000Z"));
    if (i % 7 == 0) x.push_back(certs::Extension("1.3.6.1.4.1.99999.7", i % 14 == 0, Bytes{0x05, 0x00}));
    s.entries.push_back({Bytes{0x01, static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)},
                         i % 3 == 0 ? certs::GeneralizedTime("20600101000000Z") : certs::UtcTime("251101101500Z"),
                         x});
  }
  return s;
}

class CrlContext : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(KRYNT_CRLCreateContext(&h_), 0); }
  void TearDown() override { KRYNT_CRLFreeContext(h_); }
  int32_t DecodeInPlace(const Bytes &der, uint32_t *entries, const unsigned char **tbs = nullptr) {
    return KRYNT_CRLDecodeInPlace(h_, der.data(), static_cast<uint32_t>(der.size()), tbs, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, entries,
                                  nullptr);
  }
  int32_t DecodeCopy(const unsigned char *p, std::size_t n, uint32_t *entries, const unsigned char **tbs = nullptr) {
    return KRYNT_CRLDecode(h_, p, static_cast<uint32_t>(n), tbs, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, entries, nullptr);
  }
  uint32_t h_ = 0;
};

TEST_F(CrlContext, ReadEntryAgreesWithTheIndexedQueries) {
  // CRLs of openssl and one built here with every kind of entry.
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (const char *name : {"revocation/ca.crl", "revocation/ca_delta.crl", "revocation/ca_indirect.crl"})
    inputs.emplace_back(name, ReadFile(DataPath(name)));
  inputs.emplace_back("mixed", Build(MixedEntries(300)));
  for (const auto &[name, der] : inputs) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(der.empty());
    uint32_t n = 0;
    ASSERT_EQ(DecodeInPlace(der, &n), 0);
    ExpectSameEntries(h_, n);
    // The same after a copying decode.
    ASSERT_EQ(DecodeCopy(der.data(), der.size(), &n), 0);
    ExpectSameEntries(h_, n);
  }
}

TEST_F(CrlContext, ReadEntryInAnyOrderAndAtTheEdges) {
  const Bytes der = Build(MixedEntries(40));
  uint32_t n = 0;
  const unsigned char *serial = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(KRYNT_CRLReadEntry(h_, 0, &serial, &length, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  ASSERT_EQ(DecodeInPlace(der, &n), 0);
  ASSERT_EQ(n, 40u);
  // Jumps back and forth, then on from a jump.
  for (uint32_t pos : {39u, 0u, 17u, 18u, 19u, 3u, 39u}) {
    ASSERT_EQ(KRYNT_CRLReadEntry(h_, pos, &serial, &length, nullptr, nullptr, nullptr), 0) << pos;
    EXPECT_EQ(ToHex(Bytes(serial, serial + length)),
              ToHex(Bytes{0x01, static_cast<unsigned char>(pos >> 8), static_cast<unsigned char>(pos)}));
  }
  EXPECT_EQ(KRYNT_CRLReadEntry(h_, 40, &serial, &length, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  // A new decode starts again at the first entry.
  CrlSpec empty;
  const Bytes none = Build(empty);
  ASSERT_EQ(DecodeInPlace(none, &n), 0);
  EXPECT_EQ(KRYNT_CRLReadEntry(h_, 0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(KRYNT_CRLReadEntry(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_HANDLE);
}

TEST(CrlReadEntry, KeepsTheMemoryOfOneEntry) {
  const uint32_t n = 20000;
  const Bytes der = Build(MixedEntries(n));
  CX509 read, indexed;
  ASSERT_EQ(read.DecodeCRLInPlace(der.data(), der.size()), 0);
  ASSERT_EQ(indexed.DecodeCRL(der.data(), der.size()), 0);
  // In place: no copy of the CRL.
  EXPECT_GE(read.GetUnsignedCRL(), der.data());
  EXPECT_LT(read.GetUnsignedCRL(), der.data() + der.size());
  EXPECT_LT(read.StorageBytes(), 4096u);
  for (uint32_t pos = 0; pos < n; ++pos) {
    uint32_t count = 0;
    ASSERT_EQ(read.CRLReadEntry(pos, nullptr, nullptr, nullptr, nullptr, &count), 0);
    if (count != 0) ASSERT_EQ(read.CRLEntryExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(indexed.CRLEntryInfo(n - 1 - pos, nullptr, nullptr, nullptr, nullptr, &count), 0);
    if (count != 0) ASSERT_EQ(indexed.CRLEntryExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  }
  // One entry's records at a time, against a record per entry.
  EXPECT_LT(read.StorageBytes(), 64u * 1024);
  EXPECT_GT(indexed.StorageBytes(), der.size() + 40u * n);
}

TEST_F(CrlContext, InputInsideTheContextsOwnCopyIsReadSafely) {
  // A CRL carried whole as the value of an entry extension of a CRL larger
  // than the storage a decode keeps for the next one: the reset of a new
  // decode frees the copy the value points into.
  const Bytes inner = Build(MixedEntries(3));
  CrlSpec outer = MixedEntries(30000);
  outer.entries[0].extensions = {certs::Extension("1.3.6.1.4.1.99999.8", false, inner)};
  const Bytes der = Build(outer);
  ASSERT_GT(der.size(), 512u * 1024);
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "copied");
    uint32_t n = 0, count = 0, length = 0;
    ASSERT_EQ(DecodeCopy(der.data(), der.size(), &n), 0);
    ASSERT_EQ(KRYNT_CRLReadEntry(h_, 0, nullptr, nullptr, nullptr, nullptr, &count), 0);
    ASSERT_EQ(count, 1u);
    const unsigned char *value = nullptr;
    ASSERT_EQ(KRYNT_CRLEntryExtensionInfo(h_, 0, nullptr, nullptr, nullptr, &length, &value), 0);
    ASSERT_EQ(Bytes(value, value + length), inner);
    n = 0;
    const int32_t rc = in_place ? KRYNT_CRLDecodeInPlace(h_, value, length, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, &n, nullptr)
                                : DecodeCopy(value, length, &n);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(n, 3u);
    ExpectSameEntries(h_, n);
  }
}

}  // namespace
}  // namespace krynt::test
