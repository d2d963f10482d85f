// The NIST PKITS conformance suite: every row of pkits/expected.tsv verified
// as a chain, end entity first up to the trust anchor, with revocation on.
// The certificates name their CRLs, when they name any, by directory-name
// distribution points; a directory reader of the tests' own serves the CRLs
// of the row by the directory entries of the suite's LDIF (pkits/directory.tsv),
// a delta CRL together with the complete CRL of its entry.
// A certificate that names no distribution point has no CRL looked up.
//
// Rows whose expectation rests on what this call does not do (the user's
// initial policy set and policy flags, path building, indirect CRLs, CRLs found without a
// distribution point, ...) are listed in kKnownExceptions with the reason; a listed row that
// starts to give the expected verdict fails the run, so the list stays exact.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_verify.h"
#include "path/path_support.h"
#include "verify/chain_support.h"
#include "verify/pkits_rows.h"

namespace krynt::test {
namespace {

using Row = PkitsRow;

std::vector<Row> ReadRows() { return ReadPkitsRows(); }

// ---- the directory ---------------------------------------------------------

std::string Lower(std::string s) {
  for (char &ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// "CN=a,O=b,C=US" to its components, blanks around them dropped, lower case.
std::vector<std::string> LdapComponents(const std::string &dn) {
  std::vector<std::string> out;
  for (std::string part : Split(dn, ',')) {
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    out.push_back(Lower(part));
  }
  return out;
}

// The library's typed-name text ("C=US.O=b.CN=a", a leading dot optional) to
// its components: a component starts at a dot followed by a type and "=".
std::vector<std::string> TypedComponents(const std::string &text) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.') {
      std::size_t j = i + 1;
      while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) ++j;
      if (j > i + 1 && j < text.size() && text[j] == '=') {
        if (!current.empty()) out.push_back(Lower(current));
        current.clear();
        continue;
      }
    }
    current.push_back(text[i]);
  }
  if (!current.empty()) out.push_back(Lower(current));
  return out;
}

struct Directory {
  std::vector<std::pair<std::vector<std::string>, std::string>> entries;  // components, CRL file
  std::set<std::string> served;                                          // the current row's CRLs
  int lookups = 0;
};
Directory g_directory;

// The directory reader: the CRLs the row lists that the named entry holds.
int32_t ReadFromDirectory(const unicode *name, crl_List **out_list, KRYNT_ENHANCED_VERIFY_OPTIONS *, int32_t,
                          int32_t) {
  ++g_directory.lookups;
  std::vector<std::string> wanted = TypedComponents(Utf8(name));
  std::vector<std::string> reversed(wanted.rbegin(), wanted.rend());
  crl_List *list = nullptr;
  CRL_NODE **tail = nullptr;
  for (const auto &[components, file] : g_directory.entries) {
    if ((components != wanted && components != reversed) || g_directory.served.count(file) == 0) continue;
    const Bytes der = ReadFile(DataPath("crls/vectors/pkits/" + file));
    if (der.empty()) continue;
    if (list == nullptr) {
      list = static_cast<crl_List *>(std::calloc(1, sizeof(crl_List)));
      if (list == nullptr) return KRYN_E_NO_MEMORY;
      tail = &list->crls;
    }
    auto *node = static_cast<CRL_NODE *>(std::calloc(1, sizeof(CRL_NODE)));
    auto *copy = static_cast<unsigned char *>(std::malloc(der.size()));
    if (node == nullptr || copy == nullptr) {
      std::free(node);
      std::free(copy);
      break;
    }
    std::memcpy(copy, der.data(), der.size());
    node->crl = node->buffer = copy;
    node->crlLen = static_cast<uint32_t>(der.size());
    *tail = node;
    tail = &node->next;
  }
  if (list == nullptr) return KRYN_E_NOT_PRESENT;
  *out_list = list;
  return 0;
}

// ---- the known exceptions --------------------------------------------------

// Why a row does not give the expected verdict here.
const char *const kNoDP =
    "the certificate that decides names no CRL distribution point: CRLs are looked up only through them, so it is "
    "taken as not revoked (and the CRL's own properties are never examined)";
const char *const kNameText =
    "names are compared as decoded text, case-insensitively, with no folding of inner or edge blanks";
const char *const kSubjectPathLen =
    "a CA certificate's own path length must be below its issuer's, a missing one counting as unlimited";
const char *const kSelfIssuedPathLen = "a self-issued certificate counts towards the path length";
const char *const kPolicyModel =
    "policies are matched only under an issuer whose policies extension is critical, without the user's initial "
    "policy set";
const char *const kInitialPolicySet =
    "the chain check takes no initial policy set or policy flags: this subpart's verdict rests on the user's "
    "settings (the path call, which takes them, gives it)";
const char *const kIndirect = "indirect CRLs and cRLIssuer distribution points are not followed";

const std::map<std::string, const char *> &KnownExceptions() {
  static const std::map<std::string, const char *> known = {
      {"4.3.3", kNameText},
      {"4.3.4", kNameText},
      {"4.3.11", kNameText},
      {"4.4.1", kNoDP},
      {"4.4.2", kNoDP},
      {"4.4.3", kNoDP},
      {"4.4.4", kNoDP},
      {"4.4.5", kNoDP},
      {"4.4.6", kNoDP},
      {"4.4.8", kNoDP},
      {"4.4.9", kNoDP},
      {"4.4.10", kNoDP},
      {"4.4.11", kNoDP},
      {"4.4.12", kNoDP},
      {"4.4.15", kNoDP},
      {"4.4.18", kNoDP},
      {"4.4.20", kNoDP},
      {"4.4.21", kNoDP},
      {"4.5.2", kNoDP},
      {"4.5.5", kNoDP},
      {"4.5.7", kNoDP},
      {"4.6.8", kSubjectPathLen},
      {"4.6.13", kSubjectPathLen},
      {"4.6.14", kSubjectPathLen},
      {"4.6.15", kSelfIssuedPathLen},
      {"4.6.17", kSelfIssuedPathLen},
      {"4.7.4", kNoDP},
      {"4.7.5", kNoDP},
      {"4.8.1/3", kPolicyModel},
      {"4.8.2/2", kPolicyModel},
      {"4.8.3/2", kPolicyModel},
      {"4.8.3/3", kPolicyModel},
      {"4.8.6/3", kPolicyModel},
      {"4.8.14/2", kPolicyModel},
      {"4.10.1/2", kInitialPolicySet},
      {"4.10.1/3", kInitialPolicySet},
      {"4.10.3/1", kInitialPolicySet},
      {"4.10.5/2", kInitialPolicySet},
      {"4.10.6/2", kInitialPolicySet},
      {"4.10.13/3", kInitialPolicySet},
      {"4.12.3/2", kInitialPolicySet},
      {"4.14.9", kNoDP},
      {"4.14.11", kNoDP},
      {"4.14.12", kNoDP},
      {"4.14.14", kNoDP},
      {"4.14.15", kNoDP},
      {"4.14.16", kNoDP},
      {"4.14.17", kNoDP},
      {"4.14.23", kNoDP},
      {"4.14.24", kIndirect},
      {"4.14.25", kIndirect},
      {"4.14.28", kIndirect},
      {"4.14.29", kIndirect},
      {"4.14.30", kIndirect},
      {"4.14.33", kIndirect},
      {"4.15.1", kNoDP},
  };
  return known;
}

// The reason expected of some invalid rows, so that a row is not taken as
// passing for the wrong reason.
const std::map<std::string, uint32_t> kReasonOf = {
    {"4.1.2", KRYN_REASON_SIGNATURE},        {"4.1.3", KRYN_REASON_SIGNATURE},
    {"4.2.1", KRYN_REASON_NOT_YET_VALID},    {"4.2.2", KRYN_REASON_NOT_YET_VALID},
    {"4.2.5", KRYN_REASON_EXPIRED},          {"4.2.7", KRYN_REASON_EXPIRED},
    {"4.3.1", KRYN_REASON_NAME_MISMATCH},    {"4.6.1", KRYN_REASON_ISSUER_NOT_CA},
    {"4.6.9", KRYN_REASON_PATH_LENGTH},      {"4.7.1", KRYN_REASON_KEY_USAGE},
    {"4.14.2", KRYN_REASON_REVOKED},
    // The CRL of another partition is never chosen: none is found.
    {"4.14.8", KRYN_REASON_CRL_NOT_FOUND},
    // The relative distribution point is fetched as the directory name it
    // stands for, and its CRL revokes the certificate.
    {"4.14.6", KRYN_REASON_REVOKED},
    // The delta CRL held beside the complete one in the CA's entry revokes it.
    {"4.15.4", KRYN_REASON_REVOKED},
    // Revoked on the CRL of one reason partition (its point's reasons field
    // and the CRL's onlySomeReasons).
    {"4.14.20", KRYN_REASON_REVOKED},
    {"4.14.21", KRYN_REASON_REVOKED},
};

class PkitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(DataPath("pkits/directory.tsv"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::vector<std::string> c = Split(line, '\t');
      if (c.size() == 2) g_directory.entries.emplace_back(LdapComponents(c[0]), c[1]);
    }
    ASSERT_EQ(KRYNT_SetReadCRL(ReadFromDirectory), 0);
  }
  static void TearDownTestSuite() {
    KRYNT_ReleaseReadCRL();
    g_directory = Directory{};
  }
};

TEST_F(PkitsTest, RunsEveryRow) {
  const std::vector<Row> rows = ReadRows();
  ASSERT_EQ(rows.size(), 249u);
  struct Count {
    int rows = 0, expected = 0, known = 0;
  };
  // By section number: 4.2 before 4.10.
  auto by_number = [](const std::string &a, const std::string &b) {
    return std::atoi(a.c_str() + 2) < std::atoi(b.c_str() + 2);
  };
  std::map<std::string, Count, decltype(by_number)> sections(by_number);
  std::set<std::string> seen;
  for (const Row &r : rows) {
    std::vector<std::string> files = {DataPath("certs/vectors/pkits/" + r.ee)};
    for (auto it = r.intermediates.rbegin(); it != r.intermediates.rend(); ++it)
      files.push_back(DataPath("certs/vectors/pkits/" + *it));
    files.push_back(DataPath("certs/vectors/pkits/" + r.anchor));
    g_directory.served = std::set<std::string>(r.crls.begin(), r.crls.end());
    PrivateCache cache;
    TestChain chain(files);
    KRYNT_ENHANCED_VERIFY_OPTIONS options{};
    options.flags = KRYN_OPT_NO_OCSP;
    const Verdict v = Verify(chain.head(), 0, static_cast<uint32_t>(cache.context()), &options);
    const bool valid = v.rc == 0;
    const bool as_expected = valid == (r.expected == "valid");
    const std::string section = r.id.substr(0, r.id.find('.', 2));  // "4.14"
    Count &count = sections[section];
    ++count.rows;
    const std::string key = r.id + " " + r.name;
    const auto known = KnownExceptions().find(r.id);
    seen.insert(r.id);
    if (known == KnownExceptions().end()) {
      EXPECT_TRUE(as_expected) << key << ": expected " << r.expected << ", got rc " << v.rc << " reason "
                               << v.invalidityReason;
      if (as_expected) ++count.expected;
      if (const auto reason = kReasonOf.find(r.id); reason != kReasonOf.end()) {
        EXPECT_EQ(v.invalidityReason, reason->second) << key;
      }
    } else {
      ++count.known;
      EXPECT_FALSE(as_expected) << key << " now gives the expected verdict (" << r.expected
                                << "): take it off the known exceptions (" << known->second << ")";
    }
  }
  for (const auto &[id, why] : KnownExceptions()) EXPECT_EQ(seen.count(id), 1u) << "no row " << id << " (" << why << ")";
  EXPECT_GT(g_directory.lookups, 0) << "the distribution-point rows reach the directory";
  for (const auto &[section, c] : sections)
    std::printf("PKITS %-5s rows %3d  expected verdict %3d  known exceptions %3d\n", section.c_str(), c.rows,
                c.expected, c.known);
}

// The delta rows through the path call with no CRL supplied: the CRLs it
// fetches through the directory, held in the cache, are its CRLs, a delta
// with the complete CRL of its entry as for the chain call. The end
// entity's status alone is asked (the CAs name no distribution point). Every
// row gives its expected verdict (4.15.1's end entity names none either:
// its status is unknown).
TEST_F(PkitsTest, DeltaRowsThroughThePathCallFromTheDirectory) {
  int rows = 0;
  for (const Row &r : ReadRows()) {
    if (r.id.rfind("4.15.", 0) != 0) continue;
    ++rows;
    g_directory.served = std::set<std::string>(r.crls.begin(), r.crls.end());
    Store store;
    ASSERT_EQ(store.Add(ReadFile(DataPath("certs/vectors/pkits/" + r.anchor))), 0);
    PathInputs in;
    in.leaf = ReadFile(DataPath("certs/vectors/pkits/" + r.ee));
    for (const std::string &f : r.intermediates) in.pool.push_back(ReadFile(DataPath("certs/vectors/pkits/" + f)));
    PrivateCache cache;
    KRYNT_ENHANCED_VERIFY_OPTIONS fetch{};
    fetch.flags = KRYN_OPT_NO_OCSP;
    KRYNT_PATH_REQUEST req{};
    req.revocationMode = KRYNT_REVOCATION_LEAF;
    req.useCrlCache = 1;
    req.cacheContext = static_cast<uint32_t>(cache.context());
    req.fetchOptions = &fetch;
    const PathVerdict v = Validate(store.handle(), in, req);
    EXPECT_EQ(v.rc == 0, r.expected == "valid") << r.id << " " << r.name << ": " << v.Describe();
    if (r.id == "4.15.4") {
      EXPECT_TRUE(v.HasReason(KRYN_REASON_REVOKED)) << v.Describe();
    }
  }
  EXPECT_EQ(rows, 10);
}

}  // namespace
}  // namespace krynt::test
