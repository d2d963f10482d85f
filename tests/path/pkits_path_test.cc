// NIST PKITS through the path-validation call: every row of
// pkits/expected.tsv at a fixed time inside the files' validity, the row's
// intermediates as an untrusted pool in shuffled order (with the row's
// other certificates: CRL signers, indirect CRL issuers, key-rollover
// certificates that are not on the path), its trust anchor as the only
// anchor of a store, its CRLs supplied by the caller, revocation on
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
  std::vector<std::string> others;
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
    if (c.size() > 14) {
      for (const std::string &f : Split(c[14], ';'))
        if (!f.empty()) r.others.push_back(Base(f));
    }
    rows.push_back(r);
  }
  return rows;
}

// Rows that need open work, with its subject (none at present).
const std::map<std::string, const char *> &Waiting() {
  static const std::map<std::string, const char *> waiting = {};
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
      // Revocation: the CRL that answers, or why none can.
      {"4.4.5", KRYN_REASON_STATUS_UNKNOWN},         {"4.4.6", KRYN_REASON_STATUS_UNKNOWN},
      {"4.4.8", KRYN_REASON_CRL_CRITICAL_EXTENSION}, {"4.4.9", KRYN_REASON_CRL_CRITICAL_EXTENSION},
      {"4.4.10", KRYN_REASON_CRL_CRITICAL_EXTENSION}, {"4.4.20", KRYN_REASON_REVOKED},
      {"4.4.21", KRYN_REASON_CRL_SIGNER_PATH},       {"4.5.2", KRYN_REASON_REVOKED},
      {"4.5.5", KRYN_REASON_REVOKED},                {"4.5.7", KRYN_REASON_REVOKED},
      {"4.7.4", KRYN_REASON_CRL_SIGNER_KEY_USAGE},   {"4.7.5", KRYN_REASON_CRL_SIGNER_KEY_USAGE},
      {"4.14.2", KRYN_REASON_REVOKED},               {"4.14.3", KRYN_REASON_STATUS_UNKNOWN},
      {"4.14.6", KRYN_REASON_REVOKED},               {"4.14.8", KRYN_REASON_STATUS_UNKNOWN},
      {"4.14.9", KRYN_REASON_STATUS_UNKNOWN},        {"4.14.11", KRYN_REASON_STATUS_UNKNOWN},
      {"4.14.12", KRYN_REASON_STATUS_UNKNOWN},       {"4.14.14", KRYN_REASON_STATUS_UNKNOWN},
      {"4.14.15", KRYN_REASON_REVOKED},              {"4.14.16", KRYN_REASON_REVOKED},
      {"4.14.17", KRYN_REASON_STATUS_UNKNOWN},       {"4.14.20", KRYN_REASON_REVOKED},
      {"4.14.21", KRYN_REASON_REVOKED},              {"4.14.23", KRYN_REASON_REVOKED},
      {"4.14.26", KRYN_REASON_STATUS_UNKNOWN},       {"4.14.27", KRYN_REASON_STATUS_UNKNOWN},
      {"4.14.31", KRYN_REASON_REVOKED},              {"4.14.32", KRYN_REASON_REVOKED},
      {"4.14.34", KRYN_REASON_REVOKED},              {"4.14.35", KRYN_REASON_STATUS_UNKNOWN},
      {"4.15.1", KRYN_REASON_STATUS_UNKNOWN},        {"4.15.3", KRYN_REASON_REVOKED},
      {"4.15.4", KRYN_REASON_REVOKED},               {"4.15.6", KRYN_REASON_REVOKED},
      {"4.15.9", KRYN_REASON_REVOKED},               {"4.15.10", KRYN_REASON_CRL_EXPIRED},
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
    for (const std::string &f : r.others) in.pool.push_back(Cert(f));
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
