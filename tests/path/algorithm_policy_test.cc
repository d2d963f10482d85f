// The algorithm and key-size policy through both calls and the tool: a
// 1024-bit anchor and an end entity signed with SHA-1 pass by default and
// are refused, each with its own reason, when the policy asks; beside
// `openssl verify -auth_level 2`, which refuses both on the same files.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fstream>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_path.h"
#include "krynt_verify.h"
#include "path/cert_maker.h"
#include "path/path_support.h"
#include "support/test_support.h"

namespace krynt::test {
namespace {

// `cert` with both signature algorithm fields set to sha1WithRSAEncryption, signed again with SHA-1.
Bytes ResignSha1(const Bytes &cert, EVP_PKEY *signer) {
  // One AlgorithmIdentifier serves both places, because RFC 5280 wants the field inside the signed
  // part and the outer one to be identical.
  const Bytes alg = Seq({Tlv(0x06, Hex("2A864886F70D010105")), Tlv(0x05, {})});
  std::vector<Bytes> parts = Children(cert);
  std::vector<Bytes> tbs = Children(parts[0]);
  // Index 2 is the signature field only because MakeCert writes version 3 certificates: the
  // version, then the serial number, come before it. With no version element, index 2 would be the
  // issuer.
  tbs[2] = alg;
  // The signature covers this exact encoding, header included, so the algorithm has to be replaced
  // before signing.
  const Bytes tbs_der = Join(0x30, tbs);
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  std::size_t len = 0;
  EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, signer);
  // With a null buffer the call only reports the room a signature needs; the second call does the
  // signing.
  EVP_DigestSign(ctx, nullptr, &len, tbs_der.data(), tbs_der.size());
  // The extra leading zero is the BIT STRING's count of unused bits. For the 1024-bit root key the
  // signature takes 128 bytes, so `sig` has 129.
  Bytes sig(len + 1, 0);
  EVP_DigestSign(ctx, sig.data() + 1, &len, tbs_der.data(), tbs_der.size());
  sig.resize(len + 1);
  EVP_MD_CTX_free(ctx);
  return Join(0x30, {tbs_der, alg, Tlv(0x03, sig)});
}

// Breaks the Base64 text every 64 characters; `substr` stops at the end, so 100 characters give
// lines of 64 and 36.
std::string Pem(const Bytes &der) {
  std::string b64 = Base64(der), out = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END CERTIFICATE-----\n";
}

// The two leaves share key, names and serial number, so a different verdict on them comes from the
// signature algorithm alone.
struct Pki {
  Bytes root, sha1_leaf, sha256_leaf;
};

Pki Make() {
  // Only the root is small. A 2048-bit minimum therefore fails because of the anchor, not the
  // leaf.
  Key root_key = NewKey(1024), leaf_key = NewKey(2048);
  Pki p;
  p.root = MakeCert("Alg Root", root_key.get(), "Alg Root", root_key.get(), 1, true);
  p.sha256_leaf = MakeCert("Alg Leaf", leaf_key.get(), "Alg Root", root_key.get(), 2, false);
  p.sha1_leaf = ResignSha1(p.sha256_leaf, root_key.get());
  return p;
}

// Each call fills a new store and a zeroed request, so no setting carries over from one
// expectation to the next.
PathVerdict ThroughPath(const Pki &p, const Bytes &leaf, uint32_t min_bits, uint32_t flags, uint32_t profile = 0) {
  Store store;
  EXPECT_EQ(store.Add(p.root), 0);
  PathInputs in;
  in.leaf = leaf;
  KRYNT_PATH_REQUEST req{};
  req.minRsaBits = min_bits;
  req.algorithmFlags = flags;
  req.profile = profile;
  return Validate(store.handle(), in, req);
}

// Takes no policy arguments: the result depends on the last KRYNT_SetAlgorithmPolicy in the
// process.
int32_t ThroughChain(const Pki &p, const Bytes &leaf, uint32_t *reason) {
  std::vector<Bytes> der{leaf, p.root};
  // Sized at once, since the first node keeps a pointer to the second and growing the vector could
  // move them.
  std::vector<KRYN_CertChain> nodes(2);
  for (std::size_t i = 0; i < 2; ++i) {
    nodes[i] = KRYN_CertChain{};
    nodes[i].cert = der[i].data();
    nodes[i].certLen = static_cast<uint32_t>(der[i].size());
    nodes[i].next = i == 0 ? &nodes[1] : nullptr;
  }
  uint32_t crl = 0, reserved = 0;
  int32_t revoked = 0, since = 0;
  KRYN_CertChain *invalid = nullptr;
  return KRYNT_VerifyCertChain(&nodes[0], KRYN_DONT_CHECK_REVOCATION, &crl, &reserved, &revoked, &since, &invalid,
                               reason, 0, nullptr);
}

TEST(AlgorithmPolicy, WeakAlgorithmsAndSmallKeysRefusedWhenAsked) {
  const Pki p = Make();
  TempDir dir;
  // The temporary stream closes at the end of the statement, so the file is complete before
  // another process opens it.
  std::ofstream(dir.File("root.pem")) << Pem(p.root);
  std::ofstream(dir.File("sha1.pem")) << Pem(p.sha1_leaf);
  std::ofstream(dir.File("sha256.pem")) << Pem(p.sha256_leaf);
  const auto openssl = [&](const std::string &level, const std::string &leaf) {
    return krynt::test::Run("openssl verify -auth_level " + level + " -CAfile " + dir.File("root.pem") + " " + dir.File(leaf) +
               " >/dev/null 2>&1");
  };
  // The peer: level 0 takes both; level 2 (112-bit security) refuses the
  // SHA-1 signature and the 1024-bit root.
  EXPECT_EQ(openssl("0", "sha1.pem"), 0);
  EXPECT_NE(openssl("2", "sha1.pem"), 0);
  EXPECT_NE(openssl("2", "sha256.pem"), 0);

  // The path call: defaults pass; each setting refuses with its reason.
  EXPECT_EQ(ThroughPath(p, p.sha1_leaf, 0, 0).rc, 0);
  PathVerdict v = ThroughPath(p, p.sha1_leaf, 0, KRYNT_ALGORITHM_NO_SHA1);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_TRUE(v.HasReason(KRYN_REASON_WEAK_ALGORITHM)) << v.Describe();
  EXPECT_EQ(ThroughPath(p, p.sha256_leaf, 0, KRYNT_ALGORITHM_NO_SHA1).rc, 0);
  v = ThroughPath(p, p.sha256_leaf, 2048, 0);
  EXPECT_EQ(v.rc, KRYN_E_CERT_INVALID);
  EXPECT_TRUE(v.HasReason(KRYN_REASON_SMALL_RSA_KEY)) << v.Describe();
  // The minimum is inclusive: a 1024-bit root meets a bound of 1024.
  EXPECT_EQ(ThroughPath(p, p.sha256_leaf, 1024, 0).rc, 0);
  // webpki refuses SHA-1 of itself.
  EXPECT_TRUE(ThroughPath(p, p.sha1_leaf, 0, 0, KRYNT_PROFILE_WEBPKI).HasReason(KRYN_REASON_WEAK_ALGORITHM));
  // Settings out of range.
  EXPECT_EQ(ThroughPath(p, p.sha256_leaf, 0, 0x80).rc, KRYN_E_BAD_PARAMETER);

  // The chain check, through the process-wide setting.
  uint32_t reason = 0;
  EXPECT_EQ(ThroughChain(p, p.sha1_leaf, &reason), 0);
  ASSERT_EQ(KRYNT_SetAlgorithmPolicy(0, KRYNT_ALGORITHM_NO_SHA1), 0);
  EXPECT_EQ(ThroughChain(p, p.sha1_leaf, &reason), KRYN_E_CERT_INVALID);
  EXPECT_EQ(reason, KRYN_REASON_WEAK_ALGORITHM);
  // Each call replaces both values, so passing 0 flags also lifts the SHA-1 ban; the values read
  // back below show it.
  ASSERT_EQ(KRYNT_SetAlgorithmPolicy(2048, 0), 0);
  EXPECT_EQ(ThroughChain(p, p.sha256_leaf, &reason), KRYN_E_CERT_INVALID);
  EXPECT_EQ(reason, KRYN_REASON_SMALL_RSA_KEY);
  // Starts at 9 so that the expected 0 can only come from the call.
  uint32_t bits = 0, flags = 9;
  EXPECT_EQ(KRYNT_GetAlgorithmPolicy(&bits, &flags), 0);
  EXPECT_EQ(bits, 2048u);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(KRYNT_SetAlgorithmPolicy(0, 0x80), KRYN_E_BAD_PARAMETER);
  EXPECT_EQ(KRYNT_SetAlgorithmPolicy(KRYNT_ALGORITHM_MAX_RSA_BITS + 1, 0), KRYN_E_BAD_PARAMETER);
  // Puts the process-wide defaults back, and the next check shows the SHA-1 leaf passing again.
  ASSERT_EQ(KRYNT_SetAlgorithmPolicy(0, 0), 0);
  EXPECT_EQ(ThroughChain(p, p.sha1_leaf, &reason), 0);

  // The tool, both forms.
  const std::string tool = "'" + std::string(KRYNT_BINARY_DIR) + "/tools/krynt' verify ";
  EXPECT_EQ(krynt::test::Run(tool + "--no-revocation " + dir.File("sha1.pem") + " " + dir.File("root.pem") + " >/dev/null 2>&1"),
            0);
  EXPECT_NE(krynt::test::Run(tool + "--no-revocation --no-sha1 " + dir.File("sha1.pem") + " " + dir.File("root.pem") +
                " >/dev/null 2>&1"),
            0);
  EXPECT_NE(krynt::test::Run(tool + "--no-revocation --min-rsa-bits 2048 " + dir.File("sha256.pem") + " " + dir.File("root.pem") +
                " >/dev/null 2>&1"),
            0);
  // In this form the root is named by an option and only the leaf is positional.
  const std::string path_mode = tool + "--revocation off --trusted " + dir.File("root.pem") + " ";
  EXPECT_EQ(krynt::test::Run(path_mode + dir.File("sha1.pem") + " >/dev/null 2>&1"), 0);
  EXPECT_NE(krynt::test::Run(path_mode + "--no-sha1 " + dir.File("sha1.pem") + " >/dev/null 2>&1"), 0);
  EXPECT_NE(krynt::test::Run(path_mode + "--min-rsa-bits 2048 " + dir.File("sha256.pem") + " >/dev/null 2>&1"), 0);
}

}  // namespace
}  // namespace krynt::test
