// CRLs that differ from a good one in one DER detail. A stray element after
// nextUpdate once made a CRL decode with no entries, so that a revoked
// serial looked clean: every such CRL must be refused, and OpenSSL is asked
// about the same bytes.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "crl/crl_builder.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using namespace crls;

// Asks OpenSSL only whether the bytes parse; no signature is checked. d2i_X509_CRL moves the
// pointer it is given, so it gets the copy `p`. A refusal leaves entries in the thread's error
// queue, which are cleared here so that they cannot show up in a later OpenSSL call, and
// X509_CRL_free accepts null.
bool OpenSslReads(const Bytes &der) {
  const unsigned char *p = der.data();
  X509_CRL *c = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
  ERR_clear_error();
  X509_CRL_free(c);
  return c != nullptr;
}

// Two revoked serials (0x13 with a reason) and a CRL number.
CrlSpec GoodSpec() {
  CrlSpec s;
  // The order matters to the tests below: entry 0 is the one with extensions, so it has three
  // fields and ChangeEntry(0, ...) may use f[2]; entry 1 is the one whose serial and date get
  // replaced.
  s.entries = {EntrySpec(Hex("13"), UtcTime("251101101500Z"), {Reason(1)}), EntrySpec(Hex("42"))};
  s.extensions = {CrlNumber(Hex("07"))};
  return s;
}

// The CRL's three parts and the TBSCertList's fields: version, signature,
// issuer, thisUpdate, nextUpdate, revokedCertificates, [0].
struct Parts {
  // crl[0] is the encoded TBSCertList, followed by the signature algorithm and the signature
  // value.
  std::vector<Bytes> crl;
  std::vector<Bytes> tbs;
};
// Positions in Parts::tbs as long as nothing has been inserted or erased. After an insert at
// kRevoked, for example, the revoked list sits at index 6 and [0] at 7.
enum { kVersion, kSig, kIssuer, kThis, kNext, kRevoked, kExts };

// Takes the good CRL apart, lets `change` edit the pieces and wraps them again, so the enclosing
// lengths fit whatever was added or removed. The signature stays that of the unchanged CRL.
Bytes Mutated(const std::function<void(Parts &)> &change) {
  Parts p;
  p.crl = Children(Build(GoodSpec()));
  p.tbs = Children(p.crl[0]);
  change(p);
  // crl[0] is rebuilt from tbs after the change, so an edit must go to p.tbs; one made to p.crl[0]
  // would be overwritten here.
  p.crl[0] = Join(0x30, p.tbs);
  return Join(0x30, p.crl);
}

// Replaces entry `i` of the revoked list with `entry`'s elements changed.
std::function<void(Parts &)> ChangeEntry(std::size_t i, std::function<void(std::vector<Bytes> &)> change) {
  // Both arguments are captured by value because the returned function runs after this call has
  // ended.
  return [i, change](Parts &p) {
    std::vector<Bytes> entries = Children(p.tbs[kRevoked]);
    std::vector<Bytes> fields = Children(entries[i]);
    change(fields);
    // Rebuilt from the inside out: first the entry, then the list around it; Mutated does the same
    // for the two outer levels.
    entries[i] = Join(0x30, fields);
    p.tbs[kRevoked] = Join(0x30, entries);
  };
}

// The control for the other tests: if an unchanged split and rebuild did not give the same bytes,
// a refusal could come from the helpers and not from the one changed detail.
TEST(CrlStrict, TheGoodCrlListsBothSerials) {
  const Bytes good = Mutated([](Parts &) {});
  ASSERT_EQ(good, Build(GoodSpec()));
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, good), 0);
  // 9 is a value that the look-up cannot return for a list of two, so the check below proves that
  // the index was written. Indexes start at 1: serial 13 is the first entry.
  uint32_t index = 9;
  EXPECT_EQ(x.FindCRLEntry(Hex("13").data(), 1, &index), 0);
  EXPECT_EQ(index, 1u);
  uint32_t entries = 0, extensions = 0;
  x.CRLGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, &entries, &extensions);
  EXPECT_EQ(entries, 2u);
  EXPECT_EQ(extensions, 1u);
  EXPECT_TRUE(OpenSslReads(good));
}

TEST(CrlStrict, ElementsTheSchemaDoesNotAllowAreRefused) {
  // The octets 02 01 05, a well-formed INTEGER: what is wrong is its place, not its encoding.
  const Bytes stray = Tlv(0x02, Hex("05"));
  struct Case {
    const char *name;
    std::function<void(Parts &)> change;
  };
  const Case cases[] = {
      {"INTEGER after nextUpdate", [&](Parts &p) { p.tbs.insert(p.tbs.begin() + kRevoked, stray); }},
      {"INTEGER after thisUpdate, no nextUpdate",
       [&](Parts &p) {
         // Erasing and then inserting at the same index leaves seven elements, so the count alone
         // does not give the change away; the tag at nextUpdate's place does.
         p.tbs.erase(p.tbs.begin() + kNext);
         p.tbs.insert(p.tbs.begin() + kNext, stray);
       }},
      {"empty SEQUENCE before the revoked list",
       [](Parts &p) { p.tbs.insert(p.tbs.begin() + kRevoked, Hex("30 00")); }},
      {"two revoked lists", [](Parts &p) { p.tbs.insert(p.tbs.begin() + kRevoked, p.tbs[kRevoked]); }},
      {"element between the revoked list and [0]", [&](Parts &p) { p.tbs.insert(p.tbs.begin() + kExts, stray); }},
      {"element after [0]", [&](Parts &p) { p.tbs.push_back(stray); }},
      {"[0] before the revoked list", [](Parts &p) { std::swap(p.tbs[kRevoked], p.tbs[kExts]); }},
      {"element after the signature", [](Parts &p) { p.crl.push_back(Hex("05 00")); }},
      {"inner AlgorithmIdentifier of three elements",
       [](Parts &p) { p.tbs[kSig] = Seq({Oid("1.2.840.113549.1.1.11"), Hex("05 00"), Hex("05 00")}); }},
      {"[0] holding a SET", [](Parts &p) { p.tbs[kExts] = Tlv(0xA0, Join(0x31, {CrlNumber(Hex("07"))})); }},
      {"element after the Extensions inside [0]",
       [](Parts &p) { p.tbs[kExts] = Tlv(0xA0, Cat({Join(0x30, {CrlNumber(Hex("07"))}), Hex("05 00")})); }},
      {"empty [0]", [](Parts &p) { p.tbs[kExts] = Hex("A0 00"); }},
      {"CRL Extension of four elements",
       [](Parts &p) {
         p.tbs[kExts] = Tlv(0xA0, Seq({Seq({Oid("2.5.29.20"), Tlv(0x04, Hex("02 01 07")), Hex("05 00")})}));
       }},
      {"entry of four elements", ChangeEntry(0, [](std::vector<Bytes> &f) { f.push_back(Hex("05 00")); })},
      {"entry extensions in a SET",
       ChangeEntry(0, [](std::vector<Bytes> &f) { f[2] = Join(0x31, Children(f[2])); })},
      {"entry Extension with a two-octet critical flag",
       ChangeEntry(0, [](std::vector<Bytes> &f) {
         // Only the BOOLEAN is off, with length 02 and content 00 FF. The OID and the wrapped
         // ENUMERATED 1 are well formed, so the refusal has to come from the flag.
         f[2] = Seq({Seq({Oid("2.5.29.21"), Hex("01 02 00 FF"), Tlv(0x04, Hex("0A 01 01"))})});
       })},
  };
  for (const Case &c : cases) {
    const Bytes der = Mutated(c.change);
    CX509 x;
    EXPECT_EQ(DecodeCopy(x, der), KRYN_E_DECODE) << c.name;
    // OpenSSL refuses every one of them too.
    EXPECT_FALSE(OpenSslReads(der)) << c.name;
  }
}

TEST(CrlStrict, TimesOfAnyOtherFormAreRefused) {
  // In order: letters, month 13, 30 February, hour 25, no seconds, no seconds with an offset, an
  // offset in place of Z, neither seconds nor Z, a fraction, 29 February 2100 (divisible by 100
  // but not by 400, so no leap year), a length of 13 written in the long form 81 0D, and an
  // INTEGER where a time belongs.
  const Bytes bad[] = {
      UtcTime("ABCDEFGHIJKLM"),      UtcTime("261301000000Z"),  UtcTime("260230000000Z"),
      UtcTime("261201250000Z"),      UtcTime("2612011200Z"),    UtcTime("2612011200+0100"),
      UtcTime("261201120000+0100"),  UtcTime("2612011200"),     GeneralizedTime("20261201120000.5Z"),
      GeneralizedTime("21000229000000Z"), Cat({Hex("17 81 0D"), Str("261201120000Z")}), Tlv(0x02, Hex("01")),
  };
  for (const Bytes &t : bad) {
    for (int field = 0; field < 3; ++field) {
      // A fresh spec for each round keeps exactly one bad time in the CRL, so a field that is not
      // checked cannot hide behind another.
      CrlSpec s = GoodSpec();
      if (field == 0) s.this_update = t;
      if (field == 1) s.next_update = t;
      if (field == 2) s.entries[1].date = t;
      CX509 x;
      EXPECT_EQ(DecodeCopy(x, Build(s)), KRYN_E_DECODE) << ToHex(t) << " in field " << field;
    }
  }
  // The edges that are valid still decode.
  CrlSpec s = GoodSpec();
  // Year 0 is divisible by 400 and so has a 29 February, as 2024 has in the entry's date below.
  s.this_update = GeneralizedTime("00000229000000Z");
  s.next_update = GeneralizedTime("99991231235959Z");
  s.entries[1].date = UtcTime("240229235959Z");
  CX509 x;
  ASSERT_EQ(DecodeCopy(x, Build(s)), 0);
  // The last second of year 9999, far beyond what 32 bits can hold.
  EXPECT_EQ(x.GetNextUpdateTime64(), 253402300799);
  const struct tm *date = nullptr;
  ASSERT_EQ(x.CRLEntryInfo(0, nullptr, nullptr, &date, nullptr, nullptr), 0);
  // 29 is the day of the second entry's date; the first entry's is 1 November. Index 0 is thus not
  // the first entry, which has number 1.
  EXPECT_EQ(date->tm_mday, 29);
}

TEST(CrlStrict, EntrySerialsMustBeDerIntegers) {
  struct Case {
    Bytes serial;
    int32_t rc;
  };
  // A leading 00 is needed in 00 80, since 80 alone is -128, but is redundant in 00 01. Likewise
  // FF 7F is -129 in its shortest form, while FF 80 is -128 with an octet too many. An INTEGER
  // without content is refused too.
  const Case cases[] = {
      {Hex("00"), 0},           {Hex("00 80"), 0},           {Hex("80"), 0},  {Hex("FF 7F"), 0},  // negative
      {Bytes{}, KRYN_E_DECODE}, {Hex("00 01"), KRYN_E_DECODE}, {Hex("FF 80"), KRYN_E_DECODE},
  };
  for (const Case &c : cases) {
    CrlSpec s = GoodSpec();
    s.entries[1].serial = c.serial;
    const Bytes der = Build(s);
    CX509 x;
    EXPECT_EQ(DecodeCopy(x, der), c.rc) << ToHex(c.serial);
    // OpenSSL has to agree in both directions, on the accepted serials as well as on the refused
    // ones.
    EXPECT_EQ(OpenSslReads(der), c.rc == 0) << ToHex(c.serial);
  }
}

TEST(CrlStrict, InvalidityDateIsOneValidGeneralizedTime) {
  struct Case {
    Bytes value;
    int32_t rc;
  };
  const Case cases[] = {
      {GeneralizedTime("20250315103000Z"), 0},
      {UtcTime("250315103000Z"), KRYN_E_DECODE},  // InvalidityDate ::= GeneralizedTime
      {GeneralizedTime("20250230103000Z"), KRYN_E_DECODE},
      {GeneralizedTime("20250315103000.5Z"), KRYN_E_DECODE},
      {Cat({GeneralizedTime("20250315103000Z"), Hex("00")}), KRYN_E_DECODE},
  };
  for (const Case &c : cases) {
    CrlSpec s = GoodSpec();
    // Replaces the reason of entry 0, so the date is its only extension.
    s.entries[0].extensions = {Extension("2.5.29.24", false, c.value)};
    CX509 x;
    // Decoding succeeds even for the bad values: the extension's content is judged only when
    // CRLInvalidityDateInfo is asked for it.
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << ToHex(c.value);
    // Selects the first entry. CRLInvalidityDateInfo takes no index and reads the entry chosen
    // here, so this call must come first.
    ASSERT_EQ(x.CRLEntryInfo(1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const struct tm *date = nullptr;
    EXPECT_EQ(x.CRLInvalidityDateInfo(&date, nullptr), c.rc) << ToHex(c.value);
  }
}

TEST(CrlStrict, IssuingDistributionPointMatchesItsSchema) {
  const Bytes uri = Tlv(0x86, Str("http://a/"));
  struct Case {
    const char *name;
    Bytes value;
    int32_t rc;
  };
  // The outer A0 is the distribution point and the inner A0 its full name; 81, 84 and 85 are the
  // BOOLEAN fields [1], [4] and [5]. Fields may be left out, but those present must keep ascending
  // order.
  const Case cases[] = {
      {"full name and onlyContainsUserCerts", Seq({Tlv(0xA0, Tlv(0xA0, uri)), Hex("81 01 FF")}), 0},
      {"onlyContainsAttributeCerts", Seq({Hex("85 01 FF")}), 0},
      {"fields out of order", Seq({Hex("81 01 FF"), Tlv(0xA0, Tlv(0xA0, uri))}), KRYN_E_DECODE},
      {"unknown element", Seq({Hex("81 01 FF"), Hex("05 00")}), KRYN_E_DECODE},
      {"BOOLEAN of two octets", Seq({Hex("81 02 00 FF")}), KRYN_E_DECODE},
      {"empty BOOLEAN", Seq({Hex("84 00")}), KRYN_E_DECODE},
      {"two names inside [0]", Seq({Tlv(0xA0, Cat({Tlv(0xA0, uri), Tlv(0xA0, uri)}))}), KRYN_E_DECODE},
      {"octet after the SEQUENCE", Cat({Seq({Hex("81 01 FF")}), Hex("00")}), KRYN_E_DECODE},
  };
  for (const Case &c : cases) {
    CrlSpec s = GoodSpec();
    s.extensions.push_back(Idp(c.value));
    CX509 x;
    // As with the invalidity date, a malformed value does not stop the decoding; the error comes
    // from IssuingDistPtInfo.
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << c.name;
    unsigned char user = 9;
    EXPECT_EQ(x.IssuingDistPtInfo(nullptr, nullptr, nullptr, nullptr, nullptr, &user, nullptr, nullptr, nullptr),
              c.rc)
        << c.name;
  }
}

TEST(CrlStrict, NumberValuesAreOneInteger) {
  struct Case {
    Bytes value;
    int32_t rc;
  };
  const Case cases[] = {
      {Hex("02 01 07"), 0},
      {Hex("02 01 07 00"), KRYN_E_DECODE},  // an octet after the INTEGER
      {Hex("02 01 07 02 01 08"), KRYN_E_DECODE},
  };
  for (const Case &c : cases) {
    CrlSpec s = GoodSpec();
    s.extensions = {Extension("2.5.29.20", false, c.value), Extension("2.5.29.27", true, c.value)};
    CX509 x;
    ASSERT_EQ(DecodeCopy(x, Build(s)), 0) << ToHex(c.value);
    uint32_t length = 9;
    const unsigned char *number = nullptr;
    EXPECT_EQ(x.CRLNumberInfo(&length, &number), c.rc) << ToHex(c.value);
    EXPECT_EQ(x.DeltaCRLIndicatorInfo(&length, &number), c.rc) << ToHex(c.value);
  }
}

// The tool's look-up on a real CRL with one stray INTEGER put after
// nextUpdate: an error, never "not on the CRL".
TEST(CrlStrict, ToolRefusesRatherThanReportingNotRevoked) {
  const std::string tool = std::string(KRYNT_BINARY_DIR) + "/tools/krynt";
  if (!std::ifstream(tool).good()) GTEST_SKIP() << "krynt is not built";
  const Bytes real = ReadFile(DataPath("crls/full.der"));
  ASSERT_FALSE(real.empty());
  std::vector<Bytes> crl = Children(real);
  std::vector<Bytes> tbs = Children(crl[0]);
  // Makes the accesses to index 4 and the insert at index 5 below valid.
  ASSERT_GE(tbs.size(), 6u);
  // 0x17 is the UTCTime tag. Without this check, a file with another layout would get the stray
  // element in some other place and the test would prove nothing about nextUpdate.
  ASSERT_EQ(tbs[4][0], 0x17);  // nextUpdate, then the revoked list
  tbs.insert(tbs.begin() + 5, Tlv(0x02, Hex("05")));
  crl[0] = Join(0x30, tbs);
  const std::string path = ::testing::TempDir() + "/krynt_stray_after_next_update.der";
  {
    const Bytes der = Join(0x30, crl);
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // file is complete before the tool opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(der.data()),
                                                static_cast<std::streamsize>(der.size()));
  }
  std::string out;
  // The untouched file must list serial 13; only then does the failure below come from the
  // inserted element.
  EXPECT_EQ(krynt::test::Run("'" + tool + "' crl '" + DataPath("crls/full.der") + "' --serial 13 2>&1", &out), 0) << out;
  // Status 1 is also what the tool returns for a serial that is not listed, so the status alone
  // cannot tell the two apart; the text, with stderr merged in, has to.
  EXPECT_EQ(krynt::test::Run("'" + tool + "' crl '" + path + "' --serial 13 2>&1", &out), 1);
  EXPECT_NE(out.find("KRYN_E_DECODE (-1240)"), std::string::npos) << out;
  EXPECT_EQ(out.find("not on the CRL"), std::string::npos) << out;
  std::remove(path.c_str());
}

}  // namespace
}  // namespace krynt::test
