// Real certificates, decoded by CX509 and by OpenSSL from the same bytes:
// every field and every extension value must agree. The corpora are the
// certificates made by the openssl CLI (tests/data/certs/generated), a
// sample of the system CA bundle, the installed CA bundle itself when it is
// there, and the third-party vector sets.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "decode/openssl_reference.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

using reference::CorpusEntry;
using reference::Outcome;

struct Summary {
  std::size_t total = 0, openssl_refused = 0, decoded = 0, refused_by_rule = 0, rsa = 0, extensions = 0;
  std::map<std::string, std::string> rule_reasons;  // reason -> names
  std::string openssl_refusals;  // names, and whether the decoder took them
  // name -> problem, for anything the decoder's rules do not explain.
  std::vector<std::pair<std::string, std::string>> problems;
  // name -> disagreement on one extension value.
  std::vector<std::pair<std::string, std::string>> disagreements;
};

Summary RunCorpus(const std::vector<CorpusEntry> &corpus) {
  Summary s;
  for (const CorpusEntry &e : corpus) {
    ++s.total;
    const Outcome o = reference::Compare(e.der);
    if (!o.openssl_parsed) {
      ++s.openssl_refused;
      s.openssl_refusals += "\n    " + e.name + (o.our_rc == 0 ? " (decoded here)" : " (refused here too)");
      continue;
    }
    if (o.expected_rc != 0 || o.our_rc != 0) {
      if (o.our_rc == o.expected_rc) {
        ++s.refused_by_rule;
        s.rule_reasons[o.expected_reason] += e.name + " ";
      } else if (o.expected_rc == 0 && o.our_rc == KRYN_E_DECODE) {
        // A DER fault OpenSSL lets pass (a time in another form, say): the
        // vector sets must list each such certificate.
        s.disagreements.push_back({e.name, "certificate: refused by us"});
      } else {
        s.problems.push_back({e.name, "decode gave " + std::to_string(o.our_rc) + ", the rules say " +
                                          std::to_string(o.expected_rc) + " (" + o.expected_reason + ")"});
      }
      continue;
    }
    ++s.decoded;
    if (o.rsa) ++s.rsa;
    s.extensions += o.extensions_compared;
    for (const std::string &m : o.mismatches) s.problems.push_back({e.name, m});
    for (const std::string &d : o.disagreements) s.disagreements.push_back({e.name, d});
  }
  return s;
}

std::string Describe(const Summary &s) {
  std::ostringstream o;
  o << s.total << " certificates: " << s.decoded << " decoded and compared (" << s.rsa << " RSA, " << s.extensions
    << " extension values), " << s.refused_by_rule << " refused by the decoder's rules, " << s.openssl_refused
    << " refused by OpenSSL";
  for (const auto &[reason, names] : s.rule_reasons) o << "\n  refused, " << reason << ": " << names;
  if (!s.openssl_refusals.empty()) o << "\n  refused by OpenSSL:" << s.openssl_refusals;
  for (const auto &[name, p] : s.problems) o << "\n  PROBLEM " << name << ": " << p;
  for (const auto &[name, d] : s.disagreements) o << "\n  disagreement " << name << ": " << d;
  return o.str();
}

// Corpora whose every certificate must decode and agree in every value.
void ExpectAllAgree(const std::vector<CorpusEntry> &corpus, std::size_t at_least) {
  ASSERT_GE(corpus.size(), at_least);
  const Summary s = RunCorpus(corpus);
  std::cout << Describe(s) << "\n";
  EXPECT_TRUE(s.problems.empty());
  EXPECT_TRUE(s.disagreements.empty());
  EXPECT_EQ(s.openssl_refused, 0u);
  EXPECT_EQ(s.decoded, s.total);
}

TEST(CX509OpenSSL, GeneratedCertificates) {
  ExpectAllAgree(reference::LoadDerDir(DataPath("certs/generated")), 34);
}

TEST(CX509OpenSSL, CABundleSample) {
  ExpectAllAgree(reference::LoadPemFile(DataPath("certs/ca_bundle_sample.pem"), "ca_bundle_sample.pem"), 20);
}

TEST(CX509OpenSSL, InstalledCABundle) {
  const char *path = "/etc/ssl/certs/ca-certificates.crt";
  const auto corpus = reference::LoadPemFile(path, "ca-certificates.crt");
  if (corpus.empty()) GTEST_SKIP() << path << " is not installed (scripts/setup.sh installs ca-certificates)";
  ExpectAllAgree(corpus, 100);
}

// The vector sets hold malformed certificates on purpose. Every certificate
// must decode or be refused for a reason of the decoder's own rules, and
// every field of those that decode must agree; an extension value one side
// refuses and the other reads, and a certificate OpenSSL reads but the
// decoder refuses as malformed, must be listed in vectors/exceptions.txt,
// and every listed one must still happen.
TEST(CX509OpenSSL, VectorSets) {
  std::vector<CorpusEntry> corpus;
  for (const char *set : {"pkits", "boringssl", "pyca"}) {
    for (CorpusEntry &e : reference::LoadDerDir(DataPath(std::string("certs/vectors/") + set))) {
      e.name = std::string(set) + "/" + e.name;
      corpus.push_back(std::move(e));
    }
  }
  ASSERT_GE(corpus.size(), 800u);
  const Summary s = RunCorpus(corpus);
  std::cout << Describe(s) << "\n";
  EXPECT_TRUE(s.problems.empty());

  std::set<std::string> listed;
  std::ifstream f(DataPath("certs/vectors/exceptions.txt"));
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    // name TAB disagreement TAB why
    std::istringstream fields(line);
    std::string name, what;
    std::getline(fields, name, '\t');
    std::getline(fields, what, '\t');
    listed.insert(name + "\t" + what);
  }
  std::set<std::string> seen;
  for (const auto &[name, d] : s.disagreements) {
    const std::string key = name + "\t" + d;
    seen.insert(key);
    EXPECT_TRUE(listed.count(key)) << "not in exceptions.txt: " << name << "\t" << d;
  }
  for (const std::string &key : listed) EXPECT_TRUE(seen.count(key)) << "no longer happens: " << key;
}

}  // namespace
}  // namespace krynt::test
