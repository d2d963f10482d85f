// NIST PKITS through the path-validation call: every row of
// pkits/expected.tsv at a fixed time inside the files' validity, the row's
// intermediates as an untrusted pool in shuffled order, its trust anchor as
// the only anchor of a store, its CRLs supplied by the caller, revocation on
// for the whole path (hard-fail), and the row's initial policy settings.
//
// Rows that need what other open work will add are listed in kWaiting with
// the subject of that work; a listed row that starts to give the expected
// answer fails the run, so the list stays exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "krynt_verify.h"
#include "path/path_support.h"
#include "verify/pkits_rows.h"

namespace krynt::test {
namespace {

// 2020-01-01T00:00:00Z: the PKITS certificates and CRLs run from 2010 to 2030.
constexpr int64_t kPkitsTime = 1577836800;

struct Row : PkitsRow {
  std::string policy_set, user_set;
  bool explicit_policy = false, inhibit_mapping = false, inhibit_any = false;
};

std::vector<Row> ReadRows() {
  std::vector<Row> rows;
  for (const PkitsRow &p : ReadPkitsRows()) {
    const std::vector<std::string> &c = p.columns;
    if (c.size() < 14) continue;
    Row r;
    static_cast<PkitsRow &>(r) = p;
    r.policy_set = c[9];
    r.explicit_policy = c[10] == "true";
    r.inhibit_mapping = c[11] == "true";
    r.inhibit_any = c[12] == "true";
    r.user_set = c[13];
    rows.push_back(r);
  }
  return rows;
}

// The subjects of the open work the waiting rows need.
const char *const kConstraints =
    "RFC 5280 constraints: name constraints, certificate policies, name comparison (policy mappings, policy "
    "constraints, inhibitAnyPolicy, name constraints and RFC 4518 name folding are not processed here yet)";
const char *const kRevocation =
    "Complete and bounded revocation: CRLs without distribution points, CRL scope, indirect and delta CRLs (a "
    "CRL signed by another key than the certificate's issuer, issuing distribution points, delta and indirect "
    "CRLs are set aside here)";
const char *const kBoth =
    "both the constraints work (self-issued certificates with policy or name constraint extensions) and the "
    "revocation work (their CRLs are signed by the self-issued certificate's new key)";
const char *const kAlgorithms = "ECDSA/RSA-PSS/Ed25519/DSA signatures: DSA signatures are not verified yet";

const std::map<std::string, const char *> &Waiting() {
  static const std::map<std::string, const char *> waiting = {
      {"4.1.4", kAlgorithms},
      {"4.1.5", kAlgorithms},
      {"4.3.3", kConstraints},
      {"4.3.4", kConstraints},
      {"4.3.11", kConstraints},
      {"4.4.19", kRevocation},
      {"4.5.1", kRevocation},
      {"4.5.3", kRevocation},
      {"4.5.4", kRevocation},
      {"4.5.6", kRevocation},
      {"4.6.15", kRevocation},
      {"4.6.17", kRevocation},
      {"4.8.6/1", kConstraints},
      {"4.8.6/2", kConstraints},
      {"4.8.10/1", kConstraints},
      {"4.8.10/2", kConstraints},
      {"4.8.10/3", kConstraints},
      {"4.8.11/1", kConstraints},
      {"4.8.11/2", kConstraints},
      {"4.8.13/1", kConstraints},
      {"4.8.13/2", kConstraints},
      {"4.8.13/3", kConstraints},
      {"4.8.14/1", kConstraints},
      {"4.8.18/1", kConstraints},
      {"4.8.18/2", kConstraints},
      {"4.9.1", kConstraints},
      {"4.9.2", kConstraints},
      {"4.9.4", kConstraints},
      {"4.9.6", kBoth},
      {"4.10.1/1", kConstraints},
      {"4.10.3/2", kConstraints},
      {"4.10.5/1", kConstraints},
      {"4.10.6/1", kConstraints},
      {"4.10.9", kConstraints},
      {"4.10.11", kConstraints},
      {"4.10.12/1", kConstraints},
      {"4.10.12/2", kConstraints},
      {"4.10.13/1", kConstraints},
      {"4.10.13/2", kConstraints},
      {"4.10.14", kConstraints},
      {"4.11.2", kConstraints},
      {"4.11.4", kConstraints},
      {"4.11.7", kBoth},
      {"4.12.2", kConstraints},
      {"4.12.3/1", kConstraints},
      {"4.12.7", kBoth},
      {"4.12.9", kBoth},
      {"4.13.1", kConstraints},
      {"4.13.4", kConstraints},
      {"4.13.5", kConstraints},
      {"4.13.6", kConstraints},
      {"4.13.11", kConstraints},
      {"4.13.14", kConstraints},
      {"4.13.18", kConstraints},
      {"4.13.19", kBoth},
      {"4.13.21", kConstraints},
      {"4.13.23", kConstraints},
      {"4.13.25", kConstraints},
      {"4.13.27", kConstraints},
      {"4.13.30", kConstraints},
      {"4.13.32", kConstraints},
      {"4.13.34", kConstraints},
      {"4.13.36", kConstraints},
      {"4.14.1", kRevocation},
      {"4.14.4", kRevocation},
      {"4.14.5", kRevocation},
      {"4.14.7", kRevocation},
      {"4.14.13", kRevocation},
      {"4.14.18", kRevocation},
      {"4.14.19", kRevocation},
      {"4.14.22", kRevocation},
      {"4.14.24", kRevocation},
      {"4.14.25", kRevocation},
      {"4.14.28", kRevocation},
      {"4.14.29", kRevocation},
      {"4.14.30", kRevocation},
      {"4.14.33", kRevocation},
      {"4.15.2", kRevocation},
      {"4.15.5", kRevocation},
      {"4.15.7", kRevocation},
      {"4.15.8", kRevocation},

  };
  return waiting;
}

// The reason an invalid row must be refused for, where this code decides it
// (so that a row is not taken as right for another reason).
const std::map<std::string, uint32_t> &ReasonOf() {
  static const std::map<std::string, uint32_t> reasons = {
      {"4.1.2", KRYN_REASON_SIGNATURE},      {"4.1.3", KRYN_REASON_SIGNATURE},
      {"4.2.1", KRYN_REASON_NOT_YET_VALID},  {"4.2.2", KRYN_REASON_NOT_YET_VALID},
      {"4.2.5", KRYN_REASON_EXPIRED},        {"4.2.6", KRYN_REASON_EXPIRED},
      {"4.2.7", KRYN_REASON_EXPIRED},        {"4.3.1", KRYN_REASON_NAME_MISMATCH},
      {"4.3.2", KRYN_REASON_NAME_MISMATCH},    {"4.4.1", KRYN_REASON_STATUS_UNKNOWN},
      {"4.4.2", KRYN_REASON_REVOKED},        {"4.4.3", KRYN_REASON_REVOKED},
      {"4.4.4", KRYN_REASON_CRL_SIGNATURE},  {"4.4.11", KRYN_REASON_CRL_EXPIRED},
      {"4.4.12", KRYN_REASON_CRL_EXPIRED},   {"4.4.15", KRYN_REASON_REVOKED},
      {"4.4.18", KRYN_REASON_REVOKED},       {"4.6.1", KRYN_REASON_ISSUER_NOT_CA},
      {"4.6.2", KRYN_REASON_ISSUER_NOT_CA},  {"4.6.3", KRYN_REASON_ISSUER_NOT_CA},
      {"4.6.5", KRYN_REASON_PATH_LENGTH},    {"4.6.6", KRYN_REASON_PATH_LENGTH},
      {"4.6.9", KRYN_REASON_PATH_LENGTH},    {"4.6.10", KRYN_REASON_PATH_LENGTH},
      {"4.6.11", KRYN_REASON_PATH_LENGTH},   {"4.6.12", KRYN_REASON_PATH_LENGTH},
      {"4.6.16", KRYN_REASON_PATH_LENGTH},   {"4.7.1", KRYN_REASON_KEY_USAGE},
      {"4.7.2", KRYN_REASON_KEY_USAGE},      {"4.8.1/3", KRYN_REASON_NO_POLICY},
      {"4.8.2/2", KRYN_REASON_NO_POLICY},    {"4.8.3/2", KRYN_REASON_NO_POLICY},
      {"4.8.3/3", KRYN_REASON_NO_POLICY},
  };
  return reasons;
}

std::set<std::string> SetOf(const std::string &column) {
  std::set<std::string> out;
  if (column == "-" || column == "{}" || column.empty()) return out;
  for (const std::string &p : Split(column, ',')) {
    if (!p.empty()) out.insert(p);
  }
  return out;
}

Bytes Cert(const std::string &file) { return ReadFile(DataPath("certs/vectors/pkits/" + file)); }
Bytes Crl(const std::string &file) { return ReadFile(DataPath("crls/vectors/pkits/" + file)); }

TEST(PkitsPath, EveryRowAtAFixedTime) {
  const std::vector<Row> rows = ReadRows();
  ASSERT_GE(rows.size(), 240u);
  std::mt19937 shuffle(20);
  std::set<std::string> seen;
  int right = 0, refused_unprocessed = 0;
  for (const Row &r : rows) {
    seen.insert(r.id);
    Store store;
    ASSERT_EQ(store.Add(Cert(r.anchor)), 0) << r.id;
    PathInputs in;
    in.leaf = Cert(r.ee);
    for (const std::string &f : r.intermediates) in.pool.push_back(Cert(f));
    std::shuffle(in.pool.begin(), in.pool.end(), shuffle);
    for (const std::string &f : r.crls) in.crls.push_back(Crl(f));
    for (const std::string &p : Split(r.policy_set, ',')) {
      if (!p.empty()) in.policies.push_back(p);
    }
    KRYNT_PATH_REQUEST req{};
    req.validationTime = kPkitsTime;
    req.revocationMode = KRYNT_REVOCATION_CHAIN;
    req.policyFlags = (r.explicit_policy ? KRYNT_POLICY_REQUIRE_EXPLICIT : 0u) |
                      (r.inhibit_mapping ? KRYNT_POLICY_INHIBIT_MAPPING : 0u) |
                      (r.inhibit_any ? KRYNT_POLICY_INHIBIT_ANY : 0u);
    const PathVerdict v = Validate(store.handle(), in, req);
    bool ok = false;
    if (r.expected == "valid") {
      ok = v.rc == 0;
      if (ok && r.user_set != "-") {
        const std::set<std::string> got(v.user_policies.begin(), v.user_policies.end());
        ok = got == SetOf(r.user_set);
      }
    } else {
      ok = v.rc == KRYN_E_CERT_INVALID;
      const auto reason = ReasonOf().find(r.id);
      if (ok && reason != ReasonOf().end()) {
        EXPECT_TRUE(v.HasReason(reason->second)) << r.id << " refused for another reason: " << v.Describe();
      }
      // Refused only because the processing it needs does not exist yet: the
      // safe answer, counted apart.
      if (ok && (v.HasReason(KRYN_REASON_CONSTRAINT_NOT_PROCESSED) || v.HasReason(KRYN_REASON_STATUS_UNKNOWN))) {
        ++refused_unprocessed;
      }
    }
    const auto waiting = Waiting().find(r.id);
    if (waiting == Waiting().end()) {
      EXPECT_TRUE(ok) << r.id << " " << r.name << " expected " << r.expected << ": " << v.Describe();
    } else {
      EXPECT_FALSE(ok) << r.id << " " << r.name << " now gives the expected answer: take it off the list ("
                       << waiting->second << ")";
    }
    right += ok ? 1 : 0;
  }
  for (const auto &[id, why] : Waiting()) EXPECT_EQ(seen.count(id), 1u) << "no row " << id << " (" << why << ")";
  RecordProperty("right", right);
  RecordProperty("invalid_refused_as_not_processed", refused_unprocessed);
}

}  // namespace
}  // namespace krynt::test
