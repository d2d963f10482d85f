// Text forms of the IA5String general names (rfc822Name, dNSName, URI): a
// name is never read as a shorter one. A name holding a 0 octet is written
// as "#" and the hexadecimal octets of its GeneralName element, and a name
// starting with "#" or a backslash gets a backslash in front, in every
// query that hands names out and in the tool's output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/decode/arena.h"
#include "core/decode/cx509.h"
#include "core/decode/general_name.h"
#include "crl/crl_builder.h"
#include "decode/openssl_reference.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Checks how general names that hold a 0 octet, or that start with an escape character, come out
// as text, from a single element up to the command-line tool. DecodeName feeds one hand-written
// element to the decoder and returns the result as a Read. The certificate tests share the file
// loaded by ZeroAltNamesCert and expect the same strings through CX509, through the exported calls
// and in the tool's printed output. A CRL built in memory covers the issuing distribution point.
struct Read {
  int32_t rc;
  unsigned char type = 0xEE;
  Bytes raw;
  std::string text;
};

// The contents and the text are copied into containers of the Read, because the arena is destroyed
// when this function returns.
Read DecodeName(const Bytes &element) {
  krynt::decode::Arena arena;
  generalNameStruct *entry = nullptr;
  Read r{krynt::decode::DecodeGeneralName(element.data(), element.size(), arena, &entry), 0xEE, {}, {}};
  // After an error the entry is not touched: type keeps 0xEE, and raw and text stay empty, so
  // callers check rc first.
  if (r.rc == 0) {
    r.type = entry->type;
    r.raw.assign(entry->raw, entry->raw + entry->rawLength);
    r.text = reference::Text(entry->text);
  }
  return r;
}

// The hexadecimal form covers the tag and the length as well as the contents: the element 82 01 00
// reads "#820100", not "#00". That keeps a dNSName and a URI with equal contents apart.
TEST(GeneralNameText, IA5NamesAreNeverReadAsShorterNames) {
  struct Row {
    const char *what;
    const char *element;
    const char *text;
  } rows[] = {
      {"dNSName with a 0", "82 12 67 6F 6F 64 2E 63 6F 6D 00 2E 65 76 69 6C 2E 63 6F 6D",
       "#8212676F6F642E636F6D002E6576696C2E636F6D"},
      {"rfc822Name with a 0", "81 05 61 40 62 00 63", "#81056140620063"},
      {"URI with a 0", "86 03 68 00 78", "#86036800" "78"},
      {"only a 0", "82 01 00", "#820100"},
      {"a 0 at the end", "82 02 61 00", "#82026100"},
      {"plain dNSName", "82 08 67 6F 6F 64 2E 63 6F 6D", "good.com"},
      {"dNSName starting with #", "82 03 23 61 62", "\\#ab"},
      {"URI starting with a backslash", "86 02 5C 78", "\\\\x"},
      {"# later on", "82 03 61 23 62", "a#b"},
      {"text that reads like a hexadecimal form", "82 07 23 38 32 30 31 30 30", "\\#820100"},
      {"empty dNSName", "82 00", ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Each element in the table has a one-octet tag and a one-octet length, so its contents start
    // at offset 2, which the raw comparison below relies on.
    const Bytes element = Hex(row.element);
    const Read r = DecodeName(element);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.text, row.text);
    // The raw contents stay exactly as encoded, 0 octets included.
    EXPECT_EQ(r.raw, Bytes(element.begin() + 2, element.end()));
  }

  // Names that differ only after the 0, the text before the 0, and another
  // choice with the same octets: all read differently.
  std::vector<std::string> texts;
  for (const char *element : {"82 03 61 00 62", "82 03 61 00 63", "82 01 61", "82 02 61 00", "86 03 61 00 62"}) {
    const Read r = DecodeName(Hex(element));
    ASSERT_EQ(r.rc, 0) << element;
    // Each text is checked against all the earlier ones. "82 01 61" reads "a" and "82 02 61 00"
    // reads "#82026100", so a 0 at the end is enough to tell two names apart.
    for (const std::string &t : texts) EXPECT_NE(r.text, t) << element;
    texts.push_back(r.text);
  }
}

// The certificate made by tests/data/names/make_zero_names.sh.
Bytes ZeroAltNamesCert() {
  const std::vector<CertPtr> certs = ReadPemCerts(DataPath("names/zero_altnames.pem"));
  // Anything but exactly one certificate gives empty bytes, which the callers stop on before they
  // decode.
  if (certs.size() != 1) return {};
  return reference::I2d(certs[0].get(), i2d_X509);
}

// The order is that of the names in the certificate, since the tests use one index for both. The
// length octet 12 in the first text stands for 18 contents octets, so that text has 1 + 2 * (2 +
// 18) = 41 characters.
constexpr const char *kSanTexts[] = {
    "#8212676F6F642E636F6D002E6576696C2E636F6D",
    "#81146140676F6F642E636F6D002E6576696C2E636F6D",
    "#861A687474703A2F2F676F6F642E636F6D002E6576696C2E636F6D2F",
    "good.com",
    "\\#good.com",
};

TEST(GeneralNameText, EveryQueryOfACertificateMadeByOpenSSL) {
  const Bytes der = ZeroAltNamesCert();
  ASSERT_FALSE(der.empty());
  // OpenSSL reads every extension; our reading agrees name by name with the
  // rule above (the cross-check's model).
  const reference::Outcome o = reference::Compare(der);
  ASSERT_TRUE(o.openssl_parsed);
  ASSERT_EQ(o.our_rc, 0);
  for (const std::string &m : o.mismatches) ADD_FAILURE() << m;
  for (const std::string &d : o.disagreements) ADD_FAILURE() << d;
  // Empty lists of mismatches and disagreements would also result if no extension had been
  // compared at all; this lower bound rules that out.
  EXPECT_GE(o.extensions_compared, 4u);

  CX509 x;
  ASSERT_EQ(x.Decode(der.data(), der.size()), 0);
  // The walk has to run to its end before the getters below are used, because it is the step that
  // reads the extension values into x.
  for (uint32_t t = x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr); t != KRYN_EXT_NONE;
       t = x.GetNextExtension(nullptr, nullptr, nullptr, nullptr))
    EXPECT_NE(t, static_cast<uint32_t>(KRYN_EXT_DECODE_ERROR));
  ASSERT_EQ(x.GetNumberOfSubjectAltNames(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    const unicode *text = nullptr;
    ASSERT_EQ(x.GetSubjectAltName(i, nullptr, nullptr, nullptr, &text), 0);
    EXPECT_EQ(reference::Text(text), kSanTexts[i]) << i;
  }
  const unicode *text = nullptr;
  ASSERT_EQ(x.GetIssuerAltName(0, nullptr, nullptr, nullptr, &text), 0);
  EXPECT_EQ(reference::Text(text), "#8611687474703A2F2F67006F6F642E636F6D2F");
  uint32_t points = 0, flags = 0, full = 0, issuers = 0, reasons = 0;
  ASSERT_EQ(x.CRLDistributionPointsInfo(&points), 0);
  ASSERT_EQ(points, 1u);
  // DistributionPointName takes the index of a name but not of a point, so this call comes first
  // to choose the point whose names are read.
  ASSERT_EQ(x.CRLDistributionPoint(0, &flags, nullptr, &reasons, &full, &issuers), 0);
  ASSERT_EQ(full, 1u);
  ASSERT_EQ(x.DistributionPointName(0, nullptr, nullptr, nullptr, &text), 0);
  EXPECT_EQ(reference::Text(text), "#8620687474703A2F2F676F6F642E636F6D002E6576696C2E636F6D2F63612E63726C");
  uint32_t method = 0;
  ASSERT_EQ(x.AuthorityInfoAccessInfo(0, &method, nullptr, nullptr, nullptr, &text), 0);
  EXPECT_EQ(method, static_cast<uint32_t>(KRYN_AIA_OCSP));
  EXPECT_EQ(reference::Text(text), "#861B687474703A2F2F6F6373702E676F6F642E636F6D002E6576696C2F");
}

TEST(GeneralNameText, ExportedCallsHandOutTheSameTexts) {
  const Bytes der = ZeroAltNamesCert();
  ASSERT_FALSE(der.empty());
  uint32_t h = 0;
  ASSERT_EQ(KRYNT_x509CreateContext(&h), 0);
  // The null arguments are results this test does not ask for; the names are fetched afterwards
  // through the handle.
  ASSERT_EQ(KRYNT_x509DecodeCertificate(h, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr),
            0);
  uint32_t count = 0;
  ASSERT_EQ(KRYNT_x509SubjectAltNamesInfo(h, &count), 0);
  ASSERT_EQ(count, 5u);
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char type = 0;
    const unsigned char *raw = nullptr;
    uint32_t len = 0;
    const unicode *text = nullptr;
    ASSERT_EQ(KRYNT_x509SubjectAltName(h, i, &type, &raw, &len, &text), 0);
    EXPECT_EQ(reference::Text(text), kSanTexts[i]) << i;
  }
  uint32_t flags = 0;
  unsigned char type = 0;
  const unsigned char *raw = nullptr;
  uint32_t len = 0;
  const unicode *text = nullptr;
  // One exported call gives the flags of the point together with the type, octets and text of a
  // name, where the class needs CRLDistributionPoint and then DistributionPointName.
  ASSERT_EQ(KRYNT_x509CRLDistributionPoint(h, 0, &flags, &type, &raw, &len, &text, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(reference::Text(text), "#8620687474703A2F2F676F6F642E636F6D002E6576696C2E636F6D2F63612E63726C");
  uint32_t method = 0;
  ASSERT_EQ(KRYNT_x509AIA(h, 0, &method, &type, &raw, &len, &text), 0);
  EXPECT_EQ(reference::Text(text), "#861B687474703A2F2F6F6373702E676F6F642E636F6D002E6576696C2F");
  // The handle is released after the last text has been compared, as the text and raw pointers
  // were handed out by calls on it.
  KRYNT_x509FreeContext(h);
}

TEST(GeneralNameText, IssuingDistributionPointOfACrl) {
  crls::CrlSpec spec;
  // IssuingDistributionPoint { distributionPoint [0] { fullName [0] { URI } } }
  spec.extensions = {crls::Idp(Seq({Tlv(0xA0, Tlv(0xA0, Hex("86 05 68 3A 00 2F 78")))}))};
  CX509 x;
  ASSERT_EQ(crls::DecodeCopy(x, crls::Build(spec)), 0);
  unsigned char type = 0;
  const unicode *text = nullptr;
  ASSERT_EQ(x.IssuingDistPtInfo(&type, nullptr, nullptr, &text, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The type is the tag number without the class bits: 0x86 & 0x1F is 6, the choice for a URI.
  EXPECT_EQ(type, 6);
  EXPECT_EQ(reference::Text(text), "#8605683A002F78");
}

TEST(GeneralNameText, ToolPrintsTheEscapedForms) {
  std::string out;
  const std::string tool = std::string(KRYNT_BINARY_DIR) + "/tools/krynt";
  // The quotes keep the path one argument even when the data directory has a space in its name.
  ASSERT_EQ(krynt::test::Run(tool + " x509 '" + DataPath("names/zero_altnames.pem") + "'", &out), 0);
  // The newline at the end of each string ties the match to the end of an output line, so
  // "DNS:good.com\n" cannot be met by a longer name that merely begins that way. This plain name
  // really is in the certificate, which is why the list of cut names below does not hold it.
  for (const char *line :
       {"DNS:#8212676F6F642E636F6D002E6576696C2E636F6D\n", "email:#81146140676F6F642E636F6D002E6576696C2E636F6D\n",
        "URI:#861A687474703A2F2F676F6F642E636F6D002E6576696C2E636F6D2F\n", "DNS:good.com\n", "DNS:\\#good.com\n",
        "URI:#8611687474703A2F2F67006F6F642E636F6D2F\n",
        "URI:#8620687474703A2F2F676F6F642E636F6D002E6576696C2E636F6D2F63612E63726C\n",
        "OCSP - URI:#861B687474703A2F2F6F6373702E676F6F642E636F6D002E6576696C2F\n",
        // Policy texts that hold a 0 are printed the same way.
        "CPS: #1619687474703A2F2F676F6F642E636F6D002E6576696C2F637073\n",
        "Explicit Text: #0C0D5472757374006E6F7468696E67\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // The text before a 0 never shows as a name of its own.
  for (const char *cut : {"DNS:good.com.evil", "email:a@good.com\n", "URI:http://good.com\n", "URI:http://g\n",
                          "http://ocsp.good.com\n", "CPS: http://good.com\n", "Explicit Text: Trust\n"})
    EXPECT_EQ(out.find(cut), std::string::npos) << cut;
  // The search covers the full length of the string, so it also finds a 0 octet in the middle of
  // the output.
  EXPECT_EQ(out.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace krynt::test
