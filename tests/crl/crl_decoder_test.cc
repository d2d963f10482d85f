// The CRL decoder on hand-made CRLs: the fields, the version and signature
// algorithm rules, times on both sides of the 32-bit range, the entry
// walk, the entry and CRL extension queries, and the input checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "core/decode/cx509.h"
#include "crl/crl_builder.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using namespace crls;

// Converts the decoder's unicode strings through Utf8 so that expectations can be written as plain
// literals.
std::string Text(const unicode *s) { return Utf8(s); }

// The shared fixture. In encoding order the serials are 01, 02 and 03, the dates are one day apart
// from 1 November 2025, and the entries carry 0, 1 and 2 extensions. The decoder numbers entries
// from the last, so index i has serial 3 - i and 2 - i extensions. Many tests rely on these
// numbers, so changing an entry here changes their expectations.
CrlSpec ThreeEntries() {
  CrlSpec s;
  s.entries = {{Bytes{0x01}}, {Bytes{0x02}, UtcTime("251102101500Z"), {Reason(1)}},
               {Bytes{0x03}, UtcTime("251103101500Z"), {Reason(4), InvalidityDate("20251001000000Z")}}};
  s.extensions = {CrlNumber(Bytes{0x10, 0x00})};
  return s;
}

std::string Serial(CX509 &x, uint32_t index) {
  const unsigned char *serial = nullptr;
  uint32_t len = 0;
  if (x.CRLEntryInfo(index, &serial, &len, nullptr, nullptr, nullptr) != 0) return "<none>";
  return ToHex(serial, len);
}

TEST(CrlDecode, ReadsEveryField) {
  const CrlSpec s = ThreeEntries();
  const Bytes der = Build(s);
  CX509 x;
  const unsigned char *tbs = nullptr, *sig = nullptr;
  uint32_t tbs_len = 0, sig_type = 99, sig_len = 0, version = 0, entries = 0, exts = 0;
  const unicode *oid = nullptr, *issuer = nullptr;
  const struct tm *this_date = nullptr, *next_date = nullptr;
  const int32_t *this_time = nullptr, *next_time = nullptr;
  // Done by hand and not through DecodeCopy because this test passes the output pointers to
  // DecodeCRL itself. The buffer has exactly the input's size here too.
  std::unique_ptr<unsigned char[]> copy(new unsigned char[der.size()]);
  std::memcpy(copy.get(), der.data(), der.size());
  ASSERT_EQ(x.DecodeCRL(copy.get(), der.size(), &tbs, &tbs_len, &sig_type, &oid, &sig, &sig_len, &version, &issuer,
                        &this_date, &this_time, &next_date, &next_time, &entries, &exts),
            0);
  copy.reset();  // the decoder keeps its own copy
  // The expected bytes are the whole TBSCertList with its own tag and length, because that
  // complete element is what a CRL signature is computed over.
  const Bytes expected_tbs = TbsCertList(s);
  EXPECT_EQ(Bytes(tbs, tbs + tbs_len), expected_tbs);
  EXPECT_EQ(sig_type, static_cast<uint32_t>(KRYN_SIG_ALG_SHA256_RSA));
  EXPECT_EQ(Text(oid), "{1 2 840 113549 1 1 11}");
  // The BIT STRING contents are 00 DE AD BE EF. The leading octet counts unused bits and is not
  // part of the signature, so the reported value starts at DE.
  EXPECT_EQ(ToHex(sig, sig_len), "DE AD BE EF");
  // The INTEGER in the CRL is 1; the decoder reports the encoded number plus one, so v2 reads as
  // 2.
  EXPECT_EQ(version, 2u);
  EXPECT_EQ(Text(issuer), "C=US.CN=Test CRL Issuer");
  // struct tm counts years from 1900 and months from 0: 2026 is 126 and December is 11.
  EXPECT_EQ(this_date->tm_year, 126);
  EXPECT_EQ(this_date->tm_mon, 11);
  EXPECT_EQ(this_date->tm_mday, 1);
  EXPECT_EQ(this_date->tm_hour, 12);
  // Both times lie below 2147483647, so the 32-bit values are exact here. They differ by 2678400
  // seconds, the 31 days from 1 December 2026 to 1 January 2027, both at noon.
  EXPECT_EQ(*this_time, 1796126400);
  EXPECT_EQ(*next_time, 1798804800);
  EXPECT_EQ(next_date->tm_year, 127);
  EXPECT_EQ(entries, 3u);
  EXPECT_EQ(exts, 1u);
  EXPECT_TRUE(x.HasNextUpdate());
  // The raw issuer is the Name as encoded, including its SEQUENCE header, so it can be compared
  // octet by octet with the name that went in.
  EXPECT_EQ(Bytes(x.GetASN1CRLIssuerName(), x.GetASN1CRLIssuerName() + x.GetASN1CRLIssuerNameLen()), s.issuer);
}

// The version does not decide whether a CRL decodes: each row succeeds, and a version the decoder
// does not recognise is reported as 0. A caller that cares about the version has to look at the
// number, not at the return code.
TEST(CrlDecode, VersionRule) {
  struct Case {
    bool present;
    Bytes contents;
    uint32_t version;
  };
  // The accepted form is one octet holding 0 or 1. The contents 00 01 also have the value 1, yet
  // they give 0 because they take two octets; FF would be -1. In the first row the contents are
  // unused, since the builder leaves the field out.
  const Case cases[] = {
      {false, {}, 0},                   // a version 1 CRL without the field
      {true, Bytes{0x00}, 1},           // explicit version 1
      {true, Bytes{0x01}, 2},           // version 2
      {true, Bytes{0x02}, 0},           // would be version 3
      {true, Bytes{0x00, 0x01}, 0},     // not a one-octet INTEGER
      {true, Bytes{0xFF}, 0},
  };
  for (const Case &c : cases) {
    CrlSpec s;
    s.has_version = c.present;
    s.version = c.contents;
    CX509 x;
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << ToHex(c.contents);
    EXPECT_EQ(x.GetCRLVersion(), c.version) << ToHex(c.contents);
  }
}

// Just the outer signatureAlgorithm changes from row to row; the copy inside the TBSCertList stays
// at the builder's default. The test therefore also shows that the reported type and OID come from
// the outer field, and that a difference between the two fields does not make the decode fail.
TEST(CrlDecode, SignatureAlgorithmTypes) {
  struct Case {
    const char *oid;
    uint32_t type;
  };
  // Different OIDs may map to one type, as the two rows for KRYN_SIG_ALG_SHA256_RSA show. An OID
  // without a type still decodes and gives KRYN_SIG_ALG_UNKNOWN, and its text stays available.
  const Case cases[] = {
      {"1.2.840.113549.1.1.2", KRYN_SIG_ALG_MD2_RSA},
      {"1.2.840.113549.1.1.4", KRYN_SIG_ALG_MD5_RSA},
      {"1.2.840.113549.1.1.5", KRYN_SIG_ALG_SHA1_RSA},
      {"1.2.840.113549.1.1.11", KRYN_SIG_ALG_SHA256_RSA},
      {"1.2.840.113549.1.1.12", KRYN_SIG_ALG_SHA384_RSA},
      {"1.2.840.113549.1.1.13", KRYN_SIG_ALG_SHA512_RSA},
      {"2.16.840.1.246813.1.2.8.101", KRYN_SIG_ALG_SHA256_RSA},
      {"2.16.840.1.246813.1.2.8.103", KRYN_SIG_ALG_SHA512_RSA},
      {"1.2.840.113549.1.1.14", KRYN_SIG_ALG_UNKNOWN},  // sha224WithRSAEncryption
      {"1.2.840.10045.4.3.2", KRYN_SIG_ALG_ECDSA_SHA256},
      {"1.2.840.10045.4.3.4", KRYN_SIG_ALG_ECDSA_SHA512},
      {"1.3.101.112", KRYN_SIG_ALG_ED25519},
      {"1.2.840.10040.4.3", KRYN_SIG_ALG_DSA_SHA1},
      {"1.2.840.113549.1.1.10", KRYN_SIG_ALG_UNKNOWN},  // RSASSA-PSS without its parameters
      {"1.2.840.10045.4.3.1", KRYN_SIG_ALG_UNKNOWN},    // ecdsa-with-SHA224
  };
  for (const Case &c : cases) {
    CrlSpec s;
    // The AlgorithmIdentifier holds the OID alone, without parameters, so the type has to follow
    // from the OID.
    s.signature_algorithm = Seq({Oid(c.oid)});
    CX509 x;
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << c.oid;
    EXPECT_EQ(x.GetCRLSignatureAlgorithmType(), c.type) << c.oid;
    std::string braces = std::string("{") + c.oid + "}";
    for (char &ch : braces)
      if (ch == '.') ch = ' ';
    EXPECT_EQ(Text(x.GetCRLSignatureAlgorithmOID()), braces);
  }
}

// Index 0 is the entry encoded last, so encoded position p of n entries has index n - 1 - p. With
// three entries, serial 01 at position 0 is found at index 2.
TEST(CrlDecode, EntriesAreReportedLastFirst) {
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(ThreeEntries())), 0);
  EXPECT_EQ(x.GetNumberOfCRLEntries(), 3u);
  EXPECT_EQ(Serial(x, 0), "03");
  EXPECT_EQ(Serial(x, 1), "02");
  EXPECT_EQ(Serial(x, 2), "01");
  // With entries present, the count itself is already a bad index. The outputs may be null, which
  // the tests use to select an entry without reading anything from it.
  EXPECT_EQ(x.CRLEntryInfo(3, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(x.CRLEntryInfo(4, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  // A failed query leaves the current entry: index 2 (serial 01) has no extensions.
  uint32_t reason = 0;
  EXPECT_EQ(x.CRLReasonCodeInfo(&reason), KRYN_E_NOT_PRESENT);
  // The same rule with an entry that does have a reason code. The check above would also pass if a
  // failed query dropped the current entry; here the reason 1 of serial 02 can be read after the
  // failure only if index 1 is still current.
  ASSERT_EQ(x.CRLEntryInfo(1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(x.CRLEntryInfo(3, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  ASSERT_EQ(x.CRLReasonCodeInfo(&reason), 0);
  EXPECT_EQ(reason, 1u);
}

// Serials 1 to 8 make the expected answer easy to work out: index i holds serial 8 - i. The
// indexes jump down, up, down and up again, so an answer that depended on the previous query would
// show.
TEST(CrlDecode, AnyIndexInAnyOrder) {
  CrlSpec s;
  for (unsigned char i = 1; i <= 8; ++i) s.entries.push_back({Bytes{i}});
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  // 5 then 2: the second walk starts again from the first entry.
  EXPECT_EQ(Serial(x, 5), "03");
  EXPECT_EQ(Serial(x, 2), "06");
  EXPECT_EQ(Serial(x, 7), "01");
  EXPECT_EQ(Serial(x, 0), "08");
  EXPECT_EQ(Serial(x, 6), "02");
}

// The date and time outputs are pointers, and those from index 0 are read after index 2 has been
// queried. The test holds them over one later query and shows nothing about keeping them longer.
TEST(CrlDecode, EntryDatesAndPointersStayValid) {
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(ThreeEntries())), 0);
  const struct tm *d0 = nullptr, *d2 = nullptr;
  const int32_t *t0 = nullptr;
  // Both counts start at 99, so the 0 expected for index 2 has to be written by the call.
  uint32_t n0 = 99, n2 = 99;
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, &d0, &t0, &n0), 0);
  ASSERT_EQ(x.CRLEntryInfo(2, nullptr, nullptr, &d2, nullptr, &n2), 0);
  EXPECT_EQ(n0, 2u);
  EXPECT_EQ(n2, 0u);
  // The first entry's outputs still describe it after the walk moved on.
  EXPECT_EQ(d0->tm_mday, 3);
  EXPECT_EQ(d2->tm_mday, 1);
  EXPECT_EQ(*t0, 1762164900);  // 2025-11-03 10:15:00
  // This getter follows the current entry, which is now index 2. Its time, 1 November 2025 at
  // 10:15:00, is 172800 seconds, or two days, before the value read through t0.
  EXPECT_EQ(x.GetCurrentCRLEntryTime64(), 1761992100);
}

// With no entries the builder omits the revokedCertificates element altogether instead of writing
// an empty SEQUENCE. The CRL extensions then follow nextUpdate directly.
TEST(CrlDecode, WithoutRevokedCertificates) {
  CrlSpec s;
  s.extensions = {CrlNumber(Bytes{0x01})};
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  EXPECT_EQ(x.GetNumberOfCRLEntries(), 0u);
  // An empty list answers index 0 with KRYN_E_NOT_PRESENT and a higher index with
  // KRYN_E_BAD_PARAMETER. This differs from a list with entries, where an index equal to the count
  // is a bad parameter, and it lets a caller tell "nothing revoked" from a wrong index.
  EXPECT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.CRLEntryInfo(1, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  uint32_t reason = 0;
  // No entry could become current, so the queries that depend on one find nothing.
  EXPECT_EQ(x.CRLReasonCodeInfo(&reason), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.CRLInvalidityDateInfo(nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.CRLEntryExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  CRLEntryView view;
  EXPECT_EQ(x.CRLEntryAt(0, &view), KRYN_E_NOT_PRESENT);
  uint32_t index = 0;
  EXPECT_EQ(x.FindCRLEntry(Bytes{0x01}.data(), 1, &index), KRYN_E_NOT_PRESENT);
}

// nextUpdate is optional, so the decoder has to tell from the next element what it is looking at:
// a time, the SEQUENCE of entries (tag 30) or the extensions (tag A0). The three variants put
// different elements, or a different end, after thisUpdate.
TEST(CrlDecode, WithoutNextUpdate) {
  CrlSpec s = ThreeEntries();
  s.has_next_update = false;
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  EXPECT_FALSE(x.HasNextUpdate());
  // An absent nextUpdate reads as zero through pointers that can still be followed. Zero is also
  // the valid time 1 January 1970, so HasNextUpdate is what tells the two apart.
  EXPECT_EQ(*x.GetNextUpdateTime(), 0);
  EXPECT_EQ(x.GetNextUpdateDate()->tm_year, 0);
  EXPECT_EQ(x.GetNumberOfCRLEntries(), 3u);
  EXPECT_EQ(x.GetNumberOfCRLExtensions(), 1u);
  EXPECT_EQ(Serial(x, 0), "03");
  // Nor with entries alone, nor with extensions alone.
  s.extensions.clear();
  // The same object is decoded into again. The extension count falls from 1 to 0, so a new decode
  // replaces the earlier CRL's results.
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  EXPECT_EQ(x.GetNumberOfCRLEntries(), 3u);
  EXPECT_EQ(x.GetNumberOfCRLExtensions(), 0u);
  s = ThreeEntries();
  s.has_next_update = false;
  s.entries.clear();
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  EXPECT_EQ(x.GetNumberOfCRLEntries(), 0u);
  EXPECT_EQ(x.GetNumberOfCRLExtensions(), 1u);
}

// Times come in three forms: the struct tm and the 64-bit value are exact, while the 32-bit value
// is held at the nearest end of its range when the date does not fit.
TEST(CrlDecode, TimesPast2038AndBefore1901) {
  CrlSpec s;
  s.this_update = GeneralizedTime("20600229235959Z");
  // The day after 28 February 2100. Counting a 29 February in that year would make the 64-bit
  // value 86400 too large.
  s.next_update = GeneralizedTime("21000301000000Z");  // 2100 is no leap year
  s.entries = {{Bytes{0x01}, GeneralizedTime("18500101000000Z"), {InvalidityDate("20700704120000Z")}},
               {Bytes{0x02}, UtcTime("491231235959Z")},
               {Bytes{0x03}, UtcTime("500101000000Z")}};
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  const struct tm *d = x.GetThisUpdateDate();
  EXPECT_EQ(d->tm_year, 160);
  EXPECT_EQ(d->tm_mon, 1);
  EXPECT_EQ(d->tm_mday, 29);
  EXPECT_EQ(d->tm_sec, 59);
  // The exact value 2845324799 is above 2147483647, so the 32-bit time stops at the maximum. Plain
  // truncation would have given a negative number, a date before 1970.
  EXPECT_EQ(*x.GetThisUpdateTime(), 0x7FFFFFFF);
  EXPECT_EQ(x.GetThisUpdateTime64(), 2845324799);
  EXPECT_EQ(*x.GetNextUpdateTime(), 0x7FFFFFFF);
  EXPECT_EQ(x.GetNextUpdateTime64(), 4107542400);
  EXPECT_EQ(x.GetNextUpdateDate()->tm_mon, 2);

  const struct tm *rd = nullptr;
  const int32_t *rt = nullptr;
  ASSERT_EQ(x.CRLEntryInfo(2, nullptr, nullptr, &rd, &rt, nullptr), 0);  // serial 01
  // 1850 lies before the base year of struct tm, so tm_year is negative. The exact time,
  // -3786825600, is below -2147483648, and the 32-bit value stops at INT32_MIN.
  EXPECT_EQ(rd->tm_year, -50);
  EXPECT_EQ(*rt, INT32_MIN);
  EXPECT_EQ(x.GetCurrentCRLEntryTime64(), -3786825600);
  const struct tm *id = nullptr;
  const int32_t *it = nullptr;
  // The invalidity date belongs to the current entry, still index 2 from the query above. It is
  // held to the 32-bit range in the same way as the other times.
  ASSERT_EQ(x.CRLInvalidityDateInfo(&id, &it), 0);
  EXPECT_EQ(id->tm_year, 170);
  EXPECT_EQ(id->tm_mon, 6);
  EXPECT_EQ(id->tm_mday, 4);
  EXPECT_EQ(*it, 0x7FFFFFFF);
  EXPECT_EQ(x.GetInvalidityTime64(), 3171700800);

  // UTCTime has two year digits; 00 to 49 mean 20xx and 50 to 99 mean 19xx. The two entries sit on
  // both sides of that split, so 49 gives 2049, beyond the 32-bit range, while 50 gives 1950,
  // whose -631152000 fits and is reported exactly.
  ASSERT_EQ(x.CRLEntryInfo(1, nullptr, nullptr, &rd, &rt, nullptr), 0);  // UTCTime 49: 2049
  EXPECT_EQ(rd->tm_year, 149);
  EXPECT_EQ(*rt, 0x7FFFFFFF);
  EXPECT_EQ(x.GetCurrentCRLEntryTime64(), 2524607999);
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, &rd, &rt, nullptr), 0);  // UTCTime 50: 1950
  EXPECT_EQ(rd->tm_year, 50);
  EXPECT_EQ(*rt, -631152000);
}

// The value of a reason code is examined when it is asked for, not during the decode. A CRL with a
// malformed one therefore decodes, its entry can be selected, and the error appears from
// CRLReasonCodeInfo.
TEST(CrlDecode, ReasonCodeRule) {
  struct Case {
    Bytes value;
    int32_t rc;
    uint32_t reason;
  };
  // A valid value is exactly three octets: 0A, 01 and the reason. The row 0A 02 00 01 also stands
  // for the number 1, but is refused for its length.
  const Case cases[] = {
      {Bytes{0x0A, 0x01, 0x01}, 0, 1},
      {Bytes{0x0A, 0x01, 0x00}, 0, 0},
      {Bytes{0x0A, 0x01, 0x0A}, 0, 10},
      {Bytes{0x0A, 0x02, 0x00, 0x01}, KRYN_E_DECODE, 0},  // not one octet
      {Bytes{0x02, 0x01, 0x01}, KRYN_E_DECODE, 0},        // INTEGER, not ENUMERATED
      {Bytes{0x0A, 0x01, 0x01, 0x00}, KRYN_E_DECODE, 0},  // trailing octet
      {Bytes{0x0A, 0x00}, KRYN_E_DECODE, 0},
      {Bytes{}, KRYN_E_DECODE, 0},
  };
  for (const Case &c : cases) {
    CrlSpec s;
    s.entries = {{Bytes{0x07}, UtcTime("251101101500Z"), {certs::Extension("2.5.29.21", false, c.value)}}};
    CX509 x;
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << ToHex(c.value);
    // The start value equals none of the expected reasons, so the row that expects 0 passes only
    // if the call writes its output.
    uint32_t reason = 0xDEAD;
    EXPECT_EQ(x.CRLReasonCodeInfo(&reason), KRYN_E_NOT_PRESENT);  // no current entry yet
    ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(x.CRLReasonCodeInfo(&reason), c.rc) << ToHex(c.value);
    if (c.rc == 0) {
      EXPECT_EQ(reason, c.reason);
    }
    // The null output is refused in the rows with a malformed value too, where a usable pointer
    // gives KRYN_E_DECODE. The invalidity date query does accept null outputs, and here reports
    // that the entry has no such extension.
    EXPECT_EQ(x.CRLReasonCodeInfo(nullptr), KRYN_E_BAD_PARAMETER);
    EXPECT_EQ(x.CRLInvalidityDateInfo(nullptr, nullptr), KRYN_E_NOT_PRESENT);
  }
}

// A repeated extension does not make the CRL malformed. Entry extensions are numbered from the
// last one, like the entries themselves, so of the reasons 1 and 5 the query meets 5 first.
TEST(CrlDecode, DuplicateEntryExtensionsReportTheLast) {
  CrlSpec s;
  s.entries = {{Bytes{0x07}, UtcTime("251101101500Z"), {Reason(1), Reason(5)}}};
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  uint32_t reason = 0;
  ASSERT_EQ(x.CRLReasonCodeInfo(&reason), 0);
  EXPECT_EQ(reason, 5u);  // the list runs last first
}

TEST(CrlDecode, EntryExtensionQueries) {
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(ThreeEntries())), 0);
  // Decoding selects no entry, so entry extensions cannot be read until CRLEntryInfo has
  // succeeded.
  EXPECT_EQ(x.CRLEntryExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  uint32_t count = 0;
  // Index 0 is serial 03, encoded with the reason code first and the invalidity date second. The
  // extension queries below therefore give the invalidity date at 0 and the reason code at 1.
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, &count), 0);
  ASSERT_EQ(count, 2u);
  CX509::ExtensionType type = CX509::kExtNone;
  const unicode *oid = nullptr;
  unsigned char critical = 9;
  uint32_t length = 0;
  const unsigned char *value = nullptr;
  ASSERT_EQ(x.CRLEntryExtensionInfo(0, &type, &oid, &critical, &length, &value), 0);
  EXPECT_EQ(type, CX509::kExtInvalidityDate);
  EXPECT_EQ(Text(oid), "{2 5 29 24}");
  EXPECT_EQ(critical, 0);
  EXPECT_EQ(Bytes(value, value + length), GeneralizedTime("20251001000000Z"));  // the value's contents
  ASSERT_EQ(x.CRLEntryExtensionInfo(1, &type, &oid, &critical, &length, &value), 0);
  EXPECT_EQ(type, CX509::kExtReasonCode);
  // The octets are what the extension's OCTET STRING wraps, still with their own tag and length:
  // 0A for ENUMERATED, 01 for one octet, then the reason 4.
  EXPECT_EQ(ToHex(value, length), "0A 01 04");
  // For entry extensions an index equal to the count means "not present", and just a larger one is
  // a bad parameter. CRLEntryInfo and CRLExtensionInfo treat the count itself as a bad parameter
  // when their lists are not empty, so a loop that ends on the return code has to allow for both.
  EXPECT_EQ(x.CRLEntryExtensionInfo(2, &type, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.CRLEntryExtensionInfo(3, &type, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  uint32_t reason = 0;
  ASSERT_EQ(x.CRLReasonCodeInfo(&reason), 0);
  EXPECT_EQ(reason, 4u);
  const struct tm *date = nullptr;
  ASSERT_EQ(x.CRLInvalidityDateInfo(&date, nullptr), 0);
  EXPECT_EQ(date->tm_year, 125);
  EXPECT_EQ(date->tm_mon, 9);
}

TEST(CrlDecode, CrlExtensionQueries) {
  CrlSpec s;
  s.extensions = {certs::Extension("2.5.29.35", false, Seq({Tlv(0x80, Bytes{1, 2, 3, 4})})),
                  CrlNumber(Bytes{0x10, 0x00}), DeltaIndicator(Bytes{0x0F, 0xFF}),
                  certs::Extension("1.2.3.4.5", true, Bytes{0x05, 0x00})};
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  ASSERT_EQ(x.GetNumberOfCRLExtensions(), 4u);
  // The types in reported order, the reverse of the order in which the extensions were added. The
  // unrecognised OID 1.2.3.4.5 is listed like the others, as kExtUnknown.
  const CX509::ExtensionType expected[] = {CX509::kExtUnknown, CX509::kExtDeltaCRLIndicator, CX509::kExtCRLNumber,
                                           CX509::kExtAuthorityKeyId};
  for (uint32_t i = 0; i < 4; ++i) {
    CX509::ExtensionType type = CX509::kExtNone;
    const unicode *oid = nullptr;
    unsigned char critical = 9;
    uint32_t length = 0;
    const unsigned char *encoding = nullptr;
    ASSERT_EQ(x.CRLExtensionInfo(i, &type, &oid, &critical, &length, &encoding), 0);
    EXPECT_EQ(type, expected[i]);
    EXPECT_EQ(critical, (i == 0 || i == 1) ? 1 : 0);
    // Unlike the entry extension query, this one returns the complete Extension element with its
    // header, OID and critical flag. With four extensions, index i is element 3 - i of the spec,
    // so index 0 is the last one added.
    EXPECT_EQ(Bytes(encoding, encoding + length), s.extensions[3 - i]);  // the whole Extension element
  }
  EXPECT_EQ(x.CRLExtensionInfo(4, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(x.CRLExtensionInfo(5, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);

  uint32_t length = 0;
  const unsigned char *number = nullptr;
  ASSERT_EQ(x.CRLNumberInfo(&length, &number), 0);
  // The number is given as the INTEGER's contents without tag and length, so a CRL number of any
  // size can be handed over as octets.
  EXPECT_EQ(ToHex(number, length), "10 00");
  ASSERT_EQ(x.DeltaCRLIndicatorInfo(&length, &number), 0);
  EXPECT_EQ(ToHex(number, length), "0F FF");
  // Not an issuing distribution point: 0 with every output cleared.
  unsigned char type = 7, user = 7, ca = 7, some = 7, indirect = 7;
  const unicode *text = Uni("x").data(), *relative = text;
  ASSERT_EQ(x.IssuingDistPtInfo(&type, nullptr, nullptr, &text, &relative, &user, &ca, &some, &indirect), 0);
  // The outputs started at 7 and are unsigned, so a sum of 0 means that each of the five was
  // cleared. As the return code is 0 as well, a caller has to look at the outputs to learn that
  // there is no distribution point.
  EXPECT_EQ(type + user + ca + some + indirect, 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(relative, nullptr);
}

// Three outcomes to keep apart: other extensions but not this one gives 0 with cleared outputs; no
// CRL extensions gives KRYN_E_NOT_PRESENT with the outputs left alone; a malformed value gives
// KRYN_E_DECODE.
TEST(CrlDecode, NumberQueriesWithoutTheExtension) {
  CrlSpec s;
  s.extensions = {certs::Extension("2.5.29.35", false, Seq({Tlv(0x80, Bytes{1})}))};
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  uint32_t length = 77;
  const unsigned char *number = Bytes{1}.data();
  ASSERT_EQ(x.CRLNumberInfo(&length, &number), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(number, nullptr);
  // Set again so that the delta query has to clear the length itself and cannot pass on the zero
  // left by the CRL number query.
  length = 77;
  ASSERT_EQ(x.DeltaCRLIndicatorInfo(&length, &number), 0);
  EXPECT_EQ(length, 0u);

  // Without any CRL extension the outputs are not touched.
  s.extensions.clear();
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  length = 77;
  EXPECT_EQ(x.CRLNumberInfo(&length, &number), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.DeltaCRLIndicatorInfo(&length, &number), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(length, 77u);
  EXPECT_EQ(x.CRLExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  unsigned char user = 7;
  EXPECT_EQ(x.IssuingDistPtInfo(nullptr, nullptr, nullptr, nullptr, nullptr, &user, nullptr, nullptr, nullptr),
            KRYN_E_NOT_PRESENT);
  EXPECT_EQ(user, 7);

  // A CRL number that is not an INTEGER is malformed.
  s.extensions = {certs::Extension("2.5.29.20", false, Tlv(0x04, Bytes{0x05}))};
  // The decode accepts the wrong inner type, here an OCTET STRING, because the value is read when
  // CRLNumberInfo is called.
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  EXPECT_EQ(x.CRLNumberInfo(&length, &number), KRYN_E_DECODE);
}

TEST(CrlDecode, IssuingDistributionPoint) {
  const Bytes uri = Str("http://crl.example.com/part1.crl");
  struct Case {
    const char *what;
    Bytes value;
    int32_t rc;
    unsigned char type;  // of the first full name, 0 for none
    std::string text;
    std::string relative;
    unsigned char user, ca, some, indirect;
    uint32_t reasons;
  };
  // In the first two rows the outer A0 is the distribution point, holding A0 for full names or A1
  // for a relative name. Tag 86 is a URI, and its number 6 is the expected type. The reasons 83 02
  // 05 60 are a BIT STRING with 5 unused bits; 60 is 0110 0000, so bits 1 and 2 are set: key
  // compromise and CA compromise. The presence of that field is what sets the "some reasons" flag.
  // In the last row the SEQUENCE claims five octets but has two.
  const Case cases[] = {
      {"full name, user certificates", Seq({Tlv(0xA0, Tlv(0xA0, Cat({Tlv(0x86, uri), Tlv(0x82, Str("a.example"))}))),
                                            Bytes{0x81, 0x01, 0xFF}}),
       0, 6, "http://crl.example.com/part1.crl", "", 1, 0, 0, 0, 0},
      {"relative name, reasons, indirect",
       Seq({Tlv(0xA0, Tlv(0xA1, Seq({Oid("2.5.4.3"), Tlv(0x0C, Str("Partition 7"))}))), Bytes{0x83, 0x02, 0x05, 0x60},
            Bytes{0x84, 0x01, 0xFF}}),
       0, 0, "", "CN=Partition 7", 0, 0, 1, 1, KRYN_DP_REASON_KEY_COMPROMISE | KRYN_DP_REASON_CA_COMPROMISE},
      {"CA certificates only", Seq({Bytes{0x82, 0x01, 0xFF}}), 0, 0, "", "", 0, 1, 0, 0, 0},
      {"BOOLEANs written FALSE", Seq({Bytes{0x81, 0x01, 0x00}, Bytes{0x82, 0x01, 0x00}, Bytes{0x84, 0x01, 0x00}}), 0,
       0, "", "", 0, 0, 0, 0, 0},
      {"empty", Seq({}), 0, 0, "", "", 0, 0, 0, 0, 0},
      {"not a SEQUENCE", Tlv(0x31, Bytes{}), KRYN_E_DECODE, 0, "", "", 0, 0, 0, 0, 0},
      {"unknown name choice", Seq({Tlv(0xA0, Tlv(0xA2, Bytes{0x05, 0x00}))}), KRYN_E_DECODE, 0, "", "", 0, 0, 0, 0, 0},
      {"empty full name", Seq({Tlv(0xA0, Tlv(0xA0, Bytes{}))}), KRYN_E_DECODE, 0, "", "", 0, 0, 0, 0, 0},
      {"truncated", Bytes{0x30, 0x05, 0x81, 0x01}, KRYN_E_DECODE, 0, "", "", 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    CrlSpec s;
    s.extensions = {CrlNumber(Bytes{0x01}), Idp(c.value)};
    CX509 x;
    // The decode succeeds for the malformed values too; c.rc is what the later query returns.
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << c.what;
    for (int round = 0; round < 2; ++round) {  // a second call reads it again
      // The start values are set afresh in both rounds, so the second call has to write its
      // outputs as well. After an error the outputs are not examined.
      unsigned char type = 9, user = 9, ca = 9, some = 9, indirect = 9;
      const unsigned char *raw = nullptr;
      uint32_t raw_len = 0;
      const unicode *text = nullptr, *relative = nullptr;
      EXPECT_EQ(x.IssuingDistPtInfo(&type, &raw, &raw_len, &text, &relative, &user, &ca, &some, &indirect), c.rc)
          << c.what;
      if (c.rc != 0) continue;
      EXPECT_EQ(type, c.type) << c.what;
      EXPECT_EQ(text != nullptr ? Text(text) : "", c.text) << c.what;
      if (c.type == 6) {
        // The raw name is the URI's octets without the 86 tag and length. The direct outputs
        // describe the first name; the full name list still counts both, the URI and the DNS name.
        EXPECT_EQ(Bytes(raw, raw + raw_len), uri);
        EXPECT_EQ(krynt::decode::GeneralNameCount(x.GetIssuingDistPtFullName()), 2u);
      }
      EXPECT_EQ(relative != nullptr ? Text(relative) : "", c.relative) << c.what;
      EXPECT_EQ(user, c.user) << c.what;
      EXPECT_EQ(ca, c.ca) << c.what;
      EXPECT_EQ(some, c.some) << c.what;
      EXPECT_EQ(indirect, c.indirect) << c.what;
      EXPECT_EQ(x.GetIssuingDistPtReasons(), c.reasons) << c.what;
    }
  }
}

// Serials are compared as encoded octets, not as numbers, and the result is an index that
// CRLEntryInfo accepts. The five entries have indexes 4 down to 0 in encoding order, so serial 01,
// at positions 0 and 3, is at indexes 4 and 1, and 1 is reported.
TEST(CrlDecode, FindBySerial) {
  CrlSpec s;
  s.entries = {{Bytes{0x01}}, {Bytes{0x00, 0x80}}, {Bytes{0x05}}, {Bytes{0x01}}, {Hex("7A1B2C3D4E5F6071")}};
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  struct Case {
    Bytes serial;
    int32_t rc;
    uint32_t index;
  };
  // In the search for 80, the entry 00 80 does not match although it differs just by a leading
  // zero octet; as INTEGERs they are -128 and 128. An empty serial counts as not found, even
  // though data() of an empty vector may be null.
  const Case cases[] = {
      {Bytes{0x01}, 0, 1},  // two entries carry it: the lower index
      {Bytes{0x00, 0x80}, 0, 3},
      {Bytes{0x80}, KRYN_E_NOT_PRESENT, 0},  // the encoding must match
      {Hex("7A1B2C3D4E5F6071"), 0, 0},
      {Bytes{0x05}, 0, 2},
      {Bytes{0x06}, KRYN_E_NOT_PRESENT, 0},
      {Bytes{}, KRYN_E_NOT_PRESENT, 0},
  };
  for (const Case &c : cases) {
    uint32_t index = 99;
    EXPECT_EQ(x.FindCRLEntry(c.serial.data(), c.serial.size(), &index), c.rc) << ToHex(c.serial);
    if (c.rc == 0) {
      EXPECT_EQ(index, c.index) << ToHex(c.serial);
    }
  }
  EXPECT_EQ(x.FindCRLEntry(nullptr, 1, nullptr), KRYN_E_BAD_PARAMETER);
}

TEST(CrlDecode, ManyEntries) {
  CrlSpec s;
  const uint32_t n = 70000;  // the revoked SEQUENCE needs a three-octet length
  // The serial is 01 followed by the position in three octets, so it is unique and positive and
  // has one length throughout. Each third entry carries a reason code, its position modulo 11,
  // which stays within 0 to 10.
  for (uint32_t i = 0; i < n; ++i)
    s.entries.push_back({Bytes{0x01, static_cast<unsigned char>(i >> 16), static_cast<unsigned char>(i >> 8),
                               static_cast<unsigned char>(i)},
                         UtcTime("251101101500Z"),
                         i % 3 == 0 ? std::vector<Bytes>{Reason(static_cast<unsigned char>(i % 11))}
                                    : std::vector<Bytes>{}});
  const Bytes der = Build(s);
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, der), 0);
  ASSERT_EQ(x.GetNumberOfCRLEntries(), n);
  // The decode keeps the copy and nothing per entry.
  EXPECT_LE(x.StorageBytes(), der.size());
  // Index 0 is the last position, 69999, or 01 11 6F in hex. The leading 01 completes the serial.
  EXPECT_EQ(Serial(x, 0), "01 01 11 6F");
  EXPECT_EQ(Serial(x, n - 1), "01 00 00 00");
  uint32_t index = 0;
  const Bytes wanted{0x01, 0x00, 0x30, 0x39};  // entry 12345
  ASSERT_EQ(x.FindCRLEntry(wanted.data(), wanted.size(), &index), 0);
  // 12345 is 30 39 in hex, and its index is 70000 - 1 - 12345 = 57654. The position is divisible
  // by 3, so this entry has a reason code: 12345 modulo 11 is 3.
  EXPECT_EQ(index, n - 1 - 12345);
  uint32_t count = 0, reason = 0;
  ASSERT_EQ(x.CRLEntryInfo(index, nullptr, nullptr, nullptr, nullptr, &count), 0);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(x.CRLReasonCodeInfo(&reason), 0);
  EXPECT_EQ(reason, 12345u % 11);
  // The queries add the entry table, the serial index and two records.
  EXPECT_LT(x.StorageBytes(), der.size() + 32u * n);
}

TEST(CrlDecode, IndefiniteLengths) {
  // BER: the outer SEQUENCE, the TBSCertList, revokedCertificates and an
  // entry's extensions with indefinite lengths.
  const Bytes entry1 = Seq({Tlv(0x02, Bytes{0x01}), UtcTime("251101101500Z")});
  const Bytes ext = Reason(3);
  // The four closing zeros are two end markers: the first pair ends the extensions, the second
  // ends the entry. A decoder that missed the nesting would lose its place in the list.
  const Bytes entry2 = Cat({Bytes{0x30, 0x80}, Tlv(0x02, Bytes{0x02}), UtcTime("251102101500Z"), Bytes{0x30, 0x80},
                            ext, Bytes{0x00, 0x00, 0x00, 0x00}});
  const Bytes revoked = Cat({Bytes{0x30, 0x80}, entry1, entry2, Bytes{0x00, 0x00}});
  CrlSpec s;
  const Bytes tbs = Cat({Bytes{0x30, 0x80}, Tlv(0x02, Bytes{0x01}), s.tbs_signature, s.issuer, s.this_update,
                         s.next_update, revoked, Bytes{0x00, 0x00}});
  // The algorithm and signature with definite lengths follow the TBSCertList's end marker, so they
  // are found only if the end of that element was worked out correctly.
  const Bytes der = Cat({Bytes{0x30, 0x80}, tbs, s.signature_algorithm, Tlv(0x03, s.signature), Bytes{0x00, 0x00}});
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, der), 0);
  EXPECT_EQ(x.GetNumberOfCRLEntries(), 2u);
  EXPECT_EQ(Serial(x, 0), "02");
  EXPECT_EQ(Serial(x, 1), "01");
  uint32_t reason = 0;
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(x.CRLReasonCodeInfo(&reason), 0);
  EXPECT_EQ(reason, 3u);
}

// Input refused for a null pointer or for its outermost tag and length leaves the earlier CRL
// readable. This covers those outer checks; MalformedCrls, which has faults further inside, does
// not look at the object after a failure.
TEST(CrlDecode, FailedChecksLeaveTheObject) {
  const Bytes good = Build(ThreeEntries());
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, good), 0);
  Bytes other = good;
  other[0] = 0x31;
  // One octet short: the outer length now claims more than the input holds.
  Bytes truncated(good.begin(), good.end() - 1);
  EXPECT_EQ(x.DecodeCRL(nullptr, 10), KRYN_E_DECODE);
  EXPECT_EQ(DecodeCopy(x, other), KRYN_E_DECODE);
  EXPECT_EQ(DecodeCopy(x, truncated), KRYN_E_DECODE);
  EXPECT_EQ(DecodeCopy(x, Bytes{0x30}), KRYN_E_DECODE);
  EXPECT_EQ(x.GetNumberOfCRLEntries(), 3u);
  EXPECT_EQ(Text(x.GetCRLIssuerName()), "C=US.CN=Test CRL Issuer");
  EXPECT_EQ(Serial(x, 0), "03");
  // Trailing octets are ignored.
  Bytes trailing = good;
  trailing.insert(trailing.end(), {0x00, 0xFF, 0x30});
  ASSERT_EQ(DecodeCopy(x, trailing), 0);
  // The TBSCertList keeps its own length; the three extra octets after the CRL do not count
  // towards it.
  EXPECT_EQ(x.GetUnsignedCRLLen(), TbsCertList(ThreeEntries()).size());
}

TEST(CrlDecode, MalformedCrls) {
  struct Case {
    const char *what;
    Bytes der;
    int32_t rc;
  };
  // Applies one change to a fresh ThreeEntries and encodes the result, so no row sees the change
  // made by another.
  auto with = [](auto change) {
    CrlSpec s = ThreeEntries();
    change(s);
    return Build(s);
  };
  const CrlSpec base = ThreeEntries();
  const Bytes tbs = TbsCertList(base);
  // These faults are found by the decode itself, which goes through the entries and the
  // extensions' structure. That is the difference from a malformed reason code or CRL number,
  // which shows up at the query. The long signature OID takes 16 octets: 1 for 1.2, 2 for 840, 3
  // for 113549 and 10 for the remaining arcs.
  const Case cases[] = {
      {"TBSCertList not a SEQUENCE", Seq({Tlv(0x31, Bytes{0x05, 0x00}), base.signature_algorithm,
                                          Tlv(0x03, base.signature)}), KRYN_E_DECODE},
      {"signature not a BIT STRING", Seq({tbs, base.signature_algorithm, Tlv(0x04, base.signature)}), KRYN_E_DECODE},
      {"no signature", Seq({tbs, base.signature_algorithm}), KRYN_E_DECODE},
      {"signature algorithm without OID", Seq({tbs, Seq({Tlv(0x05, {})}), Tlv(0x03, base.signature)}),
       KRYN_E_DECODE},
      {"signature OID over 15 octets", Seq({tbs, AlgId("1.2.840.113549.1.1.1.1.1.1.1.1.1.1"),
                                            Tlv(0x03, base.signature)}), KRYN_E_DECODE},
      {"issuer missing", with([](CrlSpec &s) {
         // The fields after the issuer have to go as well. If the entries stayed, their SEQUENCE
         // would stand where the issuer is expected and has the same tag.
         s.issuer = {};
         s.this_update = {};
         s.has_next_update = false;
         s.entries.clear();
         s.extensions.clear();
       }),
       KRYN_E_DECODE},
      {"thisUpdate missing", with([](CrlSpec &s) {
         s.this_update = {};
         s.has_next_update = false;
         s.entries.clear();
         s.extensions.clear();
       }),
       KRYN_E_DECODE},
      {"issuer not a SEQUENCE", with([](CrlSpec &s) { s.issuer = Tlv(0x31, {}); }), KRYN_E_DECODE},
      {"issuer attribute malformed", with([](CrlSpec &s) { s.issuer = Seq({Tlv(0x31, Seq({Oid("2.5.4.3")}))}); }),
       KRYN_E_DECODE},
      {"entry without revocation date", with([](CrlSpec &s) { s.entries[0].date = {}; }), KRYN_E_DECODE},
      {"entry extension without value",
       with([](CrlSpec &s) { s.entries[0].extensions = {Seq({Oid("2.5.29.21")})}; }), KRYN_E_DECODE},
      {"entry extension OID over 15 octets",
       with([](CrlSpec &s) {
         // Seventeen arcs make 16 octets, one over the limit, because the first two arcs share an
         // octet.
         s.entries[0].extensions = {certs::Extension("1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17", false, {0x05, 0x00})};
       }),
       KRYN_E_DECODE},
      {"entry extension id not an OID",
       with([](CrlSpec &s) { s.entries[2].extensions = {Seq({Tlv(0x02, {1}), Tlv(0x04, {0x05, 0x00})})}; }),
       KRYN_E_DECODE},
      {"CRL extension OID over 15 octets",
       with([](CrlSpec &s) {
         // Appended after the valid CRL number, so the fault is in the second extension and not
         // the first.
         s.extensions.push_back(certs::Extension("1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17", false, {0x05, 0x00}));
       }),
       KRYN_E_DECODE},
      {"CRL extension not a SEQUENCE",
       with([](CrlSpec &s) { s.extensions.push_back(Tlv(0x31, Cat({Oid("2.5.29.20"), Tlv(0x04, {2, 1, 1})}))); }),
       KRYN_E_DECODE},
  };
  for (const Case &c : cases) {
    CX509 x;
    EXPECT_EQ(DecodeCopy(x, c.der), c.rc) << c.what;
  }
  // Hand-patched bytes.
  {
    CrlSpec s;
    s.entries = {{Bytes{0x05}}};
    Bytes der = Build(s);
    const Bytes entry = Entry(s.entries[0]);
    // Finds the entry inside the finished CRL. From there at[0] is its tag, at[1] its length and
    // at[2] the tag of the serial.
    auto at = std::search(der.begin(), der.end(), entry.begin(), entry.end());
    ASSERT_NE(at, der.end());
    at[2] = 0x04;  // the serial's INTEGER becomes an OCTET STRING
    CX509 x;
    EXPECT_EQ(DecodeCopy(x, der), KRYN_E_DECODE);
    // The previous patch is undone before the next one, so a refusal can be put down to a single
    // fault.
    at[2] = 0x02;
    at[0] = 0x31;  // the entry is a SET
    EXPECT_EQ(DecodeCopy(x, der), KRYN_E_DECODE);
    at[0] = 0x30;
    // The length goes from 18 to 19 while the enclosing SEQUENCE keeps its own, so the entry would
    // run past the end of the list.
    at[1] = static_cast<unsigned char>(at[1] + 1);  // entry length one beyond its SEQUENCE
    EXPECT_EQ(DecodeCopy(x, der), KRYN_E_DECODE);
  }
  {
    // A length with five length octets, and one that claims more than there is.
    Bytes der = Build(ThreeEntries());
    Bytes five = der;
    // Inserted after the outer tag: 85 announces five length octets, which are the four zeros and
    // the first octet of the old length.
    five.insert(five.begin() + 1, {0x85, 0x00, 0x00, 0x00, 0x00});
    CX509 x;
    EXPECT_EQ(DecodeCopy(x, five), KRYN_E_DECODE);
    Bytes longer = der;
    // The fixture's body is between 128 and 255 octets long, so the header is 30 81 and then the
    // length, at position 2. A fixture of another size could move that octet.
    longer[2] = static_cast<unsigned char>(longer[2] + 1);
    EXPECT_EQ(DecodeCopy(x, longer), KRYN_E_DECODE);
  }
}

// Cuts the CRL at each length from 0 to one octet short; the full length is left out because it
// decodes. DecodeCopy's exact-size buffer would let the address sanitizer catch a read past the
// cut.
TEST(CrlDecode, EveryTruncationIsRefused) {
  const Bytes der = Build(ThreeEntries());
  for (std::size_t n = 0; n < der.size(); ++n) {
    CX509 x;
    EXPECT_EQ(DecodeCopy(x, Bytes(der.begin(), der.begin() + static_cast<long>(n))), KRYN_E_DECODE) << n;
  }
}

// One object holds a certificate or a CRL, not both: decoding either one empties the results of
// the other. The test goes from certificate to CRL and back, then releases everything.
TEST(CrlDecode, ShareTheObjectWithACertificate) {
  const Bytes cert = certs::Build(certs::CertSpec{});
  const Bytes crl = Build(ThreeEntries());
  CX509 x;
  ASSERT_EQ(x.Decode(cert.data(), cert.size()), 0);
  ASSERT_EQ(DecodeCopy(x, crl), 0);
  // A cleared name is an empty string and not a null pointer, so its first character can be read.
  EXPECT_EQ(x.GetSubjectName()[0], 0);
  EXPECT_EQ(x.GetSerialNumberLen(), 0u);
  EXPECT_EQ(x.GetNumberOfExtensions(), 0u);
  EXPECT_EQ(x.GetNumberOfCRLEntries(), 3u);
  // Makes an entry current, so that the certificate decode which follows has a selection to drop.
  // The reason code query further down checks that it is gone.
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(x.Decode(cert.data(), cert.size()), 0);
  EXPECT_EQ(x.GetNumberOfCRLEntries(), 0u);
  EXPECT_EQ(x.GetCRLIssuerName()[0], 0);
  // The raw bytes, unlike the names, do become a null pointer when cleared.
  EXPECT_EQ(x.GetUnsignedCRL(), nullptr);
  uint32_t reason = 0;
  EXPECT_EQ(x.CRLReasonCodeInfo(&reason), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(Text(x.GetSubjectName()), "CN=Test Subject");
  // FreeMemory empties both.
  ASSERT_EQ(DecodeCopy(x, crl), 0);
  x.FreeMemory();
  EXPECT_EQ(x.GetNumberOfCRLEntries(), 0u);
  EXPECT_EQ(x.StorageBytes(), 0u);
}

// A new object answers queries as an empty one would: index 0 and the extension queries give
// KRYN_E_NOT_PRESENT and no error about parameters.
TEST(CrlDecode, QueriesBeforeAnyDecode) {
  CX509 x;
  EXPECT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.CRLExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.CRLEntryExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
  uint32_t reason = 0, length = 0;
  EXPECT_EQ(x.CRLReasonCodeInfo(&reason), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.CRLInvalidityDateInfo(nullptr, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.CRLNumberInfo(&length, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.DeltaCRLIndicatorInfo(&length, nullptr), KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.IssuingDistPtInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            KRYN_E_NOT_PRESENT);
  EXPECT_EQ(x.GetCRLVersion(), 0u);
  // The time getter returns a pointer that can be followed before any decode, and the value there
  // is 0.
  EXPECT_EQ(*x.GetThisUpdateTime(), 0);
}

}  // namespace
}  // namespace krynt::test
