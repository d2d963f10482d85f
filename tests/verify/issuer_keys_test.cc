// Issuers that share a name but not a key (a CA that renewed its key, and
// one that moved to EC): the verifier hands the provider the key it decoded
// from the issuer in hand, and the provider's key cache finds keys by their
// bytes, so a leaf verifies only under the key that signed it, whichever
// keys were used before and however small the cache. Each verdict agrees
// with `openssl verify` on the same files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krynt_frame.h"
#include "krynt_verify.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

struct Pki {
  TempDir dir;
  Bytes root, leaf;
  std::vector<std::pair<std::string, Bytes>> cas;  // name of the file, DER
  bool ok = false;
};

const Pki &Made() {
  static const Pki *pki = [] {
    auto *p = new Pki;
    const std::string script = "set -e; cd '" + p->dir.path() + R"(';
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' > ca.ext
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n' > leaf.ext
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 -sha256 -subj '/CN=Keys Root' \
  -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out old.key 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out new.key 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.key 2>/dev/null
s=10
for k in old new ec; do
  openssl req -new -key $k.key -out $k.csr -subj '/CN=Renewed CA' 2>/dev/null
  openssl x509 -req -in $k.csr -CA root.pem -CAkey root.key -set_serial $s -days 30 -sha256 -extfile ca.ext \
    -out ca_$k.pem 2>/dev/null
  openssl x509 -in ca_$k.pem -outform DER -out ca_$k.der
  s=$((s + 1))
done
openssl req -new -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj '/CN=leaf.keys' 2>/dev/null
openssl x509 -req -in leaf.csr -CA ca_old.pem -CAkey old.key -set_serial 99 -days 30 -sha256 -extfile leaf.ext \
  -out leaf.pem 2>/dev/null
openssl x509 -in root.pem -outform DER -out root.der
openssl x509 -in leaf.pem -outform DER -out leaf.der
)";
    if (Run(script) != 0) return p;
    p->root = ReadFile(p->dir.File("root.der"));
    p->leaf = ReadFile(p->dir.File("leaf.der"));
    for (const char *k : {"old", "new", "ec"})
      p->cas.emplace_back(std::string("ca_") + k, ReadFile(p->dir.File(std::string("ca_") + k + ".der")));
    p->ok = !p->root.empty() && !p->leaf.empty();
    return p;
  }();
  return *pki;
}

int32_t VerifyUnder(const Bytes &ca, uint32_t *out_reason) {
  const Pki &p = Made();
  KRYN_CertChain nodes[3] = {};
  nodes[0].cert = const_cast<unsigned char *>(p.leaf.data());
  nodes[0].certLen = static_cast<uint32_t>(p.leaf.size());
  nodes[0].next = &nodes[1];
  nodes[1].cert = const_cast<unsigned char *>(ca.data());
  nodes[1].certLen = static_cast<uint32_t>(ca.size());
  nodes[1].next = &nodes[2];
  nodes[2].cert = const_cast<unsigned char *>(p.root.data());
  nodes[2].certLen = static_cast<uint32_t>(p.root.size());
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  options.flags = KRYN_OPT_NO_OCSP;
  uint32_t crl_reason = 0, reserved = 0;
  int32_t revocation_time = 0, invalidity_time = 0;
  KRYN_CertChain *invalid = nullptr;
  *out_reason = 0;
  return KRYNT_VerifyCertChain(nodes, KRYN_DONT_CHECK_REVOCATION, &crl_reason, &reserved, &revocation_time,
                               &invalidity_time, &invalid, out_reason, 0, &options);
}

class IssuerKeys : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Made().ok) << "the openssl CLI could not make the chain"; }
  void TearDown() override {
    KRYNT_SetProviderKeyCacheLimits(KRYN_PUBLIC_KEY_CACHE_DEFAULT_ENTRIES, KRYN_UNWRAPPED_KEY_CACHE_DEFAULT_ENTRIES);
  }
};

TEST_F(IssuerKeys, OnlyTheKeyThatSignedVerifiesWhateverWasCachedBefore) {
  const Pki &p = Made();
  // openssl's verdicts on the same files: only the old key signed the leaf.
  for (const auto &[name, der] : p.cas) {
    std::string out;
    const int rc = krynt::test::Run("openssl verify -CAfile '" + p.dir.File("root.pem") + "' -untrusted '" +
                           p.dir.File(name + ".pem") + "' '" + p.dir.File("leaf.pem") + "' 2>&1",
                       &out);
    EXPECT_EQ(rc == 0, name == "ca_old") << name << ": " << out;
  }
  for (const uint32_t limit : {KRYN_PUBLIC_KEY_CACHE_DEFAULT_ENTRIES, 1u, 0u}) {
    SCOPED_TRACE(limit);
    ASSERT_EQ(KRYNT_SetProviderKeyCacheLimits(limit, KRYN_UNWRAPPED_KEY_CACHE_DEFAULT_ENTRIES), 0);
    // In turns, so that every key has just been used when the next is tried.
    for (int round = 0; round < 3; ++round) {
      for (const auto &[name, der] : p.cas) {
        uint32_t reason = 0;
        const int32_t rc = VerifyUnder(der, &reason);
        if (name == "ca_old") {
          EXPECT_EQ(rc, 0) << name;
        } else {
          EXPECT_NE(rc, 0) << name;
          EXPECT_EQ(reason, KRYN_REASON_SIGNATURE) << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace krynt::test
