/*
 * Compile-time checks pin the byte layout of the verification records, so a moved or resized field
 * stops the build before a test runs. At run time, one test compares public constants with literal
 * numbers. The other passes one outcome and a two-node chain through a series of RecordInvalidity
 * calls. Those calls build on each other: each uses up error records and raises counts that later
 * expectations rely on, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "core/status/recording.h"
#include "krynt_verify.h"

namespace {

// The records' layouts are part of the interface: pin field order and sizes.
static_assert(offsetof(KRYN_crl, crl) == 0 && offsetof(KRYN_crl, crlLen) == 8 &&
              offsetof(KRYN_crl, flags) == 12 && offsetof(KRYN_crl, next) == 16 && sizeof(KRYN_crl) == 24);
// The link to the next record starts at 32 and the record ends at 40, so this holds only where
// pointers take eight bytes.
static_assert(offsetof(KRYN_ERROR, reason) == 0 && offsetof(KRYN_ERROR, crlReason) == 4 &&
              offsetof(KRYN_ERROR, reserved1) == 8 && offsetof(KRYN_ERROR, revocationTime) == 12 &&
              offsetof(KRYN_ERROR, invalidityTime) == 16 && offsetof(KRYN_ERROR, reserved2) == 20 &&
              offsetof(KRYN_ERROR, reserved3) == 24 && offsetof(KRYN_ERROR, next) == 32 &&
              sizeof(KRYN_ERROR) == 40);
static_assert(offsetof(KRYN_CertChain, cert) == 0 && offsetof(KRYN_CertChain, certLen) == 8 &&
              offsetof(KRYN_CertChain, crlList) == 16 && offsetof(KRYN_CertChain, flags) == 24 &&
              offsetof(KRYN_CertChain, numErrors) == 28 && offsetof(KRYN_CertChain, errors) == 32 &&
              offsetof(KRYN_CertChain, reserved) == 40 && offsetof(KRYN_CertChain, internal) == 48 &&
              offsetof(KRYN_CertChain, next) == 56 && sizeof(KRYN_CertChain) == 64);
static_assert(offsetof(KRYNT_ENHANCED_VERIFY_OPTIONS, flags) == 0 &&
              offsetof(KRYNT_ENHANCED_VERIFY_OPTIONS, ocspFlags) == 4 &&
              offsetof(KRYNT_ENHANCED_VERIFY_OPTIONS, requestorName) == 8 &&
              offsetof(KRYNT_ENHANCED_VERIFY_OPTIONS, signContext) == 16 &&
              offsetof(KRYNT_ENHANCED_VERIFY_OPTIONS, signKey) == 20 &&
              offsetof(KRYNT_ENHANCED_VERIFY_OPTIONS, requestorCerts) == 24 &&
              offsetof(KRYNT_ENHANCED_VERIFY_OPTIONS, ocspURL) == 32 &&
              offsetof(KRYNT_ENHANCED_VERIFY_OPTIONS, ocspCerts) == 40 &&
              offsetof(KRYNT_ENHANCED_VERIFY_OPTIONS, ldapServer) == 48 &&
              offsetof(KRYNT_ENHANCED_VERIFY_OPTIONS, crlGracePeriod) == 56 &&
              sizeof(KRYNT_ENHANCED_VERIFY_OPTIONS) == 64);
// Swapping two neighbours of equal size, such as crlReason and reserved, would leave the total at
// 80. That is why every offset is checked as well as the size.
static_assert(offsetof(KRYN_VerifyCallBackStruct, callback) == 0 &&
              offsetof(KRYN_VerifyCallBackStruct, chain) == 8 &&
              offsetof(KRYN_VerifyCallBackStruct, flags) == 16 &&
              offsetof(KRYN_VerifyCallBackStruct, result) == 20 &&
              offsetof(KRYN_VerifyCallBackStruct, crlReason) == 24 &&
              offsetof(KRYN_VerifyCallBackStruct, reserved) == 28 &&
              offsetof(KRYN_VerifyCallBackStruct, revocationTime) == 32 &&
              offsetof(KRYN_VerifyCallBackStruct, invalidityTime) == 36 &&
              offsetof(KRYN_VerifyCallBackStruct, invalidCert) == 40 &&
              offsetof(KRYN_VerifyCallBackStruct, invalidityReason) == 48 &&
              offsetof(KRYN_VerifyCallBackStruct, verifier) == 56 &&
              offsetof(KRYN_VerifyCallBackStruct, cacheContext) == 64 &&
              offsetof(KRYN_VerifyCallBackStruct, options) == 72 && sizeof(KRYN_VerifyCallBackStruct) == 80);

TEST(VerifyRecords, ConstantValues) {
  struct Row {
    unsigned value, expected;
  };
  // Values are unique only within a family: KRYN_DONT_CHECK_CERTIFICATE and KRYN_OPT_NO_OCSP are
  // both 0x1, because the first belongs in the call's flags and the second in the options record's
  // flags.
  const Row rows[] = {
      {KRYN_DONT_CHECK_CERTIFICATE, 0x1},      {KRYN_DONT_CHECK_REVOCATION, 0x2},
      {KRYN_DONT_CHECK_ROOT_VALIDITY, 0x100},  {KRYN_OPT_NO_OCSP, 0x1},
      {KRYN_OPT_OCSP_ONLY, 0x2},               {KRYN_OPT_USE_OCSP_URL, 0x10000},
      {KRYN_REASON_GENERAL, 1},                {KRYN_REASON_DECODE, 2},
      {KRYN_REASON_NAME_MISMATCH, 3},          {KRYN_REASON_NOT_YET_VALID, 4},
      {KRYN_REASON_EXPIRED, 5},                {KRYN_REASON_ISSUER_NOT_CA, 6},
      {KRYN_REASON_PATH_LENGTH, 7},            {KRYN_REASON_CRITICAL_EXTENSION, 8},
      {KRYN_REASON_KEY_USAGE, 9},              {KRYN_REASON_CRL_DECODE, 10},
      {KRYN_REASON_REVOKED, 11},               {KRYN_REASON_CRL_NOT_FOUND, 12},
      {KRYN_REASON_CRL_READ, 13},              {KRYN_REASON_CRL_SIGNATURE, 14},
      {KRYN_REASON_CRL_EXPIRED, 15},           {KRYN_REASON_CRL_ISSUER, 16},
      {KRYN_REASON_SIGNATURE, 19},             {KRYN_REASON_ALGORITHM, 20},
      {KRYN_REASON_NO_POLICY, 21},             {KRYN_REASON_POLICY_NOT_CRITICAL, 22},
      {KRYN_REASON_POLICY_MISMATCH, 23},       {KRYN_REASON_OCSP_REVOKED, 32},
      {KRYN_REASON_OCSP_NO_STATUS, 33},        {KRYN_REASON_OCSP_UNKNOWN, 34},
  };
  for (const Row &r : rows) EXPECT_EQ(r.value, r.expected);
}

TEST(VerifyRecords, FirstFailureWinsAndEveryFailureIsCounted) {
  using krynt::verify::Outcome;
  using krynt::verify::RecordInvalidity;
  using krynt::verify::RevocationDetails;
  // The caller owns the error records and links them beforehand; RecordInvalidity fills them in
  // list order, e1 and then e2.
  KRYN_ERROR e2{}, e1{};
  e1.next = &e2;
  KRYN_CertChain root{}, leaf{};
  leaf.next = &root;
  leaf.errors = &e1;  // two free records; root has none

  Outcome out;
  // The root has a null error list, so this failure can reach only the outcome and the node's
  // count.
  RecordInvalidity(&out, &root, KRYN_REASON_EXPIRED);
  EXPECT_EQ(out.result, KRYN_E_CERT_INVALID);
  EXPECT_EQ(out.invalidCert, &root);
  EXPECT_EQ(out.invalidityReason, KRYN_REASON_EXPIRED);
  EXPECT_EQ(root.numErrors, 1u);

  // A later failure with another code changes neither the code nor the first certificate.
  const RevocationDetails d{.crlReason = 1, .revocationTime = 1000, .invalidityTime = 900};
  // The code differs from the first one on purpose, so an overwrite would show. The same details
  // are offered to both the outcome and the node's record, and only the record should take them.
  RecordInvalidity(&out, &leaf, KRYN_REASON_REVOKED,
                   {.code = KRYN_E_NO_MEMORY, .outcome_details = &d, .record_details = &d});
  EXPECT_EQ(out.result, KRYN_E_CERT_INVALID);
  EXPECT_EQ(out.invalidCert, &root);
  // Still zero although d carries 1: details of a later failure must not be mixed with the
  // certificate and reason of the first.
  EXPECT_EQ(out.crlReason, 0u);
  EXPECT_EQ(e1.reason, KRYN_REASON_REVOKED);
  EXPECT_EQ(e1.revocationTime, 1000);
  EXPECT_EQ(e1.invalidityTime, 900);

  RecordInvalidity(&out, &leaf, KRYN_REASON_SIGNATURE);
  RecordInvalidity(&out, &leaf, KRYN_REASON_KEY_USAGE);  // no free record left: only counted
  EXPECT_EQ(e2.reason, KRYN_REASON_SIGNATURE);
  // Revoked, signature and key usage make three failures against two records. The count can exceed
  // the list's length, so code reading the records must stop at the null link and not rely on
  // numErrors.
  EXPECT_EQ(leaf.numErrors, 3u);

  Outcome fresh;
  // Being first is judged per outcome, not per node: the leaf already has three failures and no
  // free record, yet an unused outcome still takes the details.
  RecordInvalidity(&fresh, &leaf, KRYN_REASON_OCSP_REVOKED, {.code = KRYN_E_CERT_INVALID, .outcome_details = &d});
  EXPECT_EQ(fresh.crlReason, 1u);
  EXPECT_EQ(fresh.revocationTime, 1000);
}

}  // namespace
