// Path building and validation beside `openssl verify` on the same files:
// chains made by the openssl CLI (tests/path/make_path_pki.sh) with
// cross-signed roots and intermediates, an expired and a valid alternative,
// a namesake under another key, several anchors and pools in shuffled order.
// Each case runs through KRYNT_ValidatePath and through
// `openssl verify -x509_strict -purpose ... -verify_hostname ... -attime ...
// -untrusted ...`, and the two verdicts must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "core/path/trust_store.h"
#include "krynt_verify.h"
#include "path/path_pki.h"
#include "path/path_support.h"

namespace krynt::test {
namespace {

class PathPeerTest : public ::testing::Test {
 protected:
  static std::string File(const std::string &name) { return PathPkiDir() + "/" + name + ".pem"; }
  static Bytes Der(const std::string &name) {
    const Bytes pem = ReadFile(File(name));
    std::vector<std::vector<unsigned char>> ders;
    EXPECT_EQ(krynt::path::SplitCertificates(pem.data(), pem.size(), &ders), 0) << name;
    return ders.empty() ? Bytes{} : Bytes(ders[0].begin(), ders[0].end());
  }
};

enum class Peer { kNone, kHost, kIP, kEmail };

struct Case {
  const char *name;
  std::vector<std::string> anchors;
  std::vector<std::string> pool;
  const char *leaf;
  Peer peer;
  const char *peer_name;
  const char *purpose;  // openssl's purpose name
  int days_ahead;       // the validation time, in days from now
  bool valid;           // what both must say
  // A justified disagreement: why openssl's answer may differ, or null.
  const char *openssl_differs = nullptr;
  uint32_t reason = 0;  // a reason the failing candidate must carry
};

// OpenSSL does not backtrack among untrusted certificates of the same name:
// when the pool lists the intermediate signed by the root that is not in the
// store before its cross-signed twin, it follows that one, finds no anchor
// above it, and fails (error 20); only untrusted certificates that a trusted
// one can replace are retried. RFC 4158 path building tries the twin next.
const char *const kNoBacktracking = "openssl does not backtrack to the next untrusted namesake";

std::string Cat(const std::vector<std::string> &files) {
  std::string s;
  for (const std::string &f : files) s += " '" + f + "'";
  return s;
}

TEST_F(PathPeerTest, AgreesWithOpensslVerify) {
  ASSERT_FALSE(PathPkiDir().empty());
  const std::vector<Case> cases = {
      {"direct", {"root_A"}, {"inter_by_a"}, "leaf", Peer::kHost, "www.example.com", "sslserver", 0, true},
      {"cross-signed intermediate to the other root", {"root_B"}, {"inter_by_a", "inter_by_b"}, "leaf",
       Peer::kHost, "www.example.com", "sslserver", 0, true, kNoBacktracking},
      {"root cross-signed by another root", {"root_B"}, {"inter_by_a", "a_by_b"}, "leaf", Peer::kNone, "",
       "sslserver", 0, true},
      {"expired alternative beside a valid one", {"root_A"}, {"inter_short", "inter_by_a"}, "leaf", Peer::kNone,
       "", "sslserver", 10, true},
      {"only an expired intermediate", {"root_A"}, {"inter_short"}, "leaf", Peer::kNone, "", "sslserver", 10,
       false, nullptr, KRYN_REASON_EXPIRED},
      {"namesake under another key", {"root_A"}, {"inter_fake", "inter_by_a"}, "leaf", Peer::kNone, "",
       "sslserver", 0, true},
      {"only the namesake", {"root_A"}, {"inter_fake"}, "leaf", Peer::kNone, "", "sslserver", 0, false, nullptr,
       KRYN_REASON_SIGNATURE},
      {"several anchors, a busy pool", {"root_C", "root_B", "root_A"},
       {"inter_fake", "root_C", "inter_by_b", "inter_short", "inter_by_a", "a_by_b"}, "leaf", Peer::kHost,
       "www.example.com", "sslserver", 0, true},
      {"self-signed root only in the pool", {"root_C"}, {"inter_by_a", "root_A"}, "leaf", Peer::kNone, "",
       "sslserver", 0, false, nullptr, KRYN_REASON_UNTRUSTED_ROOT},
      {"no intermediate", {"root_A"}, {}, "leaf", Peer::kNone, "", "sslserver", 0, false, nullptr,
       KRYN_REASON_NO_ISSUER},
      {"host that does not match", {"root_A"}, {"inter_by_a"}, "leaf", Peer::kHost, "evil.test", "sslserver", 0,
       false, nullptr, KRYN_REASON_PEER_NAME},
      {"host under the wildcard", {"root_A"}, {"inter_by_a"}, "leaf", Peer::kHost, "a.shop.example.com",
       "sslserver", 0, true},
      {"host two labels under the wildcard", {"root_A"}, {"inter_by_a"}, "leaf", Peer::kHost,
       "a.b.shop.example.com", "sslserver", 0, false},
      {"IP address", {"root_A"}, {"inter_by_a"}, "leaf", Peer::kIP, "192.0.2.7", "sslserver", 0, true},
      {"another IP address", {"root_A"}, {"inter_by_a"}, "leaf", Peer::kIP, "192.0.2.8", "sslserver", 0, false},
      {"e-mail address", {"root_A"}, {"inter_by_a"}, "leaf", Peer::kEmail, "ops@example.com", "sslserver", 0,
       true},
      {"client certificate for a server", {"root_A"}, {"inter_by_a"}, "leaf_client", Peer::kNone, "", "sslserver",
       0, false, nullptr, KRYN_REASON_PURPOSE},
      {"client certificate for a client", {"root_A"}, {"inter_by_a"}, "leaf_client", Peer::kNone, "", "sslclient",
       0, true},
      {"server certificate for code signing", {"root_A"}, {"inter_by_a"}, "leaf", Peer::kNone, "", "codesign", 0,
       false, nullptr, KRYN_REASON_PURPOSE},
      {"leaf expired at the time", {"root_A"}, {"inter_by_a"}, "leaf", Peer::kNone, "", "sslserver", 900, false,
       nullptr, KRYN_REASON_EXPIRED},
  };
  std::mt19937 rng(7);
  int disagreements = 0;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (const Case &c : cases) {
    for (int order = 0; order < 3; ++order) {
      std::vector<std::string> pool = c.pool, anchors = c.anchors;
      std::shuffle(pool.begin(), pool.end(), rng);
      std::shuffle(anchors.begin(), anchors.end(), rng);
      const int64_t at = now + static_cast<int64_t>(c.days_ahead) * 86400 + 60;

      // openssl verify on the same files, in the same order.
      std::vector<std::string> anchor_files, pool_files;
      for (const std::string &a : anchors) anchor_files.push_back(File(a));
      for (const std::string &p : pool) pool_files.push_back(File(p));
      const std::string ca_file = PathPkiDir() + "/ca_bundle.pem", untrusted = PathPkiDir() + "/untrusted.pem";
      ASSERT_EQ(krynt::test::Run("cat" + Cat(anchor_files) + " > '" + ca_file + "'"), 0);
      ASSERT_EQ(krynt::test::Run("cat /dev/null" + Cat(pool_files) + " > '" + untrusted + "'"), 0);
      std::string command = "openssl verify -x509_strict -purpose " + std::string(c.purpose) + " -attime " +
                            std::to_string(at) + " -CAfile '" + ca_file + "'";
      if (!pool.empty()) command += " -untrusted '" + untrusted + "'";
      if (c.peer == Peer::kHost) command += " -verify_hostname " + std::string(c.peer_name);
      if (c.peer == Peer::kIP) command += " -verify_ip " + std::string(c.peer_name);
      if (c.peer == Peer::kEmail) command += " -verify_email " + std::string(c.peer_name);
      command += " '" + File(c.leaf) + "' >/dev/null 2>&1";
      const bool openssl_valid = krynt::test::Run(command) == 0;

      // The path call on the same certificates.
      Store store;
      for (const std::string &a : anchors) ASSERT_EQ(store.AddFile(File(a)), 0) << a;
      PathInputs in;
      in.leaf = Der(c.leaf);
      for (const std::string &p : pool) in.pool.push_back(Der(p));
      const std::string purpose = c.purpose;
      in.purposes.push_back(purpose == "sslserver"   ? "serverAuth"
                            : purpose == "sslclient" ? "clientAuth"
                                                     : "codeSigning");
      KRYNT_PATH_REQUEST req{};
      req.validationTime = at;
      req.peerNameType = c.peer == Peer::kHost    ? KRYNT_PEER_DNS
                         : c.peer == Peer::kIP    ? KRYNT_PEER_IP
                         : c.peer == Peer::kEmail ? KRYNT_PEER_EMAIL
                                                  : KRYNT_PEER_NONE;
      req.peerName = c.peer_name;
      const PathVerdict v = Validate(store.handle(), in, req);
      const bool ours_valid = v.rc == 0;

      EXPECT_EQ(ours_valid, c.valid) << c.name << ": " << v.Describe();
      if (c.openssl_differs == nullptr) {
        EXPECT_EQ(openssl_valid, c.valid) << c.name << " (openssl)";
        EXPECT_EQ(ours_valid, openssl_valid) << c.name;
      } else if (openssl_valid != ours_valid) {
        ++disagreements;
      }
      if (ours_valid) {
        // The path ends at an anchor of the store and starts at the leaf.
        ASSERT_GE(v.path.size(), 2u) << c.name;
        EXPECT_EQ(v.sources.front(), KRYNT_PATH_FROM_END_ENTITY) << c.name;
        EXPECT_EQ(v.sources.back(), KRYNT_PATH_FROM_STORE) << c.name;
      } else {
        EXPECT_NE(v.invalidity_reason, 0u) << c.name;
        if (c.reason != 0) {
          EXPECT_TRUE(v.HasReason(c.reason)) << c.name << ": " << v.Describe();
        }
      }
    }
  }
  RecordProperty("justified_disagreements", disagreements);
}

}  // namespace
}  // namespace krynt::test
