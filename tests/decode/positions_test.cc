// Reading lists by position: alternative names, CRL and CRL-entry
// extensions, certificate-list entries and the look-up by serial. Each
// query must give, at every position, what a walk from the head gives
// (first, last, one past the end, far past the end), also after the list
// was rebuilt or changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "core/decode/cx509_list.h"
#include "crl/crl_builder.h"
#include "decode/cert_builder.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using certs::Build;
using certs::CertSpec;
using certs::Extension;
using certs::Str;

// What one name query reported.
struct NameAnswer {
  int32_t rc = 0;
  unsigned char type = 0;
  const unsigned char *raw = nullptr;
  uint32_t raw_len = 0;
  const unicode *text = nullptr;
  bool operator==(const NameAnswer &) const = default;
};

// The answer of a walk from the head of `list` to `index`.
NameAnswer Walked(const generalNameStruct *list, uint32_t index) {
  NameAnswer a;
  if (list == nullptr) {
    a.rc = KRYN_E_NOT_PRESENT;
    return a;
  }
  a.rc = krynt::decode::GeneralNameAt(list, index, &a.type, &a.raw, &a.raw_len, &a.text);
  return a;
}

NameAnswer Asked(const CX509 &x, bool subject, uint32_t index) {
  NameAnswer a;
  a.rc = subject ? x.GetSubjectAltName(index, &a.type, &a.raw, &a.raw_len, &a.text)
                 : x.GetIssuerAltName(index, &a.type, &a.raw, &a.raw_len, &a.text);
  return a;
}

// Every position up to two past the entries made, and a far one.
void ExpectPositionsLikeTheWalk(const CX509 &x, bool subject, uint32_t entries) {
  const generalNameStruct *list = subject ? x.GetSubjectAltNames() : x.GetIssuerAltNames();
  std::vector<uint32_t> positions;
  for (uint32_t i = 0; i < entries + 2; ++i) positions.push_back(i);
  positions.push_back(0xFFFFFFFFu);
  for (uint32_t i : positions) {
    SCOPED_TRACE("position " + std::to_string(i));
    EXPECT_EQ(Asked(x, subject, i), Walked(list, i));
  }
}

Bytes Dns(const std::string &name) { return Tlv(0x82, Str(name)); }

// GeneralNames of `n` names of mixed choices; with `bad_at` < n, the name
// there is a registered identifier too long to print, so the decode stops.
Bytes Names(uint32_t n, uint32_t bad_at = 0xFFFFFFFFu) {
  Bytes names;
  for (uint32_t i = 0; i < n; ++i) {
    Bytes one;
    if (i == bad_at)
      one = Tlv(0x88, Bytes(20, 0x01));
    else if (i % 3 == 0)
      one = Dns("h" + std::to_string(i) + ".example");
    else if (i % 3 == 1)
      one = Tlv(0x87, Bytes{10, 0, static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)});
    else
      one = Tlv(0x86, Str("https://example.org/" + std::to_string(i)));
    names.insert(names.end(), one.begin(), one.end());
  }
  return Tlv(0x30, names);
}

TEST(Positions, AlternativeNamesAnswerAsTheWalk) {
  struct Case {
    const char *what;
    const char *oid;
    bool subject;
    uint32_t names;
    uint32_t bad_at;     // position of an undecodable name, or past the end
    uint32_t finished;   // count the query reports
  };
  const Case cases[] = {
      {"one subject name", "2.5.29.17", true, 1, 0xFFFFFFFFu, 1},
      {"many subject names", "2.5.29.17", true, 700, 0xFFFFFFFFu, 700},
      {"many issuer names", "2.5.29.18", false, 300, 0xFFFFFFFFu, 300},
      {"first name undecodable", "2.5.29.17", true, 5, 0, 0},
      {"middle name undecodable", "2.5.29.17", true, 50, 20, 20},
      {"last name undecodable", "2.5.29.18", false, 9, 8, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CertSpec spec;
    spec.extensions.push_back(Extension(c.oid, false, Names(c.names, c.bad_at)));
    const Bytes der = Build(spec);
    CX509 x;
    ASSERT_EQ(x.Decode(der.data(), der.size()), 0);
    EXPECT_EQ(c.subject ? x.GetNumberOfSubjectAltNames() : x.GetNumberOfIssuerAltNames(), c.finished);
    const uint32_t made = c.bad_at < c.names ? c.bad_at + 1 : c.names;
    ExpectPositionsLikeTheWalk(x, c.subject, made);
    // The last made entry: the unfinished one after a failure.
    EXPECT_EQ(Asked(x, c.subject, made - 1).rc, c.bad_at < c.names ? KRYN_E_DECODE : 0);
    EXPECT_EQ(Asked(x, c.subject, made).rc, KRYN_E_BAD_PARAMETER);
    // The other list is absent.
    EXPECT_EQ(Asked(x, !c.subject, 0).rc, KRYN_E_NOT_PRESENT);
  }
}

TEST(Positions, NamesFollowEveryRebuildOfTheirList) {
  // Two subject alternative names: each visit rebuilds the list from the
  // extension it reaches, and the positions must describe that one.
  CertSpec spec;
  spec.extensions.push_back(Extension("2.5.29.17", false, Names(40)));
  spec.extensions.push_back(Extension("2.5.29.17", false, Tlv(0x30, Cat({Dns("a.test"), Dns("b.test")}))));
  const Bytes der = Build(spec);
  CX509 x;
  ASSERT_EQ(x.Decode(der.data(), der.size()), 0);
  // The walk ends at the certificate's first extension.
  EXPECT_EQ(x.GetNumberOfSubjectAltNames(), 40u);
  ExpectPositionsLikeTheWalk(x, true, 40);

  const extensionStruct *last = x.GetExtensionRecords();  // the certificate's last extension
  ASSERT_EQ(x.GetExtensionAt(last, nullptr, nullptr, nullptr, nullptr), CX509::kExtSubjectAltName);
  EXPECT_EQ(x.GetNumberOfSubjectAltNames(), 2u);
  ExpectPositionsLikeTheWalk(x, true, 2);
  NameAnswer second = Asked(x, true, 1);
  ASSERT_EQ(second.rc, 0);
  EXPECT_EQ(Utf8(second.text), "b.test");

  // After the direct visit the walk goes on with the next record.
  EXPECT_EQ(x.GetNextExtension(nullptr, nullptr, nullptr, nullptr), CX509::kExtSubjectAltName);
  EXPECT_EQ(x.GetNumberOfSubjectAltNames(), 40u);
  ExpectPositionsLikeTheWalk(x, true, 40);
  EXPECT_EQ(x.GetNextExtension(nullptr, nullptr, nullptr, nullptr), CX509::kExtNone);

  // A certificate without the extension, decoded into the same object.
  const Bytes plain = Build(CertSpec{});
  ASSERT_EQ(x.Decode(plain.data(), plain.size()), 0);
  EXPECT_EQ(Asked(x, true, 0).rc, KRYN_E_NOT_PRESENT);
}

// Extended key usages, access descriptions, policies with their qualifiers
// and notice numbers, and distribution points with their names: `n` items
// each, read at every position (the front-inserted lists report the
// certificate's last item first).
TEST(Positions, OtherCertificateListsAnswerByPosition) {
  for (uint32_t n : {1u, 300u}) {
    SCOPED_TRACE("items: " + std::to_string(n));
    auto arc = [](uint32_t i) { return "1.3.6.1.4.1.55555.9." + std::to_string(i); };
    Bytes ekus, aia, policies, points, notice_numbers;
    for (uint32_t i = 0; i < n; ++i) {
      const Bytes oid = certs::Oid(arc(i));
      ekus.insert(ekus.end(), oid.begin(), oid.end());
      const Bytes ad = Seq({certs::Oid("1.3.6.1.5.5.7.48.1"), Tlv(0x86, Str("http://ocsp" + std::to_string(i)))});
      aia.insert(aia.end(), ad.begin(), ad.end());
      const Bytes number = Tlv(0x02, Bytes{0x01, static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)});
      notice_numbers.insert(notice_numbers.end(), number.begin(), number.end());
      const Bytes point = Seq({Tlv(0xA0, Tlv(0xA0, Cat({Dns("dp" + std::to_string(i) + ".test")})))});
      points.insert(points.end(), point.begin(), point.end());
    }
    // Policy 0 carries n CPS qualifiers and a user notice of n numbers.
    Bytes qualifiers;
    for (uint32_t q = 0; q < n; ++q) {
      const Bytes one = Seq({certs::Oid("1.3.6.1.5.5.7.2.1"), Tlv(0x16, Str("https://cps/" + std::to_string(q)))});
      qualifiers.insert(qualifiers.end(), one.begin(), one.end());
    }
    const Bytes notice = Seq({certs::Oid("1.3.6.1.5.5.7.2.2"),
                              Seq({Seq({Tlv(0x16, Str("Org")), Tlv(0x30, notice_numbers)})})});
    qualifiers.insert(qualifiers.end(), notice.begin(), notice.end());
    for (uint32_t i = 0; i < n; ++i) {
      const Bytes policy = i == 0 ? Seq({certs::Oid(arc(i)), Tlv(0x30, qualifiers)}) : Seq({certs::Oid(arc(i))});
      policies.insert(policies.end(), policy.begin(), policy.end());
    }
    CertSpec spec;
    spec.extensions = {Extension("2.5.29.37", false, Tlv(0x30, ekus)),
                       Extension("1.3.6.1.5.5.7.1.1", false, Tlv(0x30, aia)),
                       Extension("2.5.29.32", false, Tlv(0x30, policies)),
                       Extension("2.5.29.31", false, Tlv(0x30, points))};
    const Bytes der = Build(spec);
    CX509 x;
    ASSERT_EQ(x.Decode(der.data(), der.size()), 0);
    const auto braces = [](const std::string &dotted) {
      std::string t = "{" + dotted + "}";
      for (char &c : t)
        if (c == '.') c = ' ';
      return t;
    };

    ASSERT_EQ(x.GetNumberOfExtendedKeyUsages(), n);
    for (uint32_t i = 0; i < n; ++i) {
      const unicode *oid = nullptr;
      ASSERT_EQ(x.GetExtendedKeyUsage(i, nullptr, &oid), 0);
      EXPECT_EQ(Utf8(oid), braces(arc(n - 1 - i)));
    }
    EXPECT_EQ(x.GetExtendedKeyUsage(n, nullptr, nullptr), KRYN_E_BAD_PARAMETER);

    uint32_t count = 0;
    x.numberOfAuthorityInfoAccess(&count);
    ASSERT_EQ(count, n);
    for (uint32_t i = 0; i < n; ++i) {
      const unicode *text = nullptr;
      ASSERT_EQ(x.AuthorityInfoAccessInfo(i, nullptr, nullptr, nullptr, nullptr, &text), 0);
      EXPECT_EQ(Utf8(text), "http://ocsp" + std::to_string(n - 1 - i));
    }
    EXPECT_EQ(x.AuthorityInfoAccessInfo(n, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);

    ASSERT_EQ(x.GetNumberOfCertificatePolicies(), n);
    for (uint32_t i = 0; i < n; ++i) {
      const unicode *oid = nullptr;
      uint32_t quals = 0;
      ASSERT_EQ(x.GetCertificatePolicy(i, &oid, &quals), 0);
      EXPECT_EQ(Utf8(oid), braces(arc(n - 1 - i)));
      EXPECT_EQ(quals, i == n - 1 ? n + 1 : 0);
    }
    EXPECT_EQ(x.GetCertificatePolicy(n, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
    ASSERT_EQ(x.GetCertificatePolicy(n - 1, nullptr, nullptr), 0);  // the certificate's first policy
    auto qualifier = [&](uint32_t q, uint32_t *type, const unsigned char **cps, uint32_t *cps_len,
                         uint32_t *numbers) {
      return x.GetPolicyQualifier(q, type, cps_len, cps, nullptr, nullptr, nullptr, nullptr, nullptr, numbers,
                                  nullptr, nullptr, nullptr, nullptr);
    };
    for (uint32_t q = 0; q <= n; ++q) {
      uint32_t type = 0, cps_len = 0, numbers = 0;
      const unsigned char *cps = nullptr;
      ASSERT_EQ(qualifier(q, &type, &cps, &cps_len, &numbers), 0);
      if (q == 0) {  // the notice, last in the certificate
        EXPECT_EQ(type, static_cast<uint32_t>(KRYN_QUALIFIER_USER_NOTICE));
        EXPECT_EQ(numbers, n);
      } else {
        EXPECT_EQ(type, static_cast<uint32_t>(KRYN_QUALIFIER_CPS));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(cps), cps_len), "https://cps/" + std::to_string(n - q));
      }
    }
    EXPECT_EQ(qualifier(n + 1, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
    ASSERT_EQ(qualifier(0, nullptr, nullptr, nullptr, nullptr), 0);
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t len = 0;
      const unsigned char *raw = nullptr;
      ASSERT_EQ(x.GetNoticeNumber(k, &len, &raw, nullptr), 0);
      const uint32_t number = n - 1 - k;
      EXPECT_EQ(Bytes(raw, raw + len), (Bytes{0x01, static_cast<unsigned char>(number >> 8),
                                             static_cast<unsigned char>(number)}));
    }
    EXPECT_EQ(x.GetNoticeNumber(n, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);

    ASSERT_EQ(x.CRLDistributionPointsInfo(&count), 0);
    ASSERT_EQ(count, n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t full = 0;
      ASSERT_EQ(x.CRLDistributionPoint(i, nullptr, nullptr, nullptr, &full, nullptr), 0);
      ASSERT_EQ(full, 1u);
      const unicode *text = nullptr;
      ASSERT_EQ(x.DistributionPointName(0, nullptr, nullptr, nullptr, &text), 0);
      EXPECT_EQ(Utf8(text), "dp" + std::to_string(i) + ".test");  // points keep the certificate's order
      EXPECT_EQ(x.DistributionPointName(1, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
      EXPECT_EQ(x.CRLIssuer(0, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
    }
    EXPECT_EQ(x.CRLDistributionPoint(n, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
    EXPECT_EQ(x.DistributionPointName(0, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);

    // A decoder called outside the walk leaves no index behind: its list is
    // read by a walk, with the same answers.
    const Bytes two = Tlv(0x30, Cat({certs::Oid(arc(7)), certs::Oid(arc(8))}));
    ASSERT_EQ(x.decode_ExtendedKeyUsage(two.data(), two.size()), 0);
    const unicode *oid = nullptr;
    ASSERT_EQ(x.GetExtendedKeyUsage(1, nullptr, &oid), 0);
    EXPECT_EQ(Utf8(oid), braces(arc(7)));
    EXPECT_EQ(x.GetExtendedKeyUsage(2, nullptr, nullptr), KRYN_E_BAD_PARAMETER);
  }
}

// ---- CRL extensions ----------------------------------------------------------------

Bytes NumberedExtension(uint32_t i) {
  return Extension("1.3.6.1.4.1.55555." + std::to_string(i), i % 4 == 0,
                   Tlv(0x04, Bytes{static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)}));
}

struct ExtensionAnswer {
  int32_t rc = 0;
  CX509::ExtensionType type = CX509::kExtNone;
  const unicode *oid = nullptr;
  unsigned char critical = 0;
  uint32_t length = 0;
  const unsigned char *data = nullptr;
  bool operator==(const ExtensionAnswer &) const = default;
};

TEST(Positions, EntryExtensionsAnswerAsTheirRecords) {
  for (uint32_t n : {1u, 2u, 600u}) {
    SCOPED_TRACE("extensions: " + std::to_string(n));
    std::vector<Bytes> exts;
    for (uint32_t i = 0; i < n; ++i) exts.push_back(NumberedExtension(i));
    crls::CrlSpec spec;
    spec.entries.push_back({Bytes{0x11}, certs::UtcTime("251101101500Z"), exts});
    spec.entries.push_back({Bytes{0x22}});
    const Bytes der = crls::Build(spec);
    CX509 x;
    ASSERT_EQ(x.DecodeCRL(der.data(), der.size()), 0);
    uint32_t count = 0;
    ASSERT_EQ(x.CRLEntryInfo(1, nullptr, nullptr, nullptr, nullptr, &count), 0);  // the CRL's first entry
    ASSERT_EQ(count, n);
    for (uint32_t i = 0; i < n + 2; ++i) {
      SCOPED_TRACE("position " + std::to_string(i));
      ExtensionAnswer a;
      a.rc = x.CRLEntryExtensionInfo(i, &a.type, &a.oid, &a.critical, &a.length, &a.data);
      if (i >= n) {
        EXPECT_EQ(a.rc, i == n ? KRYN_E_NOT_PRESENT : KRYN_E_BAD_PARAMETER);
        continue;
      }
      ASSERT_EQ(a.rc, 0);
      // Position 0 is the entry's last extension.
      const uint32_t number = n - 1 - i;
      EXPECT_EQ(Utf8(a.oid), "{1 3 6 1 4 1 55555 " + std::to_string(number) + "}");
      EXPECT_EQ(a.type, CX509::kExtUnknown);
      EXPECT_EQ(a.critical, number % 4 == 0 ? 1 : 0);
      ASSERT_EQ(a.length, 4u);
      EXPECT_EQ(ToHex(a.data, a.length), ToHex(Tlv(0x04, Bytes{static_cast<unsigned char>(number >> 8),
                                                                static_cast<unsigned char>(number)})));
    }
    // Another entry, then back: the first entry's positions are unchanged.
    ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, nullptr, nullptr, &count), 0);
    EXPECT_EQ(x.CRLEntryExtensionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), KRYN_E_NOT_PRESENT);
    ASSERT_EQ(x.CRLEntryInfo(1, nullptr, nullptr, nullptr, nullptr, &count), 0);
    const unicode *oid = nullptr;
    ASSERT_EQ(x.CRLEntryExtensionInfo(n - 1, nullptr, &oid, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Utf8(oid), "{1 3 6 1 4 1 55555 0}");
  }
}

TEST(Positions, CRLExtensionsAnswerAsTheRecordWalk) {
  for (uint32_t n : {1u, 500u}) {
    SCOPED_TRACE("extensions: " + std::to_string(n));
    crls::CrlSpec spec;
    for (uint32_t i = 0; i < n; ++i) spec.extensions.push_back(NumberedExtension(i));
    const Bytes der = crls::Build(spec);
    CX509 x;
    ASSERT_EQ(x.DecodeCRL(der.data(), der.size()), 0);
    ASSERT_EQ(x.GetNumberOfCRLExtensions(), n);
    const extensionStruct *record = x.GetCRLExtensionRecords();
    for (uint32_t i = 0; i < n + 2; ++i) {
      SCOPED_TRACE("position " + std::to_string(i));
      ExtensionAnswer a;
      a.rc = x.CRLExtensionInfo(i, &a.type, &a.oid, &a.critical, &a.length, &a.data);
      if (record == nullptr) {
        EXPECT_EQ(a.rc, KRYN_E_BAD_PARAMETER);
        continue;
      }
      ExtensionAnswer walked{0,
                             CX509::getExtensionType(record->extnID.data, record->extnID.length),
                             record->oidText,
                             record->criticalFlag,
                             record->encoding.length,
                             record->encoding.data};
      EXPECT_EQ(a, walked);
      record = record->next;
    }
  }
}

// ---- look-up by serial -------------------------------------------------------------

// The lowest query index whose serial is `serial`, by reading every entry.
int32_t ScanFor(CX509 &x, const Bytes &serial, uint32_t *out) {
  for (uint32_t i = 0; i < x.GetNumberOfCRLEntries(); ++i) {
    CRLEntryView v;
    if (x.CRLEntryAt(i, &v) != 0) return KRYN_E_DECODE;
    if (Bytes(v.serial, v.serial + v.serialLength) == serial) {
      *out = i;
      return 0;
    }
  }
  return KRYN_E_NOT_PRESENT;
}

TEST(Positions, SerialLookupFindsTheLowestIndexAsAScanDoes) {
  struct Case {
    const char *what;
    std::vector<Bytes> serials;  // in CRL order
  };
  std::vector<Bytes> same(5000, Bytes{0x01, 0x02, 0x03});
  std::vector<Bytes> mostly_same(3000, Bytes{0x7F});
  mostly_same[0] = Bytes{0x01};
  mostly_same[1500] = Bytes{0x02};
  mostly_same.back() = Bytes{0x03};
  const Case cases[] = {
      {"one serial 5000 times", same},
      {"one serial around three others", mostly_same},
      {"pairs and prefixes", {{0x05}, {0x07}, {0x05}, {0x05, 0x00}, {0x00, 0x85}, {0x07}, {0x05}, {0x09}}},
      {"single entry", {{0x42}}},
  };
  const std::vector<Bytes> probes = {{0x05},       {0x07},       {0x05, 0x00}, {0x00, 0x85}, {0x09},
                                     {0x42},       {0x01},       {0x02},       {0x03},       {0x7F},
                                     {0x01, 0x02, 0x03}, {0x01, 0x02}, {0x06}, {0x00}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    crls::CrlSpec spec;
    for (const Bytes &s : c.serials) spec.entries.push_back({s});
    const Bytes der = crls::Build(spec);
    CX509 x;
    ASSERT_EQ(x.DecodeCRL(der.data(), der.size()), 0);
    for (int round = 0; round < 2; ++round) {  // building the index, then using it
      for (const Bytes &probe : probes) {
        SCOPED_TRACE("probe " + ToHex(probe));
        uint32_t want = 0xFFFFFFFFu, got = 0xFFFFFFFFu;
        const int32_t want_rc = ScanFor(x, probe, &want);
        EXPECT_EQ(x.FindCRLEntry(probe.data(), probe.size(), &got), want_rc);
        EXPECT_EQ(got, want);
      }
    }
  }
}

// ---- certificate list --------------------------------------------------------------

Bytes SmallCert(uint32_t serial) {
  CertSpec s;
  s.serial = Bytes{0x01, static_cast<unsigned char>(serial >> 8), static_cast<unsigned char>(serial)};
  s.subject = certs::Name({{"2.5.4.3", "Entry " + std::to_string(serial)}});
  return Build(s);
}

// The list's entries by position must be `serials`, in that order, and
// positions past them answer "not found".
void ExpectEntries(const CX509List &list, const std::vector<uint32_t> &serials) {
  uint32_t count = 0;
  list.GetListInfo(&count);
  ASSERT_EQ(count, serials.size());
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE("position " + std::to_string(i));
    const Bytes want = SmallCert(serials[i]);
    const unsigned char *der = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(list.GetCertInfo(i, &der, &len), 0);
    EXPECT_EQ(Bytes(der, der + len), want);
    const CX509 *x = list.GetCert(i);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(Utf8(x->GetSubjectName()), "CN=Entry " + std::to_string(serials[i]));
  }
  for (uint32_t past : {count, count + 1, 0xFFFFFFFFu}) {
    EXPECT_EQ(list.GetCertInfo(past, nullptr, nullptr), KRYN_E_CERT_NOT_FOUND);
    EXPECT_EQ(list.GetCert(past), nullptr);
  }
}

int32_t Modify(CX509List &list, const Bytes &der, uint32_t flags) {
  uint32_t count = 0;
  return list.Modify(der.data(), static_cast<uint32_t>(der.size()), flags, &count);
}

TEST(Positions, CertificateListFollowsEveryChange) {
  CX509List list;
  ExpectEntries(list, {});
  std::vector<uint32_t> expected;
  for (uint32_t s = 1; s <= 400; ++s) {
    ASSERT_EQ(Modify(list, SmallCert(s), KRYN_CERTLIST_ADD), 0);
    expected.insert(expected.begin(), s);  // a new entry is the head
  }
  ExpectEntries(list, expected);

  for (uint32_t gone : {400u, 1u, 200u}) {  // the head, the last entry, one in the middle
    ASSERT_EQ(Modify(list, SmallCert(gone), KRYN_CERTLIST_REMOVE), 0);
    std::erase(expected, gone);
    ExpectEntries(list, expected);
  }

  ASSERT_EQ(Modify(list, SmallCert(900), KRYN_CERTLIST_ADD), 0);
  expected.insert(expected.begin(), 900u);
  ExpectEntries(list, expected);

  ASSERT_EQ(Modify(list, SmallCert(901), KRYN_CERTLIST_CLEAR | KRYN_CERTLIST_ADD), 0);
  ExpectEntries(list, {901});
  uint32_t count = 7;
  ASSERT_EQ(list.Modify(nullptr, 0, KRYN_CERTLIST_CLEAR, &count), 0);
  ExpectEntries(list, {});
}

// A decoded certificate in a list costs its storage plus a fixed part that
// holds no room for texts it does not have: no CRL texts, no vendor texts,
// no name buffers of the full capacity.
TEST(Positions, DecodedCertificateCostsItsSizeAndASmallFixedPart) {
  CX509List list;
  const Bytes der = SmallCert(77);
  ASSERT_EQ(Modify(list, der, KRYN_CERTLIST_ADD), 0);
  const CX509 *x = list.GetCert(0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->FixedBytes(), sizeof(CX509));
  EXPECT_LT(sizeof(CX509), 2560u);
  // The private copy of the parts and one small block per arena in use.
  EXPECT_LT(x->StorageBytes(), der.size() + 1024);

  // A CRL decoded into an object brings its texts with it.
  crls::CrlSpec spec;
  const Bytes crl = crls::Build(spec);
  CX509 y;
  ASSERT_EQ(y.DecodeCRL(crl.data(), crl.size()), 0);
  EXPECT_GT(y.FixedBytes(), sizeof(CX509));
  EXPECT_EQ(Utf8(y.GetCRLIssuerName()), "C=US.CN=Test CRL Issuer");
}

// Decoding in place reads every field as the copying decode does (and
// refuses what it refuses), with the parts inside the input.
TEST(Positions, InPlaceDecodeReadsAsTheCopy) {
  std::vector<Bytes> inputs;
  for (const char *name : {"all_extensions.der", "around_2038.der", "bc_empty.der"})
    inputs.push_back(ReadFile(DataPath(std::string("certs/generated/") + name)));
  inputs.push_back(SmallCert(5));
  // The signature as a constructed BIT STRING.
  CertSpec constructed;
  const Bytes tbs = certs::Tbs(constructed);
  const Bytes split = Cat({Bytes{0x23, 0x0A}, Tlv(0x03, Bytes{0x00, 0xDE, 0xAD}), Tlv(0x03, Bytes{0x00, 0xBE, 0xEF})});
  inputs.push_back(Tlv(0x30, Cat({tbs, constructed.signature_algorithm, split})));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i));
    const Bytes &der = inputs[i];
    ASSERT_FALSE(der.empty());
    CX509 copied, in_place;
    const int32_t rc = copied.Decode(der.data(), der.size());
    ASSERT_EQ(in_place.DecodeInPlace(der.data(), der.size()), rc);
    if (rc != 0) continue;
    auto bytes = [](const unsigned char *p, uint32_t n) { return Bytes(p, p + n); };
    EXPECT_EQ(bytes(in_place.GetUnsignedCertificate(), in_place.GetUnsignedCertificateLen()),
              bytes(copied.GetUnsignedCertificate(), copied.GetUnsignedCertificateLen()));
    EXPECT_EQ(bytes(in_place.GetSignature(), in_place.GetSignatureLen()),
              bytes(copied.GetSignature(), copied.GetSignatureLen()));
    EXPECT_EQ(bytes(in_place.GetSignatureAlgorithmElement(), in_place.GetSignatureAlgorithmElementLen()),
              bytes(copied.GetSignatureAlgorithmElement(), copied.GetSignatureAlgorithmElementLen()));
    EXPECT_EQ(bytes(in_place.GetSerialNumber(), in_place.GetSerialNumberLen()),
              bytes(copied.GetSerialNumber(), copied.GetSerialNumberLen()));
    EXPECT_EQ(Utf8(in_place.GetSubjectName()), Utf8(copied.GetSubjectName()));
    EXPECT_EQ(Utf8(in_place.GetIssuerName()), Utf8(copied.GetIssuerName()));
    EXPECT_EQ(Utf8(in_place.GetSignatureKeyAlgorithmOID()), Utf8(copied.GetSignatureKeyAlgorithmOID()));
    EXPECT_EQ(Utf8(in_place.GetPublicKeyAlgorithmOID()), Utf8(copied.GetPublicKeyAlgorithmOID()));
    EXPECT_EQ(in_place.GetNumberOfExtensions(), copied.GetNumberOfExtensions());
    EXPECT_EQ(in_place.GetNumberOfSubjectAltNames(), copied.GetNumberOfSubjectAltNames());
    const unsigned char *tbs_at = in_place.GetUnsignedCertificate();
    const bool inside = tbs_at >= der.data() && tbs_at < der.data() + der.size();
    EXPECT_TRUE(inside);
  }
}

// ---- the tool ----------------------------------------------------------------------

TEST(Positions, ToolPrintsEachExtensionFromItsOwnValue) {
  // Two subject alternative names and two key usages: each printed value
  // must be the one of the extension under its heading.
  CertSpec spec;
  spec.extensions.push_back(Extension("2.5.29.17", false, Tlv(0x30, Dns("first.test"))));
  spec.extensions.push_back(Extension("2.5.29.15", true, Tlv(0x03, Bytes{0x07, 0x80})));
  spec.extensions.push_back(Extension("2.5.29.17", false, Tlv(0x30, Cat({Dns("second.test"), Dns("third.test")}))));
  spec.extensions.push_back(Extension("2.5.29.15", false, Tlv(0x03, Bytes{0x01, 0x06})));
  const Bytes der = Build(spec);
  const std::string path = ::testing::TempDir() + "positions_tool_cert.der";
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(der.data(), 1, der.size(), f), der.size());
  std::fclose(f);
  std::string out;
  ASSERT_EQ(krynt::test::Run(std::string(KRYNT_BINARY_DIR) + "/tools/krynt x509 '" + path + "'", &out), 0);
  std::remove(path.c_str());
  const std::size_t first = out.find("DNS:first.test");
  const std::size_t ku1 = out.find("Digital Signature (0x8000)");
  const std::size_t second = out.find("DNS:second.test");
  const std::size_t third = out.find("DNS:third.test");
  const std::size_t ku2 = out.find("Certificate Sign, CRL Sign (0x0600)");
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(ku1, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  ASSERT_NE(third, std::string::npos) << out;
  ASSERT_NE(ku2, std::string::npos) << out;
  EXPECT_LT(first, ku1);
  EXPECT_LT(ku1, second);
  EXPECT_LT(second, third);
  EXPECT_LT(third, ku2);
  EXPECT_EQ(out.find("DNS:first.test", first + 1), std::string::npos) << out;
}

}  // namespace
}  // namespace krynt::test
