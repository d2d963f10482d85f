// Names written by OpenSSL, read by us: the certificates made by
// tests/data/names/make_names.sh and every certificate of the system's CA
// bundle. Each name is compared attribute by attribute with OpenSSL's reading
// and, where the string types allow, encoded again to the same DER.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/names/names.h"
#include "krynt_errors.h"
#include "names/openssl_names.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

struct Ours {
  int32_t rc;
  std::vector<unicode> text;  // terminated
  uint32_t flags = 0;
};

Ours DecodeOurs(const std::vector<unsigned char> &der) {
  Ours o;
  o.text.assign(KRYN_DN_TEXT_UNITS, 0);
  o.rc = PKI_DecodeCertNames(der.data(), der.size(), o.text.data(), o.text.size(), &o.flags);
  if (o.rc == 0) {
    std::size_t n = 0;
    while (o.text[n] != 0) ++n;
    o.text.resize(n + 1);
  }
  return o;
}

struct Fixture {
  const char *file;
  const char *subject;  // expected text
  const char *issuer;
  int reencode;  // -1 no, else the PKI_EncodeDN flags that give the same DER
};

const Fixture kFixtures[] = {
    {"names/utf8.pem",
     "CN=Jörg Müller.OU=Entwicklung.O=Beispiel GmbH.L=München.S=Bayern.street=Hauptstraße 1.title=Dr."
     ".description=中文 описание.postalCode=80331.postOfficeBox=PF 12.givenName=Jörg.SN=Müller.initials=JM"
     ".generationQualifier=III.name=名前.businessCategory=Private Organization.telephoneNumber=+49 89 1234"
     ".physicalDeliveryOfficeName=Zentrale.houseIdentifier=7a.dmdName=dmd",
     nullptr, 0x100},
    {"names/printable.pem",
     "C=US.S=California.L=San Francisco.O=Example, Inc..OU=R+D (West).CN=a_b test.serialNumber=12345"
     ".dnQualifier=xyz.title=中文.description=quote\"d",
     nullptr, 0},
    {"names/mixed.pem",
     "DC=com.DC=example.C=DE.O=Firma.OU=Abteilung.CN=Jane Doe.uniqueID=jdoe.E=jane@example.com"
     ".OID{2 5 4 97}=VATDE-123456789.L=Café.CN=A.B. Smith.O=Acme.userPassword=secret",
     "C=US.S=California.L=San Francisco.O=Example, Inc..OU=R+D (West).CN=a_b test.serialNumber=12345"
     ".dnQualifier=xyz.title=中文.description=quote\"d",
     -1},
};

TEST(NamesOpenSSL, CertificatesMadeByOpenSSL) {
  for (const Fixture &f : kFixtures) {
    SCOPED_TRACE(f.file);
    std::vector<CertPtr> certs = ReadPemCerts(DataPath(f.file));
    ASSERT_EQ(certs.size(), 1u);
    const X509_NAME *names[2] = {X509_get_subject_name(certs[0].get()), X509_get_issuer_name(certs[0].get())};
    const char *texts[2] = {f.subject, f.issuer != nullptr ? f.issuer : f.subject};
    for (int which = 0; which < 2; ++which) {
      SCOPED_TRACE(which == 0 ? "subject" : "issuer");
      const std::vector<unsigned char> der = NameDer(names[which]);
      const Ours ours = DecodeOurs(der);
      ASSERT_EQ(ours.rc, 0);
      EXPECT_EQ(Utf8(ours.text.data()), texts[which]);
      std::vector<unicode> theirs;
      ASSERT_TRUE(ExpectedText(names[which], &theirs));
      EXPECT_EQ(ours.text, theirs);

      // The UTF-8 flag tells whether any value was a UTF8String.
      bool any_utf8 = false;
      for (int i = 0; i < X509_NAME_entry_count(names[which]); ++i)
        any_utf8 |= ASN1_STRING_type(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(names[which], i))) ==
                    V_ASN1_UTF8STRING;
      EXPECT_EQ((ours.flags & KRYN_DN_HAS_UTF8) != 0, any_utf8);

      if (f.reencode < 0 || which == 1) continue;
      // The text with its leading dot is the typed name that made this DER.
      std::vector<unicode> typed{'.'};
      typed.insert(typed.end(), ours.text.begin(), ours.text.end());
      std::vector<unsigned char> again(4096);
      std::size_t len = 0;
      ASSERT_EQ(PKI_EncodeDN(static_cast<uint32_t>(f.reencode), -1, typed.data(), again.data(), again.size(), &len),
                0);
      again.resize(len);
      EXPECT_EQ(ToHex(again), ToHex(der));
    }
  }
}

TEST(NamesOpenSSL, UniversalStringReadsAsText) {
  const Bytes der = ReadFile(DataPath("names/universal.der"));
  ASSERT_FALSE(der.empty());
  NamePtr name = ParseName(der);
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(ASN1_STRING_type(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name.get(), 1))),
            V_ASN1_UNIVERSALSTRING);
  const Ours ours = DecodeOurs(der);
  ASSERT_EQ(ours.rc, 0);
  EXPECT_EQ(Utf8(ours.text.data()), "O=Example.CN=x");
  std::vector<unicode> theirs;
  ASSERT_TRUE(ExpectedText(name.get(), &theirs));
  EXPECT_EQ(ours.text, theirs);
}

// Every subject and issuer of the system's CA bundle.
TEST(NamesOpenSSL, SystemCABundle) {
  const char *bundle = "/etc/ssl/certs/ca-certificates.crt";
  std::vector<CertPtr> certs = ReadPemCerts(bundle);
  if (certs.empty()) GTEST_SKIP() << "no CA bundle at " << bundle;
  int names = 0, refused = 0, utf8 = 0;
  std::map<int, int> refused_types;
  for (const CertPtr &cert : certs) {
    for (const X509_NAME *name : {X509_get_subject_name(cert.get()), X509_get_issuer_name(cert.get())}) {
      ++names;
      const std::vector<unsigned char> der = NameDer(name);
      const Ours ours = DecodeOurs(der);
      std::vector<unicode> theirs;
      const bool supported = ExpectedText(name, &theirs);
      if (!supported) {
        // Only a documented unsupported value type may be refused.
        EXPECT_EQ(ours.rc, KRYN_E_DECODE);
        ++refused;
        for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
          const ASN1_STRING *v = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
          std::vector<unicode> ignored;
          if (!ExpectedValue(v, &ignored)) ++refused_types[ASN1_STRING_type(v)];
        }
        continue;
      }
      char oneline[512];
      X509_NAME_oneline(name, oneline, sizeof oneline);
      ASSERT_EQ(ours.rc, 0) << oneline;
      EXPECT_EQ(ours.text, theirs) << oneline;
      if (ours.flags & KRYN_DN_HAS_UTF8) ++utf8;
    }
  }
  EXPECT_GT(names, 200);
  std::printf("[ names    ] CA bundle: %zu certificates, %d names, %d with UTF8String, %d refused\n", certs.size(),
              names, utf8, refused);
  for (const auto &[type, count] : refused_types) std::printf("[ names    ]   refused value type %d: %d\n", type, count);
}

// The string type PKI_EncodeDN picks with flags 0 for these units.
int OurChoice(const std::vector<unicode> &units) {
  int type = V_ASN1_PRINTABLESTRING;
  for (unicode u : units) {
    if (u >= 0x80) return V_ASN1_BMPSTRING;
    const bool printable = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                           std::string(" '()+,-./:=?").find(static_cast<char>(u)) != std::string::npos;
    if (!printable) type = V_ASN1_T61STRING;
  }
  return type;
}

// The typed name that should encode to `name`'s DER: each attribute as
// ".TOKEN=value" with its dots and backslashes escaped, and the flags that
// give its string types. False when our encoder cannot give the same DER
// (a multi-valued RDN, a type outside the table, a string type it does not
// choose).
bool TypedNameFor(const X509_NAME *name, std::vector<unicode> *out, uint32_t *out_flags) {
  out->clear();
  bool all_utf8 = true, all_ours = true;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
    if (X509_NAME_ENTRY_set(e) != i) return false;
    auto token = ExpectedTokens().find(DottedOID(X509_NAME_ENTRY_get_object(e)));
    if (token == ExpectedTokens().end()) return false;
    std::vector<unicode> value;
    const ASN1_STRING *v = X509_NAME_ENTRY_get_data(e);
    if (!ExpectedValue(v, &value) || value.empty()) return false;
    all_utf8 &= ASN1_STRING_type(v) == V_ASN1_UTF8STRING;
    all_ours &= ASN1_STRING_type(v) == OurChoice(value);
    out->push_back('.');
    for (char c : token->second) out->push_back(static_cast<unsigned char>(c));
    for (unicode u : value) {
      if (u == '.' || u == '\\') out->push_back('\\');
      out->push_back(u);
    }
  }
  out->push_back(0);
  if (all_utf8 && X509_NAME_entry_count(name) > 0) {
    *out_flags = KRYN_DN_UTF8;
    return true;
  }
  *out_flags = 0;
  return all_ours;
}

TEST(NamesOpenSSL, SystemCABundleNamesEncodeBackToTheSameDER) {
  std::vector<CertPtr> certs = ReadPemCerts("/etc/ssl/certs/ca-certificates.crt");
  if (certs.empty()) GTEST_SKIP() << "no CA bundle";
  int eligible = 0;
  for (const CertPtr &cert : certs) {
    const X509_NAME *name = X509_get_subject_name(cert.get());
    std::vector<unicode> typed;
    uint32_t flags = 0;
    if (!TypedNameFor(name, &typed, &flags)) continue;
    ++eligible;
    const std::vector<unsigned char> der = NameDer(name);
    std::vector<unsigned char> ours(4096);
    std::size_t len = 0;
    ASSERT_EQ(PKI_EncodeDN(flags, -1, typed.data(), ours.data(), ours.size(), &len), 0) << Utf8(typed.data());
    ours.resize(len);
    EXPECT_EQ(ToHex(ours), ToHex(der)) << Utf8(typed.data());
  }
  std::printf("[ names    ] CA bundle: %d of %zu subjects encoded again to the same DER\n", eligible, certs.size());
  EXPECT_GT(eligible, certs.size() / 2);
}

}  // namespace
}  // namespace krynt::test
