// The path family's record layouts and constant values, pinned: callers
// compiled against this header keep working with later libraries.
#include <gtest/gtest.h>

#include <cstddef>

#include "krynt_errors.h"
#include "krynt_path.h"
#include "krynt_verify.h"

namespace {

// These checks run at compile time, so a moved field stops the build before any test runs. The
// offsets hold for a target with the matching pointer size and alignment; a caller built earlier
// has the same numbers fixed in its machine code.
static_assert(offsetof(KRYNT_PATH_REQUEST, size) == 0, "size first");
static_assert(offsetof(KRYNT_PATH_REQUEST, endEntity) == 8);
static_assert(offsetof(KRYNT_PATH_REQUEST, trustStore) == 32);
static_assert(offsetof(KRYNT_PATH_REQUEST, validationTime) == 40);
// From here five fields sit 4 bytes apart, and 164 + 4 = 168 leaves no tail padding. Swapping two
// of them would keep the size at 168, so only the separate offsets catch it, while a field added
// at the end changes the size.
static_assert(offsetof(KRYNT_PATH_REQUEST, policyFlags) == 148);
static_assert(offsetof(KRYNT_PATH_REQUEST, minRsaBits) == 152);
static_assert(offsetof(KRYNT_PATH_REQUEST, algorithmFlags) == 156);
static_assert(offsetof(KRYNT_PATH_REQUEST, maxCrlSignerDepth) == 160);
static_assert(offsetof(KRYNT_PATH_REQUEST, maxCrlSignerPaths) == 164);
static_assert(sizeof(KRYNT_PATH_REQUEST) == 168);
static_assert(offsetof(KRYNT_PATH_RESULT, size) == 0, "size first");
static_assert(offsetof(KRYNT_PATH_RESULT, verdict) == 4);
static_assert(offsetof(KRYNT_PATH_RESULT, path) == 8);
static_assert(offsetof(KRYNT_PATH_RESULT, validationTime) == 32);
static_assert(offsetof(KRYNT_PATH_RESULT, revocationTime) == 64);
static_assert(offsetof(KRYNT_PATH_RESULT, authorityPolicies) == 72);
static_assert(sizeof(KRYNT_PATH_RESULT) == 88);
// The size is also the stride of an array: element 2 starts at byte 176, and a caller compiled
// with another size would read the wrong bytes.
static_assert(sizeof(KRYNT_PATH_CERT) == 88);

TEST(PathRecords, ConstantValues) {
  struct Row {
    // A signed type wide enough for both the negative error code and the flag values avoids
    // mixed-sign comparisons.
    long long value, expected;
  };
  // Expected values are typed as literals so that renumbering a constant shows up here. Equal
  // numbers in different groups are fine, but the policy values 1, 2 and 4 are separate bits: 1 |
  // 4 gives 5. A new constant is pinned only once it has a row.
  const Row rows[] = {
      {KRYN_E_PATH_NOT_PROCESSED, -1620},
      {KRYN_REASON_NO_ISSUER, 50},          {KRYN_REASON_UNTRUSTED_ROOT, 51},
      {KRYN_REASON_WORK_LIMIT, 52},         {KRYN_REASON_DEPTH_LIMIT, 53},
      {KRYN_REASON_PURPOSE, 54},            {KRYN_REASON_PURPOSE_KEY_USAGE, 55},
      {KRYN_REASON_PEER_NAME, 56},          {KRYN_REASON_STATUS_UNKNOWN, 57},
      {KRYN_REASON_CONSTRAINT_NOT_PROCESSED, 58}, {KRYN_REASON_WEAK_RSA_KEY, 59},
      {KRYN_REASON_KEY_TYPE, 60},           {KRYN_REASON_NO_SUBJECT_ALT_NAME, 61},
      {KRYN_REASON_ANY_EKU_END_ENTITY, 62}, {KRYN_REASON_NO_AUTHORITY_KEY_ID, 63},
      {KRYN_REASON_NO_BASIC_CONSTRAINTS, 64}, {KRYN_REASON_CA_AS_END_ENTITY, 65},
      {KRYN_REASON_EKU_CHAINING, 66},
      {KRYNT_PROFILE_RFC5280, 0},           {KRYNT_PROFILE_WEBPKI, 1},
      {KRYNT_PEER_NONE, 0},                 {KRYNT_PEER_DNS, 1},
      {KRYNT_PEER_IP, 2},                   {KRYNT_PEER_EMAIL, 3},
      {KRYNT_REVOCATION_OFF, 0},            {KRYNT_REVOCATION_LEAF, 1},
      {KRYNT_REVOCATION_CHAIN, 2},          {KRYNT_REVOCATION_SOFT_FAIL, 1},
      {KRYNT_POLICY_REQUIRE_EXPLICIT, 1},   {KRYNT_POLICY_INHIBIT_MAPPING, 2},
      {KRYNT_POLICY_INHIBIT_ANY, 4},        {KRYNT_PATH_DEFAULT_MAX_INTERMEDIATES, 10},
      {KRYNT_PATH_MAX_INTERMEDIATES_LIMIT, 64}, {KRYNT_PATH_DEFAULT_MAX_WORK, 2000},
      {KRYNT_PATH_MAX_POOL, 10000},          {KRYNT_PATH_MAX_CRLS, 1000},        {KRYNT_PATH_MAX_REASONS, 16},
      {KRYNT_PATH_FROM_END_ENTITY, 0},      {KRYNT_PATH_FROM_POOL, 1},
      {KRYNT_PATH_FROM_STORE, 2},
      {KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_DEPTH, 2}, {KRYNT_PATH_MAX_CRL_SIGNER_DEPTH_LIMIT, 8},
      {KRYNT_PATH_DEFAULT_MAX_CRL_SIGNER_PATHS, 8}, {KRYNT_PATH_MAX_CRL_SIGNER_PATHS_LIMIT, 64},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports all changed rows. The message shows
  // the two numbers but not the constant's name.
  for (const Row &r : rows) EXPECT_EQ(r.value, r.expected);
}

}  // namespace
