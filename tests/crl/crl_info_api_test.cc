// KRYNT_CRLInfo and KRYNT_CRLIssuingDistPtName against OpenSSL's reading of
// every CRL of the test data: nextUpdate, CRL number, delta indicator and
// each field of the issuing distribution point.
#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <string>

#include "krynt_decode.h"
#include "krynt_errors.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// Re-encodes the INTEGER as DER and drops the tag and length octets, leaving the contents as they
// stand in the CRL: 128 encodes as 02 02 00 80 and yields 00 80. The fixed offset of two holds
// only for contents under 128 octets, since longer ones need more length octets. i2d allocates the
// buffer because der starts null, so it is released here.
Bytes IntegerContents(const ASN1_INTEGER *i) {
  unsigned char *der = nullptr;
  const int n = i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER *>(i), &der);
  Bytes whole(der, der + n);
  OPENSSL_free(der);
  return Bytes(whole.begin() + 2, whole.end());  // short lengths in the test data
}

// One context is used for all the files, so a value left over from the previous CRL would show up
// as a disagreement on the next one.
TEST(CrlInfoApi, AgreesWithOpenSSL) {
  uint32_t h = 0;
  ASSERT_EQ(KRYNT_CRLCreateContext(&h), 0);
  KRYN_CRLInfo info{};
  info.size = sizeof info;
  EXPECT_EQ(KRYNT_CRLInfo(h, &info), KRYN_E_NOT_PRESENT);  // nothing decoded yet
  int crls = 0, deltas = 0, idps = 0, numbers = 0;
  for (const char *dir : {"revocation", "crls", "pkits"}) {
    for (const auto &e : std::filesystem::directory_iterator(DataPath(dir))) {
      const bool crl_dir = std::string(dir) == "crls";
      // The iterator does not descend into subdirectories. In crls, .der files are taken as well;
      // one that holds something other than a CRL drops out when OpenSSL fails to parse it.
      if (e.path().extension() != ".crl" && !(crl_dir && e.path().extension() == ".der")) continue;
      SCOPED_TRACE(e.path().string());
      const Bytes der = ReadFile(e.path());
      const unsigned char *p = der.data();
      X509_CRL *crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
      if (crl == nullptr) continue;
      // A CRL that either side refuses is passed over, not failed. The minimum counts after the
      // loops keep the test from succeeding with nothing compared.
      if (KRYNT_CRLDecode(h, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr) != 0) {
        X509_CRL_free(crl);
        continue;
      }
      ++crls;
      // The structure is cleared and its size set again before each call, so no field can agree by
      // keeping the previous CRL's value.
      info = KRYN_CRLInfo{};
      info.size = sizeof info;
      ASSERT_EQ(KRYNT_CRLInfo(h, &info), 0);
      EXPECT_EQ(info.nextUpdatePresent != 0, X509_CRL_get0_nextUpdate(crl) != nullptr);

      int crit = 0;
      auto *number = static_cast<ASN1_INTEGER *>(X509_CRL_get_ext_d2i(crl, NID_crl_number, &crit, nullptr));
      // A status of 0 has to mean that the extension is there. OpenSSL gives null when it is
      // absent, occurs twice or does not parse, and the status must be non-zero in each of those
      // cases.
      EXPECT_EQ(info.crlNumberStatus == 0, number != nullptr);
      if (number != nullptr && info.crlNumberStatus == 0) {
        EXPECT_EQ(Bytes(info.crlNumber, info.crlNumber + info.crlNumberLength), IntegerContents(number));
        ++numbers;
      }
      ASN1_INTEGER_free(number);
      auto *base = static_cast<ASN1_INTEGER *>(X509_CRL_get_ext_d2i(crl, NID_delta_crl, &crit, nullptr));
      EXPECT_EQ(info.deltaStatus == 0, base != nullptr);
      if (base != nullptr && info.deltaStatus == 0) {
        EXPECT_EQ(Bytes(info.baseCRLNumber, info.baseCRLNumber + info.baseCRLNumberLength), IntegerContents(base));
        ++deltas;
      }
      ASN1_INTEGER_free(base);

      auto *idp = static_cast<ISSUING_DIST_POINT *>(
          X509_CRL_get_ext_d2i(crl, NID_issuing_distribution_point, &crit, nullptr));
      EXPECT_EQ(info.issuingDistPtStatus == 0, idp != nullptr);
      if (idp != nullptr && info.issuingDistPtStatus == 0) {
        ++idps;
        const uint32_t f = info.issuingDistPtFlags;
        EXPECT_EQ((f & KRYN_IDP_ONLY_USER_CERTS) != 0, idp->onlyuser > 0);
        EXPECT_EQ((f & KRYN_IDP_ONLY_CA_CERTS) != 0, idp->onlyCA > 0);
        EXPECT_EQ((f & KRYN_IDP_INDIRECT_CRL) != 0, idp->indirectCRL > 0);
        EXPECT_EQ((f & KRYN_IDP_ONLY_ATTRIBUTE_CERTS) != 0, idp->onlyattr > 0);
        EXPECT_EQ((f & KRYN_IDP_ONLY_SOME_REASONS) != 0, idp->onlysomereasons != nullptr);
        // Type 0 is the full name and type 1 the name relative to the issuer. The two share a
        // union, so fullname is read only for type 0 and the count is 0 otherwise.
        const bool full = idp->distpoint != nullptr && idp->distpoint->type == 0;
        EXPECT_EQ((f & KRYN_IDP_FULL_NAME) != 0, full);
        EXPECT_EQ((f & KRYN_IDP_RELATIVE_NAME) != 0, idp->distpoint != nullptr && idp->distpoint->type == 1);
        const int names = full ? sk_GENERAL_NAME_num(idp->distpoint->name.fullname) : 0;
        EXPECT_EQ(static_cast<int>(info.issuingDistPtNameCount), names);
        for (int i = 0; i < names; ++i) {
          unsigned char type = 0;
          const unsigned char *raw = nullptr;
          uint32_t length = 0;
          ASSERT_EQ(KRYNT_CRLIssuingDistPtName(h, static_cast<uint32_t>(i), &type, &raw, &length, nullptr), 0);
          const GENERAL_NAME *theirs = sk_GENERAL_NAME_value(idp->distpoint->name.fullname, i);
          EXPECT_EQ(type, theirs->type);
          if (theirs->type == GEN_URI) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(raw), length),
                      std::string(reinterpret_cast<const char *>(theirs->d.ia5->data), theirs->d.ia5->length));
          }
        }
        // One past the last index, with null outputs: with two names index 2 is a bad parameter,
        // while without a full name even index 0 reports that nothing is present.
        EXPECT_EQ(KRYNT_CRLIssuingDistPtName(h, static_cast<uint32_t>(names), nullptr, nullptr, nullptr, nullptr),
                  names == 0 ? KRYN_E_NOT_PRESENT : KRYN_E_BAD_PARAMETER);
      }
      ISSUING_DIST_POINT_free(idp);
      X509_CRL_free(crl);
    }
  }
  EXPECT_GT(crls, 20);
  EXPECT_GT(deltas, 0);
  EXPECT_GT(idps, 0);
  EXPECT_GT(numbers, 0);
  // A size four bytes short of the structure must be refused, although the context still holds a
  // decoded CRL.
  info.size = sizeof info - 4;
  EXPECT_EQ(KRYNT_CRLInfo(h, &info), KRYN_E_BAD_PARAMETER);
  KRYNT_CRLFreeContext(h);
  EXPECT_EQ(KRYNT_CRLInfo(h, nullptr), KRYN_E_BAD_PARAMETER);
}

}  // namespace
}  // namespace krynt::test
