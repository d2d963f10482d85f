// The library's algorithm names (KRYNT_AlgorithmName,
// KRYNT_SignatureAlgorithmName), which the tool prints: each is OpenSSL's
// short or long name of the same identifier, and identifiers without a name
// here give null.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <string>

#include "krynt_x509.h"

namespace krynt::test {
namespace {

// OpenSSL's short and long names of a dotted OID.
std::pair<std::string, std::string> OpenSslNames(const char *dotted) {
  // OBJ_txt2nid gives NID_undef both for text it can't parse and for an identifier OpenSSL has no
  // entry for, so the next line covers the two cases together.
  const int nid = OBJ_txt2nid(dotted);
  // With two empty strings, a library name that has text matches neither form, so an identifier
  // unknown to OpenSSL shows up as a failed comparison rather than a skipped one.
  if (nid == NID_undef) return {"", ""};
  return {OBJ_nid2sn(nid), OBJ_nid2ln(nid)};
}

TEST(AlgorithmName, EachIsOpenSslsShortOrLongName) {
  const char *named[] = {"1.2.840.113549.1.1.1",  "1.2.840.10045.2.1",     "1.2.840.10040.4.1",
                         "1.3.101.112",           "1.3.101.113",           "1.2.840.113549.1.1.10",
                         "1.2.840.10045.4.3.2",   "1.2.840.10045.4.3.3",   "1.2.840.10045.4.3.4",
                         "1.2.840.10040.4.3",     "2.16.840.1.101.3.4.3.2", "1.2.840.113549.1.1.14",
                         "1.2.840.113549.1.1.2",  "1.2.840.113549.1.1.4",  "1.2.840.113549.1.1.5",
                         "1.2.840.113549.1.1.11", "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13"};
  for (const char *dotted : named) {
    SCOPED_TRACE(dotted);
    const char *name = KRYNT_AlgorithmName(dotted);
    // This has to be fatal: the comparison below builds on the characters behind name, and
    // comparing a null char pointer with a std::string is undefined.
    ASSERT_NE(name, nullptr);
    const auto [sn, ln] = OpenSslNames(dotted);
    // Either form passes. For 1.2.840.113549.1.1.11 that is RSA-SHA256 (short) or
    // sha256WithRSAEncryption (long).
    EXPECT_TRUE(name == sn || name == ln) << name << " against " << sn << " / " << ln;
  }
  // Near misses and other identifiers have no name.
  for (const char *dotted : {"1.2.840.113549.1.1", "1.2.840.113549.1.1.1.0", "2.5.4.3", "1.2.840.113549.1.1.01", ""})
    EXPECT_EQ(KRYNT_AlgorithmName(dotted), nullptr) << dotted;
  EXPECT_EQ(KRYNT_AlgorithmName(nullptr), nullptr);
}

TEST(AlgorithmName, SignatureTypesNameTheirIdentifiers) {
  const struct {
    uint32_t type;
    const char *dotted;
  } types[] = {
      {KRYN_SIG_ALG_MD2_RSA, "1.2.840.113549.1.1.2"},     {KRYN_SIG_ALG_MD5_RSA, "1.2.840.113549.1.1.4"},
      {KRYN_SIG_ALG_SHA1_RSA, "1.2.840.113549.1.1.5"},    {KRYN_SIG_ALG_SHA256_RSA, "1.2.840.113549.1.1.11"},
      {KRYN_SIG_ALG_SHA384_RSA, "1.2.840.113549.1.1.12"}, {KRYN_SIG_ALG_SHA512_RSA, "1.2.840.113549.1.1.13"},
  };
  for (const auto &t : types) {
    SCOPED_TRACE(t.dotted);
    ASSERT_NE(KRYNT_SignatureAlgorithmName(t.type), nullptr);
    // Stricter than the test above: second is the long name, so the short form would fail for
    // these six types.
    EXPECT_EQ(std::string(KRYNT_SignatureAlgorithmName(t.type)), OpenSslNames(t.dotted).second);
    EXPECT_STREQ(KRYNT_SignatureAlgorithmName(t.type), KRYNT_AlgorithmName(t.dotted));
  }
  // A numeric type outside the table gives null even where the dotted identifier has a name: ECDSA
  // with SHA-256 is 1.2.840.10045.4.3.2, which the first test requires to be named.
  for (uint32_t other : {KRYN_SIG_ALG_UNKNOWN, KRYN_SIG_ALG_STANDARD_IDS, KRYN_SIG_ALG_ECDSA_SHA256, 3u})
    EXPECT_EQ(KRYNT_SignatureAlgorithmName(other), nullptr) << other;
}

}  // namespace
}  // namespace krynt::test
